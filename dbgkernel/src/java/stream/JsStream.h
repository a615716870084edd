// jsStream: the chain of shared-memory views through which the agent hands
// the kernel everything that does not fit the mailbox. The agent uses the
// writing half, the kernel the reading half. Items (u8, u32, u64, string =
// u32 count with the NUL + bytes + NUL) are little-endian, unaligned, and
// never straddle two views: a put that does not fit the current view opens a
// view of max(64 KB, the item's size). The reader moves to the next view at
// the same item, by the same test against the same sizes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class SharedRegion;
}

namespace jvmdbk {

// Where the writer's views come from (shared memory in the agent, plain
// memory in tests).
class JsViewStore {
public:
    virtual ~JsViewStore() = default;
    // A zero-filled writable view of `size` bytes known by `id`; null on failure.
    virtual uint8_t* create(uint32_t id, uint32_t size) = 0;
    virtual void release(uint32_t id) = 0;
};

// Where the reader gets a view's written bytes from.
class JsViewSource {
public:
    virtual ~JsViewSource() = default;
    // Copies the first n bytes of view `id`; false with error when it cannot.
    virtual bool read(uint32_t id, uint32_t n, std::vector<uint8_t>& out, std::string& error) = 0;
};

// Views as named shared-memory objects "<segment name>.v<id>".
class SharedViewStore : public JsViewStore {
public:
    explicit SharedViewStore(std::string segmentName);
    ~SharedViewStore() override;
    uint8_t* create(uint32_t id, uint32_t size) override;
    void release(uint32_t id) override;
    const std::string& lastError() const { return error_; }

private:
    std::string segment_;
    std::map<uint32_t, std::unique_ptr<platform::SharedRegion>> views_;
    std::string error_;
};

// Reads views by name; a view's name is removed once it has been copied.
class SharedViewSource : public JsViewSource {
public:
    explicit SharedViewSource(std::string segmentName) : segment_(std::move(segmentName)) {}
    bool read(uint32_t id, uint32_t n, std::vector<uint8_t>& out, std::string& error) override;

private:
    std::string segment_;
};

// Views in plain memory: an agent without a kernel, and tests.
class MemoryViewStore : public JsViewStore, public JsViewSource {
public:
    uint8_t* create(uint32_t id, uint32_t size) override;
    void release(uint32_t id) override { views.erase(id); }
    bool read(uint32_t id, uint32_t n, std::vector<uint8_t>& out, std::string& error) override;
    std::map<uint32_t, std::vector<uint8_t>> views;
};

// The 36-byte stream object as it crosses the processes.
namespace so {
inline constexpr std::size_t BytesWritten = 0x00, BytesConsumed = 0x04, Context = 0x08, ReadCb = 0x0C,
                             WriteCb = 0x10, StringCb = 0x14, ViewTable = 0x18, CurrentView = 0x1C,
                             ViewCount = 0x20, Size = 36;
// A view entry (20 bytes): the view's id stands in the mapping-handle slot.
inline constexpr std::size_t VeId = 0x00, VeBase = 0x04, VeSize = 0x08, VeWrite = 0x0C, VeRead = 0x10,
                             VeSize_ = 20;
}  // namespace so

class JsStreamWriter {
public:
    explicit JsStreamWriter(JsViewStore& store) : store_(store) {}
    ~JsStreamWriter() { reset(); }
    JsStreamWriter(const JsStreamWriter&) = delete;
    JsStreamWriter& operator=(const JsStreamWriter&) = delete;

    // Each put answers false (and the stream counts as failed) when no view
    // could be made for it.
    bool putU8(uint8_t v) { return put(&v, 1); }
    bool putU32(uint32_t v) { return put(&v, 4); }
    bool putU64(uint64_t v) { return put(&v, 8); }
    // A null text is written as the empty text (count 1).
    bool putString(const char* s);
    bool putString(const char* s, uint32_t length);

    // Discards everything written: views are released.
    void reset();
    bool failed() const { return failed_; }
    uint32_t bytesWritten() const { return written_; }
    uint32_t viewCount() const { return static_cast<uint32_t>(views_.size()); }
    uint32_t viewSize(uint32_t i) const { return views_[i].size; }
    uint32_t viewUsed(uint32_t i) const { return views_[i].writeOffset; }
    const uint8_t* viewData(uint32_t i) const { return views_[i].base; }

    // Writes the stream object (36 bytes) and its view table in the wire
    // layout; tableToken is what the object's table field carries. False when
    // the views do not fit `capacity` entries.
    bool publish(uint8_t* object, uint8_t* table, uint32_t capacity, uint32_t tableToken) const;

private:
    struct View {
        uint32_t id;
        uint32_t size;
        uint32_t writeOffset;
        uint8_t* base;
    };
    bool put(const void* p, uint32_t n);
    bool ensureWrite(uint32_t n);

    JsViewStore& store_;
    std::vector<View> views_;
    uint32_t nextId_ = 1;
    uint32_t written_ = 0;
    bool failed_ = false;
};

class JsStreamReader {
public:
    // Receives each string read and answers the pointer to keep (a pooled
    // copy); without one the reader keeps the texts until clear().
    using StringCallback = std::function<const char*(const char* text, uint32_t length)>;

    JsStreamReader() = default;
    void setStringCallback(StringCallback cb) { stringCb_ = std::move(cb); }

    // Takes the writer's data: the stream object and view table as published
    // (untrusted: every count, size and offset is bounded), the views' bytes
    // from `source`. The previous data must have been read completely.
    bool attach(const uint8_t* object, const uint8_t* table, uint32_t tableCapacity, JsViewSource& source,
                std::string& error);
    // Attaches to plain bytes: one view holding them (tests, and data
    // copied by other means).
    void attachBytes(std::vector<uint8_t> bytes);
    void clear();
    bool isEmpty() const { return consumed_ == written_; }

    uint8_t getU8();
    uint32_t getU32();
    uint64_t getU64();
    // The text (never null: "" after a failure).
    const char* getString();

    // A failed read leaves the stream failed; later reads answer 0 / "".
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    uint64_t remaining() const { return written_ - consumed_; }
    // False (and failed) when `count` records of at least minBytes each cannot
    // be in the data that is left: bounds counts read from the other side.
    bool canHold(uint32_t count, uint32_t minBytes, const char* what);
    void fail(const std::string& why);
    uint32_t viewCount() const { return static_cast<uint32_t>(views_.size()); }

private:
    struct View {
        uint32_t size;
        uint32_t readOffset;
        std::vector<uint8_t> data;  // the written bytes
    };
    bool get(void* dst, uint32_t n);

    std::vector<View> views_;
    int current_ = -1;
    uint64_t written_ = 0;
    uint64_t consumed_ = 0;
    bool failed_ = false;
    std::string error_;
    StringCallback stringCb_;
    std::deque<std::string> texts_;
    std::vector<char> buffer_;
};

}  // namespace jvmdbk
