// Support for the attribution and declaration tests: a context over the stub
// class library, a log that records errors and warnings with positions, and
// compiling small sources (one or several units) through the parser and the
// entering passes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "compiler/frontend/MakeAST.h"
#include "compiler/frontend/Parser.h"
#include "compiler/frontend/Scanner.h"
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/interfaces/Log.h"
#include "compiler/storage/memory/ByteArrayStore.h"
#include "compiler/storage/zip/ZipDir.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/ErrorInfo.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/Position.h"
#include "compiler/util/Report.h"

#ifndef TW_JDK_STUBS
#define TW_JDK_STUBS ""
#endif

namespace compiler::test {

// Sources of one compile, as (file name, text).
using Files = std::vector<std::pair<std::string, std::string>>;

// One row of a message table: the sources and the messages they must give,
// each as "N text @line:column".
struct MessageCase {
    const char* name;
    Files files;
    std::vector<std::string> expected;
};

// Records "N text @line:col" per message; warnings carry a leading "W".
class MessageLog : public Log {
public:
    std::vector<std::string> lines;
    int32_t errors = 0;
    int32_t warnings = 0;
    void print(const std::string&) override {}
    void println(const std::string&) override {}
    void printError(Storage*, int32_t pos, const ErrorInfo& m) override {
        errors++;
        lines.push_back(format(pos, m, ""));
    }
    void printWarning(Storage*, int32_t pos, const ErrorInfo& m) override {
        warnings++;
        lines.push_back(format(pos, m, "W"));
    }
    int32_t nerrors() const override { return errors; }
    int32_t nwarnings() const override { return warnings; }
    static std::string format(int32_t pos, const ErrorInfo& m, const char* prefix) {
        return prefix + std::to_string(m.getNumber()) + " " + m.getMessage() + " @" +
               std::to_string(Position::line(pos)) + ":" + std::to_string(Position::column(pos));
    }
};

// Completes classes from their class files; a failure becomes message 314,
// as the command-line compiler reports it.
class StubClassFile : public ClassFile {
public:
    void completeClass(ClassObj* c, int32_t pos) override {
        try {
            openClass(c);
        } catch (const LoadError& e) {
            Report::error(pos, CompilerErrors::cannotAccessGivenClass, c, e.what());
        }
    }
};

class AttrFixture : public ::testing::Test, public SymTags {
protected:
    MessageLog log;
    Proj* proj = nullptr;
    std::vector<TopLevel*> units;

    static bool haveStubs() { return std::string(TW_JDK_STUBS).size() > 0 && std::filesystem::exists(TW_JDK_STUBS); }
    static Name* n(const char* text) { return Name::fromString(text); }

    void SetUp() override {
        if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
        resetCompilerState();
        log = MessageLog();
        Report::init(&log);
        auto* cf = make<StubClassFile>();
        proj = make<Proj>(cf);
        proj->classPath = std::vector<Storage*>{make<ZipDir>(TW_JDK_STUBS)};
        proj->init();
        AST::errorType = [] { return Predef::errTyp; };
    }

    void TearDown() override {
        Report::init(nullptr);
        ASTS::clearFreeList();
        Proj::completeClassHook = nullptr;
        Proj::initHook = nullptr;
        resetCompilerState();
    }

    TopLevel* parse(const std::string& file, const std::string& text) {
        auto* store = make<ByteArrayStore>(nullptr, file);
        store->write(ByteArray(text.begin(), text.end()));
        Storage* previous = Report::useSource(store);
        Scanner* s = make<Scanner>(static_cast<Storage*>(store));
        Parser* p = make<Parser>(s, make<MakeAST>());
        ASTS* defs = p->compilationUnit();
        Report::useSource(previous);
        return make<TopLevel>(defs, store);
    }

    // Parses and enters every unit, then enters their members.
    std::vector<std::string> enter(const Files& files) {
        units.clear();
        for (const auto& [file, text] : files) units.push_back(parse(file, text));
        for (TopLevel* u : units) u->enter();
        for (TopLevel* u : units) u->enterFields();
        return log.lines;
    }
    std::vector<std::string> enter(const std::string& text, const std::string& file = "A.java") {
        return enter({{file, text}});
    }

    ClassObj* cls(const char* flat) { return dynamic_cast<ClassObj*>(proj->classes->get(n(flat))); }
    static std::string join(const std::vector<std::string>& v) {
        std::string s;
        for (const auto& l : v) s += l + "\n";
        return s;
    }
};

}  // namespace compiler::test
