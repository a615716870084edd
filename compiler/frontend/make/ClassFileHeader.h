// The head of a class file as the make engine reads it without loading the
// class: the constant pool's places, the access flags, the class itself, its
// direct supertypes, and where the fields begin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "compiler/util/Convert.h"

namespace compiler {

struct ClassFileHeader {
    const ByteArray* bytes = nullptr;
    uint32_t count = 0;                // constant pool entries, index 0 unused
    std::vector<size_t> utf8;          // where each UTF-8 entry's text begins (0: none)
    std::vector<uint32_t> classes;     // each class entry's UTF-8 index (0: none)
    int32_t flags = 0;
    uint32_t thisClass = 0, superClass = 0;
    std::vector<uint32_t> interfaces;  // class entry indices
    size_t fieldsAt = 0;               // offset of the fields count

    // Reads the head; false when the bytes are no class file.
    bool read(const ByteArray& b);
    // The text of UTF-8 entry `index`, empty where there is none.
    std::string_view utf8At(uint32_t index) const;
    // The internal name (with '/') of class entry `index`, empty where there is none.
    std::string_view className(uint32_t index) const;
};

}  // namespace compiler
