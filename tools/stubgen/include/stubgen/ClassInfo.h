// The parts of a JDK class file that a stub keeps, read from any version the
// JDK writes (up to 61). Names stay in the file's form: '/' between package
// parts, '$' inside nested class names, modified UTF-8 bytes as stored.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace stubgen {

// A class file that cannot be read; the text says what is wrong.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace acc {
constexpr uint16_t PUBLIC = 0x0001, PRIVATE = 0x0002, PROTECTED = 0x0004, STATIC = 0x0008,
                   FINAL = 0x0010, SUPER = 0x0020, SYNCHRONIZED = 0x0020, VOLATILE = 0x0040,
                   BRIDGE = 0x0040, TRANSIENT = 0x0080, VARARGS = 0x0080, NATIVE = 0x0100,
                   INTERFACE = 0x0200, ABSTRACT = 0x0400, STRICT = 0x0800, SYNTHETIC = 0x1000,
                   ANNOTATION = 0x2000, ENUM = 0x4000, MODULE = 0x8000;
}

// A field's constant value: the pool tag it came from (3 Integer, 4 Float,
// 5 Long, 6 Double, 8 String) with the raw bits, or the string's bytes.
struct ConstantValue {
    uint8_t tag = 0;
    uint64_t bits = 0;
    std::string text;
};

struct MemberInfo {
    uint16_t flags = 0;
    std::string name;
    std::string descriptor;
    bool deprecated = false;         // Deprecated attribute or @java.lang.Deprecated
    bool syntheticAttr = false;      // Synthetic attribute
    bool hasConstant = false;
    ConstantValue constant;          // fields: ConstantValue
    std::vector<std::string> exceptions;  // methods: Exceptions, in file order
    bool hasCode = false;
};

// One InnerClasses entry; outer or simpleName empty for local and anonymous classes.
struct InnerEntry {
    std::string inner;
    std::string outer;
    std::string simpleName;
    uint16_t flags = 0;
};

struct ModuleExport {
    std::string package;  // with '/'
    bool qualified = false;  // exported to named modules only
};

struct ModuleRequire {
    std::string module;
    bool transitive = false;
};

struct ClassInfo {
    uint16_t minor = 0, major = 0;
    uint16_t flags = 0;
    std::string name;
    std::string superName;  // empty for java/lang/Object and module-info
    std::vector<std::string> interfaces;
    std::vector<MemberInfo> fields;
    std::vector<MemberInfo> methods;
    std::vector<InnerEntry> innerClasses;
    bool deprecated = false;
    bool syntheticAttr = false;
    std::vector<std::string> attributeNames;  // every class-level attribute, in file order

    // module-info only (Module attribute)
    std::string moduleName;
    std::vector<ModuleExport> exports;
    std::vector<ModuleRequire> requirements;

    // The InnerClasses entry that describes this class itself, or null.
    const InnerEntry* selfEntry() const;
};

// Reads a class file; every read is bounds-checked and every pool reference
// checked for its tag. Throws FormatError.
ClassInfo parseClass(const std::vector<uint8_t>& bytes);

}  // namespace stubgen
