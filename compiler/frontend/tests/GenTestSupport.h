// Test support for the code generator: a fresh context with a few hand-made
// library classes (Object, String, System, PrintStream), a recording log,
// helpers to start methods and read back the emitted bytes, and a runner for
// the JDK's java and javap on classes written by the class-file writer.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/tests/JvmProgram.h"
#include "compiler/frontend/gen/ImmediateItem.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/interfaces/Log.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Code.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Forwardable.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Pool.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Bits.h"
#include "compiler/util/ErrorInfo.h"
#include "compiler/util/Position.h"
#include "compiler/util/Report.h"

namespace compiler::gentest {

// Puts a small symbol world around the static generator state so that a test can emit bytecode by
// hand, then inspect or run it. SetUp builds the symbols and one constant pool, begin opens a
// method, the test emits through Gen and Item, and bytes reads back the current code. To run the
// result, finish the methods, then call write, and only then java or javap, which load the class
// from the same temporary directory. Generator and reporter state is static and outlives a test,
// so both SetUp and TearDown reset it.
class GenLog : public Log {
public:
    struct Entry {
        int32_t pos;
        int32_t number;
    };
    std::vector<Entry> entries;
    void print(const std::string&) override {}
    void println(const std::string&) override {}
    void printError(Storage*, int32_t pos, const ErrorInfo& e) override { entries.push_back({pos, e.getNumber()}); }
    void printWarning(Storage*, int32_t, const ErrorInfo&) override {}
    // Derived from the recorded entries, so the count and the list cannot disagree; warnings are
    // dropped and count as zero.
    int32_t nerrors() const override { return static_cast<int32_t>(entries.size()); }
    int32_t nwarnings() const override { return 0; }
};

// Completion does nothing because the library classes here are filled in by hand: a test sees only
// the members it entered, not those of the real JDK classes.
class GenClassFile : public ClassFile {
public:
    void completeClass(ClassObj*, int32_t) override {}
};

using test::javaTool;
using test::runCommand;

class GenTest : public ::testing::Test, public ByteCodeTags, public CodeConstants, public SymTags {
protected:
    GenClassFile* cf = nullptr;
    Proj* proj = nullptr;
    GenLog log;
    ClassObj* object = nullptr;
    ClassObj* string = nullptr;
    ClassObj* system = nullptr;
    ClassObj* printStream = nullptr;
    FunObj* objectInit = nullptr;
    VarObj* out = nullptr;
    ClassObj* self = nullptr;  // the class being generated
    std::filesystem::path tmp;

    static Name* n(const char* text) { return Name::fromString(text); }

    // Walks the dotted path and makes one package per part, each owned by the one before. For
    // "java.lang" the first dot is at 4, giving "java", then start is 5 and the rest gives "lang".
    // An empty path skips the loop, so the class belongs to the root package, as GenRun does.
    ClassObj* cls(const char* pkgPath, const char* name, ClassObj* super, int32_t mods = PUBLIC) {
        Obj* owner = proj->rootPackage;
        std::string path(pkgPath);
        size_t start = 0;
        while (start < path.size()) {
            size_t dot = path.find('.', start);
            // The last part has no dot after it, so the end of the path closes it; start then
            // passes the size and the loop ends.
            if (dot == std::string::npos) dot = path.size();
            std::string part = path.substr(start, dot - start);
            ClassObj* p = ClassObj::newPackage(n(part.c_str()), owner);
            p->locals = make<Scope>(nullptr, p);
            owner = p;
            start = dot + 1;
        }
        ClassObj* c = ClassObj::newClass(mods, n(name), owner);
        c->superclass = super;
        c->locals = make<Scope>(nullptr, c);
        return c;
    }

    // Enters the symbol without any code. A body is attached later by begin or constructor, while
    // library methods stay bare symbols that calls refer to.
    FunObj* method(ClassObj* c, const char* name, int32_t mods, std::vector<Typ*> args, Typ* res) {
        auto* f = make<FunObj>(mods, n(name), FunTyp::make(args, res, nullptr), c);
        c->locals->enter(f);
        return f;
    }

    // The argument type becomes part of the call's descriptor, so for a program that runs it must
    // match a println the real PrintStream has: int or String works, byte does not.
    FunObj* println(Typ* arg) { return method(printStream, "println", PUBLIC, {arg}, proj->voidTyp); }

