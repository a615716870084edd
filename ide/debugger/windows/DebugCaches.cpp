/*
 * Keeps a debug run's chosen array ranges and compiled expressions in plain vectors searched from
 * the front, and gives class bytes a stream with a read position of its own. Storage is shared
 * between the expression cache and its users, so clearing the cache also empties what they hold.
 */
#include "ide/debugger/windows/DebugCaches.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ide::debugger {

// The pointer leads into the vector; a SetRange that appends may invalidate it.
const TVarCacheItem* TVarCache::Find(const std::string& fullName) const {
    for (const auto& item : items_)
        if (item.fullName == fullName) return &item;
    return nullptr;
}

void TVarCache::SetRange(const std::string& fullName, int32_t first, int32_t count) {
    for (auto& item : items_)
        if (item.fullName == fullName) {
            item.first = first;
            item.count = count;
            return;
        }
    items_.push_back({fullName, first, count});
}

int32_t TMemStorage::getAvailable() const { return stream_ ? int32_t(stream_->size()) : 0; }

// With 10 bytes stored and 8 read, a request for 4 copies 2, and the next one answers 0. The
// position is checked first so that the subtraction cannot wrap.
int32_t TMemStorage::read(uint8_t* buffer, int32_t length) {
    if (!stream_ || !buffer || length <= 0 || readPos_ >= stream_->size()) return 0;
    const size_t n = std::min(size_t(length), stream_->size() - readPos_);
    std::memcpy(buffer, stream_->data() + readPos_, n);
    readPos_ += n;
    return int32_t(n);
}

// Four bytes at offset 6 of an empty stream make it 10 long, the gap filled with zeros. The read
// position does not move.
void TMemStorage::write(const uint8_t* buffer, int32_t length, int32_t offset) {
    if (!buffer || length <= 0 || offset < 0) return;
    if (!stream_) stream_ = std::make_unique<std::vector<uint8_t>>();
    const size_t end = size_t(offset) + size_t(length);
    if (stream_->size() < end) stream_->resize(end);
    std::memcpy(stream_->data() + offset, buffer, size_t(length));
}

void TMemStorage::close() {
    stream_.reset();
    readPos_ = 0;
}

TExprCache::~TExprCache() { Clear(); }

void TExprCache::Clear() {
    for (auto& e : entries_)
        if (e.storage) e.storage->close();
    entries_.clear();
}

// The pointer does not keep the storage alive; the cache entry does.
TMemStorage* TExprCache::Find(const std::string& expression, intptr_t key, const TDebugCodePos& location) const {
    return FindShared(expression, key, location).get();
}

std::shared_ptr<TMemStorage> TExprCache::FindShared(const std::string& expression, intptr_t key,
                                                    const TDebugCodePos& location) const {
    for (const auto& e : entries_)
        if (e.expression == expression && e.key == key && e.location == location) return e.storage;
    return nullptr;
}

// Does not look for an equal entry; the searches return the first match.
void TExprCache::Add(const std::string& expression, intptr_t key, const TDebugCodePos& location,
                     std::shared_ptr<TMemStorage> storage) {
    entries_.push_back({expression, key, location, std::move(storage)});
}

// Only outer spaces are skipped: " 12 " gives 12, while "1 2", "-1" and "2147483648" fail and
// leave value untouched. Checking the limit after each digit keeps v from overflowing.
bool IsNumericText(const std::string& text, int32_t* value) {
    size_t a = 0, b = text.size();
    while (a < b && text[a] == ' ') ++a;
    while (b > a && text[b - 1] == ' ') --b;
    if (a == b) return false;
    int64_t v = 0;
    for (size_t i = a; i < b; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        if (v > std::numeric_limits<int32_t>::max()) return false;
    }
    if (value) *value = int32_t(v);
    return true;
}

}  // namespace ide::debugger
