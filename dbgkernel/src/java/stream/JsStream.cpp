/*
 * Carries items from the agent to the kernel through a row of memory views. The writer appends to
 * the last view and asks its store for another when an item does not fit; publish then describes
 * the views in a stream object and a table. The reader checks that table, copies the used bytes of
 * each view through its source, and takes the items in the order they were written. No item is
 * split between views, and both sides must decide alike where a new view begins. Failures are
 * sticky on both sides until reset or clear.
 */
#include "JsStream.h"

#include <algorithm>
#include <cstring>

#include "JvmDbkWire.h"
#include "platform/SharedMemory.h"

namespace jvmdbk {

namespace {

// Both the store and the source build names here, so an id leads both processes to the same
// region.
std::string nameOf(const std::string& segment, uint32_t id) {
    char buf[256];
    viewName(buf, sizeof buf, segment.c_str(), id);
    return buf;
}

}  // namespace

// ---- shared-memory views ----

SharedViewStore::SharedViewStore(std::string segmentName) : segment_(std::move(segmentName)) {}

SharedViewStore::~SharedViewStore() {
    // Takes away the names of the views that were not released before.
    for (auto& [id, region] : views_) platform::SharedRegion::Unlink(region->Name());
}

uint8_t* SharedViewStore::create(uint32_t id, uint32_t size) {
    auto region = platform::SharedRegion::Create(nameOf(segment_, id), size, error_);
    if (!region) return nullptr;
    // Fetched before the move, after which region no longer holds the object.
    uint8_t* base = region->Data();
    views_[id] = std::move(region);
    return base;
}

void SharedViewStore::release(uint32_t id) {
    auto it = views_.find(id);
    if (it == views_.end()) return;
    platform::SharedRegion::Unlink(it->second->Name());  // the kernel may have removed it already
    views_.erase(it);
}

bool SharedViewSource::read(uint32_t id, uint32_t n, std::vector<uint8_t>& out, std::string& error) {
    std::string name = nameOf(segment_, id);
    bool ok = platform::SharedRegion::ReadObject(name, 0, n, out, error);
    // The name goes whether or not the read succeeded, so each view can be fetched only once; the
    // kernel works on its own copy from then on.
    platform::SharedRegion::Unlink(name);
    return ok;
}

uint8_t* MemoryViewStore::create(uint32_t id, uint32_t size) {
    auto& v = views[id];
    v.assign(size, 0);
    return v.data();
}

bool MemoryViewStore::read(uint32_t id, uint32_t n, std::vector<uint8_t>& out, std::string& error) {
    auto it = views.find(id);
    if (it == views.end() || it->second.size() < n) {
        error = "no stream view " + std::to_string(id);
        return false;
    }
    out.assign(it->second.begin(), it->second.begin() + n);
    return true;
}

// ---- writer ----

bool JsStreamWriter::putString(const char* s) {
    if (!s) s = "";
    size_t len = std::strlen(s);
    // Compared as size_t, before the cast to 32 bits could cut a huge length down to a small one.
    if (len >= kMaxViewSize) {
        failed_ = true;
        return false;
    }
    return putString(s, static_cast<uint32_t>(len));
}

bool JsStreamWriter::putString(const char* s, uint32_t length) {
    if (!s) length = 0;
    if (length >= kMaxViewSize) {
        failed_ = true;
        return false;
    }
    // The length on the stream includes the closing NUL: "abc" goes as 4 and then four bytes. An
    // empty string therefore has length 1, and 0 is never written.
    if (!putU32(length + 1)) return false;
    // Length and text are two items, so the text may start a new view while its length ends the
    // old one. getString reads them as two items too.
    if (!ensureWrite(length + 1)) return false;
    View& v = views_.back();
    if (length) std::memcpy(v.base + v.writeOffset, s, length);
    v.base[v.writeOffset + length] = 0;
    v.writeOffset += length + 1;
    written_ += length + 1;
    return true;
}

bool JsStreamWriter::ensureWrite(uint32_t n) {
    // Only the last view is looked at; what is left free in it is given up once an item needs
    // more. With 2 bytes free, a 4-byte number opens a new view.
    if (!views_.empty() && views_.back().size - views_.back().writeOffset >= n) return true;
    if (views_.size() >= kMaxViews) {
        failed_ = true;
        return false;
    }
    // An item above the usual size gets a view exactly as large as itself.
    uint32_t size = std::max(n, kMinViewSize);
    // reset leaves this counter alone, so views made after it get names of their own and do not
    // meet those of an earlier batch.
    uint32_t id = nextId_++;
    uint8_t* base = store_.create(id, size);
    if (!base) {
        failed_ = true;
        return false;
    }
    views_.push_back(View{id, size, 0, base});
    return true;
}

bool JsStreamWriter::put(const void* p, uint32_t n) {
    if (!ensureWrite(n)) return false;
    View& v = views_.back();
    std::memcpy(v.base + v.writeOffset, p, n);
    v.writeOffset += n;
    written_ += n;
    return true;
}

void JsStreamWriter::reset() {
    for (const View& v : views_) store_.release(v.id);
    views_.clear();
    written_ = 0;
    failed_ = false;
}

bool JsStreamWriter::publish(uint8_t* object, uint8_t* table, uint32_t capacity, uint32_t tableToken) const {
    // Refused before anything is written, so the object and the table keep what they held.
    if (views_.size() > capacity) return false;
    std::memset(object, 0, so::Size);
    jvmdbk::putU32(object, so::BytesWritten, written_);
    jvmdbk::putU32(object, so::ViewTable, tableToken);
    jvmdbk::putU32(object, so::CurrentView, static_cast<uint32_t>(views_.size()));
    jvmdbk::putU32(object, so::ViewCount, static_cast<uint32_t>(views_.size()));
    for (size_t i = 0; i < views_.size(); ++i) {
        uint8_t* e = table + i * so::VeSize_;
        jvmdbk::putU32(e, so::VeId, views_[i].id);
        jvmdbk::putU32(e, so::VeBase, 0);  // addresses stay in their process
        jvmdbk::putU32(e, so::VeSize, views_[i].size);
        // The reader fetches this many bytes, not the whole view.
        jvmdbk::putU32(e, so::VeWrite, views_[i].writeOffset);
        jvmdbk::putU32(e, so::VeRead, 0);
    }
    return true;
}

// ---- reader ----

void JsStreamReader::fail(const std::string& why) {
    // Keeps the first reason, as later failures mostly follow from it.
    if (!failed_) error_ = why;
    failed_ = true;
}

void JsStreamReader::clear() {
    views_.clear();
    // No view is entered yet; the first get moves on to view 0.
    current_ = -1;
    written_ = consumed_ = 0;
    failed_ = false;
    error_.clear();
    texts_.clear();
}

bool JsStreamReader::attach(const uint8_t* object, const uint8_t* table, uint32_t tableCapacity,
                            JsViewSource& source, std::string& error) {
    // Unread data means that the caller lost its place in the records, so new data is refused.
    // After a failed read the rest is dropped instead.
    if (!isEmpty() && !failed_) {
        error = "the previous stream data was not read completely";
        return false;
    }
    clear();
    // Each word is copied out once and then checked and used as a local, so both work on the same
    // value even if the memory changes meanwhile.
    uint32_t count = jvmdbk::getU32(object, so::ViewCount);
    if (count > tableCapacity) {
        error = "the stream announces " + std::to_string(count) + " views, more than the table holds";
        return false;
    }
    // Collected aside and taken over only when each view has passed its checks and been read.
    std::vector<View> views;
    views.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = table + static_cast<size_t>(i) * so::VeSize_;
        uint32_t id = jvmdbk::getU32(e, so::VeId), size = jvmdbk::getU32(e, so::VeSize), used = jvmdbk::getU32(e, so::VeWrite);
        // The size limit also bounds what is allocated for a view, since used may not exceed it.
        if (size == 0 || size > kMaxViewSize || used > size) {
            error = "stream view " + std::to_string(i) + " has a bad size (" + std::to_string(size) + ", " +
                    std::to_string(used) + " written)";
            return false;
        }
        View v{size, 0, {}};
        if (used && !source.read(id, used, v.data, error)) return false;
        written_ += used;
        views.push_back(std::move(v));
    }
    views_ = std::move(views);
    return true;
}

