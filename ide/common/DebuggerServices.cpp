/*
 * Implements the log line slots, the registration of the debugger front end and the class name of
 * a path. In a slot, a mutex guards the text and one atomic word holds both flags. SetText marks
 * the slot in use, and Release or HandOverOrFree then tells its caller whether to delete it.
 */
#include "ide/common/DebuggerServices.h"

namespace ide {

void IndexedString::SetText(std::string_view text) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        text_ = std::string(text);
    }
    // Set after the text is stored, so whoever sees the slot in use finds the new text.
    state_.fetch_or(kInUse, std::memory_order_acq_rel);
}

std::string IndexedString::Text() const {
    std::lock_guard<std::mutex> g(mutex_);
    return text_;
}

bool IndexedString::Release() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        text_.clear();
    }
    int old = state_.fetch_and(~kInUse, std::memory_order_acq_rel);
    // The old flags decide: 3 (in use and kept) gives false, 1 (in use only) gives true.
    return (old & kKept) == 0;
}

bool IndexedString::HandOverOrFree() {
    int s = state_.load(std::memory_order_acquire);
    for (;;) {
        if (!(s & kInUse)) return true;
        // A failed exchange reloads s, so the loop notices a release that came in between.
        if (state_.compare_exchange_weak(s, s & ~kKept, std::memory_order_acq_rel)) return false;
    }
}

namespace {
std::atomic<IDebuggerServices*> g_debugger{nullptr};
}

IDebuggerServices* DebuggerServices() { return g_debugger.load(std::memory_order_acquire); }
void SetDebuggerServices(IDebuggerServices* services) { g_debugger.store(services, std::memory_order_release); }

std::string ClassNameOfFile(std::string_view path) {
    if (path.empty()) return {};
    size_t end = path.find(".class");
    if (end == std::string_view::npos) end = path.find(".html");
    if (end == std::string_view::npos) end = path.find(".htm");
    // For example, "a\b\C.class" becomes "a.b.C".
    std::string out(path.substr(0, end == std::string_view::npos ? path.size() : end));
    for (char& c : out)
        if (c == '\\') c = '.';
    return out;
}

}  // namespace ide
