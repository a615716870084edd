// A count of the changes to scopes that what is derived from interfaces'
// members depends on: entries of interface members made or restored, scopes
// based on others, and new compilation contexts. Kept apart from Scope.h,
// which most of the compiler includes.
#pragma once

#include <cstdint>

namespace compiler {

struct ScopeChanges {
    static inline uint64_t members = 0;
    // Entries of methods and constructors made, restored or left in any
    // scope: what method searches found stands while this holds still.
    static inline uint64_t methods = 0;
};

}  // namespace compiler