    void SetUp() override {
        resetCompilerState();
        Gen::reset();
        Item::release();
        cf = make<GenClassFile>();
        proj = make<Proj>(cf);
        Report::init(&log);
        // Object comes first, with no superclass, because the other classes take it as theirs.
        object = cls("java.lang", "Object", nullptr);
        string = cls("java.lang", "String", object, PUBLIC | FINAL);
        system = cls("java.lang", "System", object, PUBLIC | FINAL);
        printStream = cls("java.io", "PrintStream", object);
        proj->objectClass = object;
        proj->objectTyp = object->typ;
        proj->stringClass = string;
        proj->stringTyp = string->typ;
        objectInit = method(object, "<init>", PUBLIC, {}, proj->voidTyp);
        out = make<VarObj>(PUBLIC | STATIC | FINAL, n("out"), printStream->typ, system);
        system->locals->enter(out);
        self = cls("", "GenRun", object);
        Gen::newPool();
        // The class shares the generator's pool, so constant indexes in the emitted code refer to
        // the pool that belongs to the class being written.
        self->pool = Gen::pool;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id, suite and test name together keep tests running in parallel processes out of
        // each other's directories.
        tmp = std::filesystem::temp_directory_path() /
              ("twgen-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        // A process id can be reused, so leftovers of an earlier run are cleared first.
        std::filesystem::remove_all(tmp);
        std::filesystem::create_directories(tmp);
    }

    void TearDown() override {
        Gen::reset();
        Item::release();
        // The log is a member of the fixture and dies with it, so the reporter must let go of its
        // pointer here.
        Report::init(nullptr);
        Proj::completeClassHook = nullptr;
        Proj::initHook = nullptr;
        resetCompilerState();
        std::error_code ec;
        // With an error code, a failed removal is ignored and does not throw out of the teardown.
        std::filesystem::remove_all(tmp, ec);
    }

    // Starts a method of the generated class with its parameters as locals
    // (assigned, as the method generator enters them).
    FunObj* begin(const char* name, std::vector<Typ*> args, Typ* res, bool fat = false, int32_t mods = PUBLIC | STATIC) {
        FunObj* f = nullptr;
        // A method already declared with the same parameter types is reused, so a test can declare
        // it first, emit calls to it, and give it a body later. The types are compared as
        // pointers. On reuse the symbol keeps its own flags and result type, so mods should agree
        // with them.
        for (ScopeEntry* e = self->locals->lookup(n(name)); e->scope != nullptr; e = e->next()) {
            if (e->obj->kind == FUN && *e->obj->typ->argTyps() == args) f = static_cast<FunObj*>(e->obj);
        }
        if (f == nullptr) f = method(self, name, mods, args, res);
        f->code = Gen::newCode(f, (mods & STATIC) != 0, fat);
        Bits none;
        Gen::entryPoint(0, &none, &none);
        // The list describes only the method begun last.
        params.clear();
        for (size_t i = 0; i < args.size(); i++) {
            std::string pn = "p" + std::to_string(i);
            // Parameters are allocated first and in order because the JVM passes arguments in
            // consecutive slots; a local made earlier would shift them.
            params.push_back(local(pn.c_str(), args[i]));
            Gen::letInit(params.back()->adr);
        }
        return f;
    }
    std::vector<VarObj*> params;

    // A new local of the current method, recorded but not assigned.
    VarObj* local(const char* name, Typ* t, int32_t mods = 0) {
        auto* v = make<VarObj>(mods, n(name), t, Gen::code->owner);
        v->adr = Gen::newLocal(t);
        Gen::enterLocal(v);
        return v;
    }

    std::vector<int> bytes() const {
        std::vector<int> b;
        // The cast keeps opcodes in the range 0 to 255: return is 177, which a signed byte would
        // show as -79.
        for (int32_t i = 0; i < Gen::code->cp; i++) b.push_back(static_cast<uint8_t>(Gen::code->code[i]));
        return b;
    }

    // System.out.println of a value the callback pushes.
    template <class F>
    void print(Typ* t, F push) {
        // The receiver must lie below the argument on the stack, so out is loaded before the
        // callback pushes its value.
        BasedItem::make(0, out, BasedItem::SELF_REF)->load(printStream->typ);
        push();
        BasedItem::make(0, println(t))->invoke();
    }

    // The default constructor, so the class is complete.
    void constructor() {
        FunObj* init = method(self, "<init>", PUBLIC, {}, proj->voidTyp);
        init->code = Gen::newCode(init, false, false);
        // An instance method receives its object in slot 0, so that slot is taken before anything
        // else.
        Gen::newLocal(self->typ);  // this
        Item::thisItem()->load(self->typ);
        // The verifier demands a superclass constructor call before a constructor returns, and it
        // must be a non-virtual one.
        BasedItem::make(0, objectInit, BasedItem::NON_VIRTUAL)->invoke();
        Gen::emitop(return_);
        Gen::endScopes(0);
    }

    // Writes the generated class into the temporary directory.
    void write() {
        auto* dir = make<PlainFile>(tmp.string());
        Storage* store = dir->create("GenRun.class");
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_NE(store, nullptr);
        cf->writeClass(self, PUBLIC, store);
        store->close();
        Forwardable::cleanup();
    }

    // Full verification turns badly typed bytecode into a failed run. A nonzero status fails the
    // test with the output as its message, yet the output is still returned. The arguments go into
    // the command line unquoted.
    std::string java(const std::string& args = "") {
        std::string output;
        int status = runCommand(javaTool("java") + " -Xverify:all -cp " + tmp.string() + " GenRun " + args, output);
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    std::string javap(const std::string& opts = "-c -p") {
        std::string output;
        int status = runCommand(javaTool("javap") + " " + opts + " -cp " + tmp.string() + " GenRun", output);
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    // Numbers come in the order reported, without positions; those remain in the log's entries.
    std::vector<int32_t> errors() const {
        std::vector<int32_t> nums;
        for (const auto& e : log.entries) nums.push_back(e.number);
        return nums;
    }
};

}  // namespace compiler::gentest
