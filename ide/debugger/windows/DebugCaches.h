// Small records that travel with a debug process: the array ranges the user
// chose (TVarCache), the in-memory class file an expression compiles into
// (TMemStorage) and the compiled expressions of one run (TExprCache).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ide/debugger/api/DebugApi.h"

namespace ide::debugger {

struct TVarCacheItem {
    std::string fullName;
    int32_t first = 0;
    int32_t count = 0;
};

// Items found by exact, case-sensitive name.
class TVarCache {
public:
    const TVarCacheItem* Find(const std::string& fullName) const;
    // Updates the item of the name or appends one.
    void SetRange(const std::string& fullName, int32_t first, int32_t count);
    size_t Count() const { return items_.size(); }

private:
    std::vector<TVarCacheItem> items_;
};

// An in-memory class file for the build service. Reads continue where the
// last one ended, so a reader that takes the class in pieces gets all of it.
class TMemStorage {
public:
    std::string asString() const { return "<expr>"; }
    int32_t modDate() const { return 0; }
    std::string getName() const { return "MyMem"; }
    std::string getPath() const { return {}; }
    int32_t getAvailable() const;
    // Up to length bytes from the read position; answers the count (0 at the end).
    int32_t read(uint8_t* buffer, int32_t length);
    // length bytes at offset; the stream grows as needed.
    void write(const uint8_t* buffer, int32_t length, int32_t offset);
    void close();
    // Reading starts again from the beginning (each evaluation loads the class anew).
    void Rewind() { readPos_ = 0; }

private:
    std::unique_ptr<std::vector<uint8_t>> stream_;
    size_t readPos_ = 0;
};

struct TExprCacheEntry {
    std::string expression;
    intptr_t key = 0;
    TDebugCodePos location;
    std::shared_ptr<TMemStorage> storage;
};

// The compiled expressions of one debug process, found by expression text,
// key and location.
class TExprCache {
public:
    ~TExprCache();
    TMemStorage* Find(const std::string& expression, intptr_t key, const TDebugCodePos& location) const;
    // The entry's storage itself (shared with the cache), or null.
    std::shared_ptr<TMemStorage> FindShared(const std::string& expression, intptr_t key,
                                            const TDebugCodePos& location) const;
    void Add(const std::string& expression, intptr_t key, const TDebugCodePos& location,
             std::shared_ptr<TMemStorage> storage);
    size_t Count() const { return entries_.size(); }
    // Closes every entry's storage and forgets the entries.
    void Clear();

private:
    std::vector<TExprCacheEntry> entries_;
};

// Shared routines of the debugger windows.
// True when a non-empty text holds only digits and blanks and converts to an integer.
bool IsNumericText(const std::string& text, int32_t* value = nullptr);

}  // namespace ide::debugger
