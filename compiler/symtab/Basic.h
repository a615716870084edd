// Static helpers: assertions, name splitting, sorting, joining texts, and
// frequently used names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/util/Object.h"

namespace compiler {

class Name;

class Basic {
public:
    // Frequently used names (interned in the process-wide name table).
    static Name* initS();
    static Name* clinitS();
    static Name* thisS();
    static Name* superS();
    static Name* classS();
    static Name* errorS();
    static Name* mainS();
    static Name* this0S();
    static Name* evalSupportS();

    // Raise CompilerError "assertion failed" / "assertion failed: <id>".
    static void assertTrue(bool condition);
    static void assertTrue(bool condition, const char* id);

    static std::string ADDR(const Object* object);

    // Texts joined with ", "; an absent element as "<null>"; empty for none.
    template <class T>
    static std::string toString(const std::vector<T*>& array) {
        std::string text;
        for (size_t i = 0; i < array.size(); i++) {
            if (i > 0) text += ", ";
            text += array[i] ? array[i]->toString() : std::string("<null>");
        }
        return text;
    }

    static std::string absolutePathName(const std::string& path);
    static std::optional<std::string> parentName(const std::string& path);

    static Name* shortName(Name* name);
    static Name* packagePart(Name* name);

    static int32_t min(int32_t a, int32_t b) { return a < b ? a : b; }
    static int32_t max(int32_t a, int32_t b) { return a > b ? a : b; }

    template <class T>
    static void arrayconcat(const std::vector<T>& a, const std::vector<T>& b, std::vector<T>& target) {
        for (size_t i = 0; i < a.size(); i++) target.at(i) = a[i];
        for (size_t i = 0; i < b.size(); i++) target.at(a.size() + i) = b[i];
    }
    template <class T>
    static std::vector<T> concat(const std::vector<T>& a, const std::vector<T>& b) {
        std::vector<T> r(a);
        r.insert(r.end(), b.begin(), b.end());
        return r;
    }

    // Debugging pause: ">" on standard output, reads one byte.
    static void prompt();

    // Quicksort of keys[lo..hi] (inclusive), applying every exchange to values.
    static void sort(std::vector<int32_t>& keys, std::vector<int32_t>& values, int32_t lo, int32_t hi);
    static void sort(std::vector<uint16_t>& keys, std::vector<int32_t>& values, int32_t lo, int32_t hi);
    // The permutation that sorts all keys (keys end up sorted).
    static std::vector<int32_t> sort(std::vector<int32_t>& keys);
    // The same for the first n keys.
    static std::vector<int32_t> sort(std::vector<uint16_t>& keys, int32_t n);
};

}  // namespace compiler
