/*
 * One mutex guards the counter and the map in each method; Remove erases just the entry, so
 * freeing the handle itself is left to the caller.
 */
#include "OdbcEnvTable.h"

#include <limits>

namespace odbcmeta {

int32_t OdbcEnvTable::Add(void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stopping here keeps next_++ below from overflowing.
    if (next_ == std::numeric_limits<int32_t>::max()) return 0;
    const int32_t number = next_++;
    handles_[number] = handle;
    return number;
}

void* OdbcEnvTable::Find(int32_t number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handles_.find(number);
    return it == handles_.end() ? nullptr : it->second;
}

void OdbcEnvTable::Remove(int32_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    handles_.erase(number);
}

}  // namespace odbcmeta
