// What the foundation's runners use of the debugger front end: the log line
// slots, posting them to the execution log window, the working directory for
// started programs and the class name of a run target.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace ide {

// One slot of a log line ring. The producer stores a text (which marks the
// slot in use); the log window takes the text on the main thread and releases
// the slot; a slot whose kept flag was cleared is freed by the log window.
class IndexedString {
public:
    explicit IndexedString(int index) : index_(index) {}
    int Index() const { return index_; }
    void SetText(std::string_view text);
    std::string Text() const;
    bool InUse() const { return (state_.load(std::memory_order_acquire) & kInUse) != 0; }
    bool Kept() const { return (state_.load(std::memory_order_acquire) & kKept) != 0; }
    // The ring gives the slot up: the consumer frees it after release.
    void ClearFresh() { state_.fetch_and(~kKept, std::memory_order_acq_rel); }
    // Consumer side: the text was taken. Answers true when the slot must now be
    // freed by the caller (the ring no longer keeps it).
    bool Release();
    // Ring side, when the ring goes: true when the slot is free and the ring
    // must delete it; false when it is in use and was handed to the consumer.
    bool HandOverOrFree();

private:
    static constexpr int kInUse = 1;
    static constexpr int kKept = 2;
    int index_;
    mutable std::mutex mutex_;
    std::string text_;
    // One word, so that the consumer's release and the ring's hand-over
    // cannot both miss freeing the slot.
    std::atomic<int> state_{kKept};
};

class IDebuggerServices {
public:
    virtual ~IDebuggerServices() = default;
    // Hands a tag slot and a line slot to the execution log window (posted;
    // returns at once). The window releases both.
    virtual void PostToLog(IndexedString* tag, IndexedString* line) = 0;
    // Working directory for programs the IDE starts (internal path form);
    // empty when there is none.
    virtual std::string DebugWorkingDirectory() = 0;
};

// The registered debugger front end, or null.
IDebuggerServices* DebuggerServices();
void SetDebuggerServices(IDebuggerServices* services);

// The path up to the first ".class", else ".html", else ".htm" (the whole
// path when none occurs), every "\" replaced by ".".
std::string ClassNameOfFile(std::string_view path);

}  // namespace ide
