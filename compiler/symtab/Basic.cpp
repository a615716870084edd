/*
 * Supplies assertions, path and dotted-name splitting, a set of fixed names, and a sort that
 * carries a second array along. The names are file-local StaticName objects reached through
 * accessors. The sort overloads that return a vector start from the identity permutation and let
 * quicksort rearrange it with the keys.
 */
#include "compiler/symtab/Basic.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "compiler/symtab/Name.h"
#include "compiler/util/Errors.h"

namespace compiler {

namespace {
StaticName init_("<init>");
StaticName clinit_("<clinit>");
StaticName this_("this");
StaticName super_("super");
StaticName class_("class");
StaticName error_("<error>");
StaticName main_("main");
StaticName this0_("this$0");
StaticName evalSupport_("com.corvane.compiler.loader.EvalSupport");
}  // namespace

Name* Basic::initS() { return init_(); }
Name* Basic::clinitS() { return clinit_(); }
Name* Basic::thisS() { return this_(); }
Name* Basic::superS() { return super_(); }
Name* Basic::classS() { return class_(); }
Name* Basic::errorS() { return error_(); }
Name* Basic::mainS() { return main_(); }
Name* Basic::this0S() { return this0_(); }
Name* Basic::evalSupportS() { return evalSupport_(); }

void Basic::assertTrue(bool condition) {
    if (!condition) throw CompilerError("assertion failed");
}

void Basic::assertTrue(bool condition, const char* id) {
    if (!condition) throw CompilerError(std::string("assertion failed: ") + id);
}

// At most 8 hex digits and the terminator are written, so 16 bytes suffice; null gives "0".
std::string Basic::ADDR(const Object* object) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(object ? object->hashCode() : 0));
    return text;
}

// ".." is resolved by text alone, without following links: "/a/./b/../c" gives "/a/c". On an error
// the path comes back unchanged.
std::string Basic::absolutePathName(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

std::optional<std::string> Basic::parentName(const std::string& path) {
    auto parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return std::nullopt;
    return parent.string();
}

Name* Basic::shortName(Name* name) {
    int32_t i = name->lastPos('.');
    return i < 0 ? name : name->subName(i + 1, name->len);
}

// For "a.b.C" this is "a.b"; a name with no dot, or whose last dot is its first character, gives
// null.
Name* Basic::packagePart(Name* name) {
    int32_t i = name->lastPos('.');
    if (i <= 0) return nullptr;
    return name->subName(0, i);
}

void Basic::prompt() {
    std::cout << ">" << std::flush;
    std::cin.get();
    // Drops an end-of-file state, which would make later reads of std::cin fail at once.
    std::cin.clear();
    std::cout << std::endl;
}

namespace {
// Needs lo <= hi, both inside the arrays, as the pivot is read before any test. Equal keys may
// change order. Keys 3, 1, 2 with values 0, 1, 2 end as 1, 2, 3 with 1, 2, 0.
template <class K>
void quicksort(std::vector<K>& keys, std::vector<int32_t>& values, int32_t lo, int32_t hi) {
    int32_t i = lo;
    int32_t j = hi;
    // A copy, since the exchanges may move the middle element.
    K pivot = keys[static_cast<size_t>((lo + hi) / 2)];
    while (i <= j) {
        while (keys[i] < pivot) i++;
        while (pivot < keys[j]) j--;
        // Equality counts too: without the steps at i == j the loop would not end.
        if (i <= j) {
            std::swap(keys[i], keys[j]);
            std::swap(values[i], values[j]);
            i++;
            j--;
        }
    }
    if (lo < j) quicksort(keys, values, lo, j);
    if (i < hi) quicksort(keys, values, i, hi);
}
}  // namespace

void Basic::sort(std::vector<int32_t>& keys, std::vector<int32_t>& values, int32_t lo, int32_t hi) {
    quicksort(keys, values, lo, hi);
}

void Basic::sort(std::vector<uint16_t>& keys, std::vector<int32_t>& values, int32_t lo, int32_t hi) {
    quicksort(keys, values, lo, hi);
}

std::vector<int32_t> Basic::sort(std::vector<int32_t>& keys) {
    int32_t n = static_cast<int32_t>(keys.size());
    std::vector<int32_t> values(keys.size());
    for (int32_t i = 0; i < n; i++) values[i] = i;
    if (n > 0) quicksort(keys, values, 0, n - 1);
    return values;
}

// n must not exceed keys.size(); zero or less gives an empty result and leaves the keys alone.
std::vector<int32_t> Basic::sort(std::vector<uint16_t>& keys, int32_t n) {
    std::vector<int32_t> values(static_cast<size_t>(n > 0 ? n : 0));
    for (int32_t i = 0; i < n; i++) values[i] = i;
    if (n > 0) quicksort(keys, values, 0, n - 1);
    return values;
}

}  // namespace compiler
