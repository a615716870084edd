#include "compiler/javaport/JavaCallStack.h"

#include <cstring>

#include "compiler/util/Convert.h"

namespace javaport {

namespace {
constexpr const char* kMismatch = "JavaPort: interface parameter mismatch";
constexpr const char* kOverrun = "JavaPort: byte transfer buffer overrun";
}  // namespace

void JavaCallStack::write(const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + n);
}

void JavaCallStack::read(void* data, size_t n) {
    if (buffer_.size() - read_ < n) throw BridgeFailure(kMismatch);
    std::memcpy(data, buffer_.data() + read_, n);
    read_ += n;
}

uint8_t JavaCallStack::peekTag() const {
    if (read_ >= buffer_.size()) throw BridgeFailure(kMismatch);
    return buffer_[read_];
}

void JavaCallStack::expect(uint8_t tag) {
    if (peekTag() != tag) throw BridgeFailure(kMismatch);
    ++read_;
}

uint32_t JavaCallStack::readWord() {
    uint8_t b[4];
    read(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void JavaCallStack::pushInt(int32_t value) {
    uint8_t item[5] = {kTagInt, uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    write(item, 5);
}

void JavaCallStack::pushDate(double value) {
    uint8_t tag = kTagDouble;
    write(&tag, 1);
    write(&value, 8);  // host order is little-endian here
}

void JavaCallStack::pushBytes(const uint8_t* data, int32_t length) {
    pushInt(length);
    buffer_[buffer_.size() - 5] = kTagBytes;
    if (length > 0) write(data, size_t(length));
}

void JavaCallStack::pushString(const std::string& utf8) {
    std::u16string units = compiler::Convert::utf16(utf8);
    std::vector<uint8_t> le;
    le.reserve(units.size() * 2);
    for (char16_t c : units) {
        le.push_back(uint8_t(c));
        le.push_back(uint8_t(c >> 8));
    }
    uint8_t tag = kTagWideString;
    write(&tag, 1);
    pushBytes(le.data(), int32_t(le.size()));
}

void JavaCallStack::pushObject(const IdeObjectRef& ref) {
    uint8_t tag = kTagInterface;
    write(&tag, 1);
    write(ref.iid, 16);
    uint8_t w[4] = {uint8_t(ref.handle), uint8_t(ref.handle >> 8), uint8_t(ref.handle >> 16),
                    uint8_t(ref.handle >> 24)};
    write(w, 4);
}

void JavaCallStack::pushStrings(const std::optional<std::vector<std::string>>& list) {
    if (!list) {
        pushInt(-1);
        return;
    }
    pushInt(int32_t(list->size()));
    for (const std::string& s : *list) pushString(s);
}

int32_t JavaCallStack::popInt() {
    expect(kTagInt);
    return int32_t(readWord());
}

double JavaCallStack::popDate() {
    expect(kTagDouble);
    double v;
    read(&v, 8);
    return v;
}

std::vector<uint8_t> JavaCallStack::popBytes() {
    expect(kTagBytes);
    int32_t n = int32_t(readWord());
    std::vector<uint8_t> out(n > 0 ? size_t(n) : 0);
    if (!out.empty()) read(out.data(), out.size());
    return out;
}

void JavaCallStack::popBytesInto(uint8_t* data, int32_t capacity) {
    size_t start = read_;
    expect(kTagBytes);
    int32_t n = int32_t(readWord());
    if (n > capacity) {
        read_ = start;
        throw BridgeFailure(kOverrun);
    }
    if (n > 0) read(data, size_t(n));
}

std::string JavaCallStack::popString() {
    uint8_t tag = peekTag();
    if (tag != kTagWideString && tag != kTagString) throw BridgeFailure(kMismatch);
    ++read_;
    std::vector<uint8_t> block = popBytes();
    if (tag == kTagString) return std::string(block.begin(), block.end());
    if (block.size() % 2) throw BridgeFailure(kMismatch);
    std::u16string units(block.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(block[2 * i] | block[2 * i + 1] << 8);
    return compiler::Convert::utf8(units);
}

IdeObjectRef JavaCallStack::popObject() {
    expect(kTagInterface);
    IdeObjectRef ref;
    read(ref.iid, 16);
    ref.handle = readWord();
    return ref;
}

std::optional<std::vector<std::string>> JavaCallStack::popStrings() {
    int32_t n = popInt();
    if (n == -1) return std::nullopt;
    if (n < -1) throw BridgeFailure("JavaPort: negative array size");
    std::vector<std::string> list;
    for (int32_t i = 0; i < n; ++i) list.push_back(popString());
    return list;
}

void JavaCallStack::callFailed(const std::string& text) {
    uint8_t tag = kTagCallFailed;
    write(&tag, 1);
    pushString(text);
}

bool JavaCallStack::popFailure(std::string& text) {
    if (read_ >= buffer_.size() || buffer_[read_] != kTagCallFailed) return false;
    ++read_;
    text = read_ < buffer_.size() ? popString() : std::string();
    return true;
}

void JavaCallStack::clear() {
    buffer_.clear();
    read_ = 0;
}

void JavaCallStack::assign(const uint8_t* data, size_t length) {
    buffer_.assign(data, data + length);
    read_ = 0;
}

}  // namespace javaport
