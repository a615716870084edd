// Shared test support for the class-file service: a handler that completes
// classes from their class files (recording failures as the compiler tool
// would report them), a fresh context per test, a small class-file assembler
// for hand-made and malformed files, temporary directories and a runner for
// the JDK's tools.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "compiler/storage/plain/PlainFile.h"
#include "compiler/storage/zip/ZipDir.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Errors.h"

#ifndef TW_JDK_STUBS
#define TW_JDK_STUBS ""
#endif
#ifndef TW_JAVA_HOME
#define TW_JAVA_HOME "/usr/lib/jvm/java-17-openjdk-amd64"
#endif

namespace compiler {

class TestClassFile : public ClassFile {
public:
    std::vector<std::string> failures;
    // A LoadError met while completing is kept as text and goes no further, so the load that asked
    // for the completion continues. Errors of a class loaded directly still reach the caller of
    // load.
    void completeClass(ClassObj* c, int32_t) override {
        try {
            openClass(c);
        } catch (const LoadError& e) {
            failures.push_back(e.what());
        }
    }
};

// Big-endian byte output.
struct Bytes {
    ByteArray b;
    // Only the low eight bits are kept, so u2 can pass its value unmasked: u2(0x1234) writes 0x12,
    // then 0x34.
    Bytes& u1(int32_t v) {
        b.push_back(static_cast<int8_t>(v & 0xFF));
        return *this;
    }
    Bytes& u2(int32_t v) { return u1(v >> 8).u1(v); }
    // The parameter is 64 bits wide so that unsigned values such as 0xCAFEBABE arrive unchanged;
    // bits above the low 32 are dropped.
    Bytes& u4(int64_t v) { return u2(static_cast<int32_t>((v >> 16) & 0xFFFF)).u2(static_cast<int32_t>(v & 0xFFFF)); }
    Bytes& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const ByteArray& a) {
        b.insert(b.end(), a.begin(), a.end());
        return *this;
    }
    int32_t size() const { return static_cast<int32_t>(b.size()); }
};

// Assembles a class file entry by entry; indexes are answered as entries are added.
struct ClassBytes {
    int32_t minor = 3, major = 45;
    Bytes pool;
    // The next free pool index. It starts at 1 because index 0 is reserved, and build writes it as
    // it stands, since the file's pool count is one more than the highest index.
    int32_t count = 1;
    int32_t access = 0x21;
    int32_t thisClass = 0, superClass = 0;
    std::vector<int32_t> interfaces;
    std::vector<Bytes> fields, methods;
    Bytes attributes;
    int32_t nattributes = 0;

    int32_t utf8(const std::string& s) {
        // The length field has two bytes, so the text must stay below 65536 bytes. Equal texts are
        // not shared: each call adds a new entry.
        pool.u1(1).u2(static_cast<int32_t>(s.size())).raw(s);
        return count++;
    }
    // Adds two entries, the text and then the class entry that points at it, and answers the index
    // of the second.
    int32_t cls(const std::string& name) {
        int32_t n = utf8(name);
        pool.u1(7).u2(n);
        return count++;
    }
    int32_t string(const std::string& s) {
        int32_t n = utf8(s);
        pool.u1(8).u2(n);
        return count++;
    }
    int32_t integer(int32_t v) {
        pool.u1(3).u4(static_cast<uint32_t>(v));
        return count++;
    }
    int32_t longConst(int64_t v) {
        // The unsigned cast makes the shift fill with zeros, so the high word of a negative value
        // is written without sign bits.
        pool.u1(5).u4(static_cast<uint64_t>(v) >> 32).u4(static_cast<uint32_t>(v));
        int32_t i = count;
        // A long takes up two indexes and the second one stays unusable; the answer is the first.
        count += 2;
        return i;
    }
    // The class name takes indexes 1 and 2 and the superclass 3 and 4; tests count on these
    // numbers. An empty super leaves superClass at 0, which means no superclass.
    ClassBytes(const std::string& self, const std::string& super) {
        thisClass = cls(self);
        if (!super.empty()) superClass = cls(super);
    }
    // A member with attributes given as (name index, body) pairs.
    static Bytes member(int32_t flags, int32_t name, int32_t sig, const std::vector<std::pair<int32_t, Bytes>>& attrs) {
        Bytes m;
        m.u2(flags).u2(name).u2(sig).u2(static_cast<int32_t>(attrs.size()));
        // An attribute is its name index, a four-byte length taken from the body, and the body, so
        // a reader can step over one it does not know.
        for (const auto& [n, body] : attrs) m.u2(n).u4(body.size()).raw(body.b);
        return m;
    }
    void field(int32_t flags, const std::string& name, const std::string& sig,
               const std::vector<std::pair<int32_t, Bytes>>& attrs = {}) {
        // The compiler may evaluate the two utf8 calls in either order, so do not count on which
        // of the two texts gets the lower index.
        fields.push_back(member(flags, utf8(name), utf8(sig), attrs));
    }
    void method(int32_t flags, const std::string& name, const std::string& sig,
                const std::vector<std::pair<int32_t, Bytes>>& attrs = {}) {
        methods.push_back(member(flags, utf8(name), utf8(sig), attrs));
    }
    void attribute(int32_t name, const Bytes& body) {
        attributes.u2(name).u4(body.size()).raw(body.b);
        nattributes++;
    }
    // Pool bytes and count are written as they are now, so each entry has to be added before the
    // call. Nothing is changed, so build can be called again after further additions.
    ByteArray build() const {
        Bytes f;
        f.u4(0xCAFEBABEu).u2(minor).u2(major).u2(count).raw(pool.b);
        f.u2(access).u2(thisClass).u2(superClass).u2(static_cast<int32_t>(interfaces.size()));
        for (int32_t i : interfaces) f.u2(i);
        f.u2(static_cast<int32_t>(fields.size()));
        for (const Bytes& m : fields) f.raw(m.b);
        f.u2(static_cast<int32_t>(methods.size()));
        for (const Bytes& m : methods) f.raw(m.b);
        f.u2(nattributes).raw(attributes.b);
        return f.b;
    }
};