void JsStreamReader::attachBytes(std::vector<uint8_t> bytes) {
    clear();
    written_ = bytes.size();
    uint32_t size = static_cast<uint32_t>(std::max<size_t>(bytes.size(), 1));
    views_.push_back(View{size, 0, std::move(bytes)});
}

bool JsStreamReader::get(void* dst, uint32_t n) {
    if (failed_) return false;
    // Mirrors ensureWrite: the view's size decides, not the bytes written in it. With 2 bytes free
    // at its end, a 4-byte read moves on just as the writer did.
    if (current_ < 0 || views_[current_].size - views_[current_].readOffset < n) {
        // The writer opened a new view here: everything of this one must be read.
        if (current_ >= 0 && views_[current_].readOffset != views_[current_].data.size()) {
            fail("an item straddles two stream views");
            return false;
        }
        if (current_ + 1 >= static_cast<int>(views_.size())) {
            fail("read past the end of the stream");
            return false;
        }
        ++current_;
    }
    View& v = views_[current_];
    // The item would fit the view's size, but the writer put fewer bytes there, so the reader is
    // asking for something that was not written.
    if (v.data.size() - v.readOffset < n) {
        fail(v.size - v.readOffset < n ? "an item is larger than its stream view"
                                       : "an item straddles two stream views");
        return false;
    }
    std::memcpy(dst, v.data.data() + v.readOffset, n);
    v.readOffset += n;
    consumed_ += n;
    return true;
}

