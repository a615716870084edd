// A range of numbered texts read from the resource library on the first
// lookup, each id falling back to its built-in text when the library lacks it.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "StringPool.h"

namespace dbk {

class ResourceLibrary;

class LocalizedStringTable {
public:
    // builtins holds last - first + 1 texts (a null one reads as ""); module
    // may be null (built-in texts only). Nothing is read yet.
    LocalizedStringTable(uint32_t firstId, uint32_t lastId, const char* const* builtins,
                         const ResourceLibrary* module);
    LocalizedStringTable(const LocalizedStringTable&) = delete;
    LocalizedStringTable& operator=(const LocalizedStringTable&) = delete;

    // The text of an id in the range; another id is reported as an internal
    // check and answers "".
    const char* get(uint32_t id);
    // Reads the texts from the module once; later calls do nothing.
    void load();

    bool loaded() const { return loaded_; }

private:
    std::mutex lock_;  // the first lookup may come from any thread
    bool loaded_ = false;
    const ResourceLibrary* module_;
    uint32_t firstId_, lastId_;
    const char* const* texts_;
    std::vector<const char*> own_;
    StringPool pool_;
};

}  // namespace dbk
