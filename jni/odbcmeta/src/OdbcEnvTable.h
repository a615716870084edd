// ODBC environment handles as the Java side holds them: a 32-bit number that
// stands for the handle in this table, never the handle's address itself (a
// 64-bit pointer does not fit a Java int). Numbers are not reused while the
// library is loaded, so a stale number never reaches another caller's handle.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace odbcmeta {

class OdbcEnvTable {
public:
    // A new number (never 0) for the handle; 0 when no number is left.
    int32_t Add(void* handle);
    // The handle of a number, or null for 0 and unknown numbers.
    void* Find(int32_t number) const;
    // Forgets the number.
    void Remove(int32_t number);

private:
    mutable std::mutex mutex_;
    std::map<int32_t, void*> handles_;
    int32_t next_ = 1;
};

}  // namespace odbcmeta
