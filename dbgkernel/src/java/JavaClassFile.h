// A small reader of Java class files: the class's name and its methods, used
// while the command line of a Java program is built. Every read is bounded by
// the file's length, and the constant-pool tags of current class files
// (method handles, dynamic constants, modules) are understood.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jvmdbk {

class JavaClassFile {
public:
    struct Attribute {
        uint16_t nameIndex = 0;
        uint32_t length = 0;
        uint32_t offset = 0;  // of its bytes in the file
    };
    struct Member {
        uint16_t access = 0, nameIndex = 0, descIndex = 0;
        std::vector<Attribute> attributes;
    };
    struct PoolEntry {
        uint8_t tag = 0;
        uint32_t a = 0, b = 0;  // numbers or indexes by tag
        std::string utf8;       // Utf8 entries
    };

    enum Tag : uint8_t {
        Utf8 = 1, Integer = 3, Float = 4, Long = 5, Double = 6, Class = 7, String = 8, Fieldref = 9,
        Methodref = 10, InterfaceMethodref = 11, NameAndType = 12, MethodHandle = 15, MethodType = 16,
        Dynamic = 17, InvokeDynamic = 18, Module = 19, Package = 20,
    };

    // Reads the file whole and parses it.
    explicit JavaClassFile(const std::string& path);
    // Parses bytes already read.
    explicit JavaClassFile(std::vector<uint8_t> bytes);

    // 1 when the file was read, 0 when it could not be opened.
    int loaded() const { return loaded_; }
    // The class name with slashes; empty when the file names no class
    // (not opened, truncated, or an entry of the wrong kind).
    const std::string& className() const { return className_; }
    // Why the file names no class.
    const std::string& error() const { return error_; }

    // A method of exactly this name (Java names are case-sensitive).
    bool hasMethod(const std::string& name) const;
    // public static void main(String[]).
    bool hasMainMethod() const;

    uint32_t magic() const { return magic_; }
    uint16_t majorVersion() const { return major_; }
    uint16_t minorVersion() const { return minor_; }
    const std::vector<PoolEntry>& pool() const { return pool_; }
    const std::vector<Member>& fields() const { return fields_; }
    const std::vector<Member>& methods() const { return methods_; }
    uint32_t tagCount(uint8_t tag) const { return tag < 21 ? tagCounts_[tag] : 0; }

private:
    void parse();
    const std::string* utf8At(uint32_t index) const;
    bool readMembers(std::vector<Member>& out);

    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    bool bad_ = false;
    int loaded_ = 0;
    std::string className_, error_;
    uint32_t magic_ = 0;
    uint16_t minor_ = 0, major_ = 0, access_ = 0, thisClass_ = 0, superClass_ = 0;
    std::vector<PoolEntry> pool_;
    uint32_t tagCounts_[21] = {};
    std::vector<uint16_t> interfaces_;
    std::vector<Member> fields_, methods_;

    uint8_t u1();
    uint16_t u2();
    uint32_t u4();
    void skip(uint32_t n);
};

}  // namespace jvmdbk
