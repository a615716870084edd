// The call stack of one bridged call as this library writes and reads it: a
// byte buffer of tagged items in the IDE's wire forms (little-endian, no
// padding; see ide/bridge/README.md). Strings are pushed as UTF-16 (tag 2) and
// either string form is accepted when popped.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace javaport {

// A failure of the bridge on this side ("JavaPort: ..." texts, failed IDE calls).
class BridgeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An IDE object as a tag-4 item carries it: interface identifier and handle.
struct IdeObjectRef {
    uint8_t iid[16] = {};
    uint32_t handle = 0;  // 0: none
};

enum Tag : uint8_t {
    kTagInt = 0,
    kTagDouble = 1,
    kTagWideString = 2,
    kTagString = 3,
    kTagInterface = 4,
    kTagObject = 5,
    kTagBytes = 6,
    kTagCallFailed = 7,
};

class JavaCallStack {
public:
    JavaCallStack() = default;
    explicit JavaCallStack(std::vector<uint8_t> bytes) : buffer_(std::move(bytes)) {}

    void pushInt(int32_t value);
    void pushDate(double value);
    void pushString(const std::string& utf8);
    void pushObject(const IdeObjectRef& ref);
    void pushBytes(const uint8_t* data, int32_t length);
    void pushStrings(const std::optional<std::vector<std::string>>& list);

    int32_t popInt();
    double popDate();
    std::string popString();
    IdeObjectRef popObject();
    std::vector<uint8_t> popBytes();
    // Copies the next block into the buffer; a block that does not fit fails.
    void popBytesInto(uint8_t* data, int32_t capacity);
    // A count of -1 is an absent list; a count below -1 fails.
    std::optional<std::vector<std::string>> popStrings();

    // The failure mark followed by the failure text.
    void callFailed(const std::string& text);
    // When the next item is the failure mark: pops it and its text and
    // answers true.
    bool popFailure(std::string& text);

    void clear();
    bool atEnd() const { return read_ >= buffer_.size(); }
    const std::vector<uint8_t>& bytes() const { return buffer_; }
    void assign(const uint8_t* data, size_t length);

private:
    void write(const void* data, size_t n);
    void read(void* data, size_t n);
    uint8_t peekTag() const;
    void expect(uint8_t tag);
    uint32_t readWord();

    std::vector<uint8_t> buffer_;
    size_t read_ = 0;
};

}  // namespace javaport