class ClassFileTest : public ::testing::Test, public SymTags {
protected:
    TestClassFile* cf = nullptr;
    Proj* proj = nullptr;
    std::filesystem::path tmp;

    static Name* n(const char* text) { return Name::fromString(text); }

    void SetUp() override {
        // The reset has to come before the handler and project are made, as it clears the state
        // they belong to. The empty class path then makes a load find nothing until the test
        // supplies elements.
        resetCompilerState();
        cf = make<TestClassFile>();
        proj = make<Proj>(cf);
        proj->classPath = std::vector<Storage*>{};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id, suite and test name keep test processes that run side by side out of each
        // other's directories. What a former run left under the same name is removed first.
        tmp = std::filesystem::temp_directory_path() /
              ("twcf-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(tmp);
        std::filesystem::create_directories(tmp);
    }

    void TearDown() override {
        // The hooks are static and would otherwise stay set for the next test.
        Proj::completeClassHook = nullptr;
        Proj::initHook = nullptr;
        resetCompilerState();
        std::error_code ec;
        // With an error code, a directory that cannot be removed does not throw out of the
        // teardown.
        std::filesystem::remove_all(tmp, ec);
    }

    static bool haveStubs() { return std::filesystem::exists(TW_JDK_STUBS) && std::string(TW_JDK_STUBS).size() > 0; }

    // Puts the stub library (and further elements) on the class path.
    void useStubs(std::vector<Storage*> more = {}) {
        // The stubs go first, so they are searched before the further elements.
        std::vector<Storage*> path{make<ZipDir>(TW_JDK_STUBS)};
        path.insert(path.end(), more.begin(), more.end());
        proj->classPath = path;
    }

    // Writes bytes as a class file below the temporary directory.
    std::filesystem::path put(const std::string& relative, const ByteArray& bytes) {
        // The relative path carries the package, as in one/p/A.class; the class-path element is
        // then the directory above the package, here one.
        auto path = tmp / relative;
        std::filesystem::create_directories(path.parent_path());
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    // Reads class-file bytes into a fresh incomplete class symbol.
    ClassObj* readBytes(const char* flatname, const ByteArray& bytes) {
        // A name that is already entered gives its existing symbol. The flag is cleared and a new
        // scope set before reading, so members left by an earlier reading of the same name do not
        // show.
        ClassObj* c = cf->enterClass(n(flatname));
        c->modifiers &= ~INCOMPLETE;
        c->locals = make<Scope>(nullptr, c);
        cf->buf = bytes;
        cf->bufLen = static_cast<int32_t>(bytes.size());
        // The buffer, its length and the position belong together; without going back to 0 the
        // reader would start where the last file ended.
        cf->bp = 0;
        cf->readClass(c);
        return c;
    }

    // The LoadError text of reading the bytes, or "" when they read.
    std::string readError(const char* flatname, const ByteArray& bytes) {
        try {
            readBytes(flatname, bytes);
        } catch (const LoadError& e) {
            return e.what();
        }
        return "";
    }

    static Obj* member(ClassObj* c, const char* name, int32_t kind) {
        // The chain of entries for a name ends at one without a scope. A field and a method may
        // share a name, hence the test of kind; the scope test leaves out entries that lie in
        // another scope.
        for (ScopeEntry* e = c->locals->lookup(Name::fromString(name)); e->scope != nullptr; e = e->next()) {
            if (e->obj->kind == kind && e->scope == c->locals) return e->obj;
        }
        return nullptr;
    }
};

// Runs a command, answering its exit status and its standard output (and error).
inline int runCommand(const std::string& command, std::string& output) {
    output.clear();
    // The redirection applies to the last command when several are joined by semicolons.
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    std::array<char, 4096> chunk;
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), p)) > 0) output.append(chunk.data(), got);
    int status = ::pclose(p);
    // A command ended by a signal has no exit status and gives -1, as does one that could not be
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string javaTool(const char* tool) { return std::string(TW_JAVA_HOME) + "/bin/" + tool; }

}  // namespace compiler