uint8_t JsStreamReader::getU8() {
    // A failed read yields 0, which lets the record readers go on and test failed() once.
    uint8_t v = 0;
    return get(&v, 1) ? v : 0;
}

uint32_t JsStreamReader::getU32() {
    uint32_t v = 0;
    return get(&v, 4) ? v : 0;
}

uint64_t JsStreamReader::getU64() {
    uint64_t v = 0;
    return get(&v, 8) ? v : 0;
}

const char* JsStreamReader::getString() {
    uint32_t n = getU32();
    if (failed_) return "";
    // The length is checked against the unread bytes before the buffer grows to it; 0 is bad
    // because the NUL is counted.
    if (n == 0 || n > remaining()) {
        fail("a string length of " + std::to_string(n) + " does not fit the stream");
        return "";
    }
    buffer_.resize(n);
    if (!get(buffer_.data(), n)) return "";
    if (buffer_[n - 1] != 0) {
        fail("a string of the stream is not NUL-terminated");
        return "";
    }
    // A callback decides where the text lives. Otherwise texts_ keeps it until clear, and it must
    // not move its strings as it grows, since records hold pointers into them.
    if (stringCb_) return stringCb_(buffer_.data(), n - 1);
    texts_.emplace_back(buffer_.data(), n - 1);
    return texts_.back().c_str();
}

bool JsStreamReader::canHold(uint32_t count, uint32_t minBytes, const char* what) {
    if (failed_) return false;
    // The product needs 64 bits: 1073741824 records of 44 bytes would wrap to 0 in 32 bits and
    // pass.
    if (static_cast<uint64_t>(count) * minBytes > remaining()) {
        fail(std::string("a count of ") + std::to_string(count) + " " + what + " does not fit the stream");
        return false;
    }
    return true;
}

}  // namespace jvmdbk
