// Shared helpers of the front-end tests: a recording log, parsing a text,
// printing a tree, and a structural dump of a tree (tags, names, values,
// modifiers and children, no positions) for comparing trees.
#pragma once

#include <string>
#include <vector>

#include "compiler/frontend/AST.h"
#include "compiler/frontend/MakeAST.h"
#include "compiler/frontend/Parser.h"
#include "compiler/frontend/Scanner.h"
#include "compiler/interfaces/Log.h"
#include "compiler/util/ErrorInfo.h"
#include "compiler/util/Object.h"

namespace compiler {
class Proj;
}

namespace compiler::test {

struct Message {
    int32_t number;
    std::string text;
    int32_t line;
    int32_t column;
};

class RecordingLog : public Log {
public:
    std::vector<Message> errors;
    void print(const std::string&) override {}
    void println(const std::string&) override {}
    void printError(Storage*, int32_t pos, const ErrorInfo& message) override;
    void printWarning(Storage*, int32_t, const ErrorInfo&) override {}
    int32_t nerrors() const override { return static_cast<int32_t>(errors.size()); }
    int32_t nwarnings() const override { return 0; }
    std::string summary() const;
};

// Installs a recording log and a private zone for one test.
class FrontendFixture {
public:
    FrontendFixture();
    ~FrontendFixture();
    RecordingLog log;

    ASTS* parseUnit(const std::string& text, TreeFactory* factory = nullptr);
    AST* parseExpr(const std::string& text);
    std::vector<AST*> parseUnitTrees(const std::string& text);

private:
    Zone zone_;
    Zone* previous_;
    Proj* previousProj_;
    MakeAST* factory_ = nullptr;
};

ByteArray bytesOf(const std::string& text);
std::string printTree(AST* tree);
std::string printUnit(const std::vector<AST*>& defs);
std::string dump(AST* tree);
std::string dumpAll(const std::vector<AST*>& trees);

}  // namespace compiler::test
