// The debugger's expression compiler: finds the environment in effect at a
// source line of an attributed unit, attributes an expression there, wraps
// it into an evaluation class whose `eval` method returns the boxed value,
// and generates that class into memory (evaluation mode on, so the
// debuggee's variables are reached through the evaluator context).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compiler/interfaces/Storage.h"

namespace compiler {

class AST;
class Env;
class IdRef;
class Scope;
class TopLevel;

class ExprEval {
public:
    // The class-file bytes of class `className` of `packageName` around
    // `expression`, attributed in `env`.
    static std::optional<ByteArray> genCode(const std::string& packageName, const std::string& className,
                                            AST* expression, Env* env);
    // The innermost environment in effect at `line` inside the tree.
    static Env* envat(AST* tree, Env* env, int32_t line);
    // The tree form on the last tree starting at or before `line`; `env`
    // when none does.
    static Env* envat(std::span<AST* const> trees, Env* env, int32_t line);
    // The facade's entry points.
    static Env* envatUnit(TopLevel* unit, int32_t line);

    static int32_t line(AST* tree);
    static bool isSubScope(Scope* s);
    // Re-enters the nested scopes left after attribution (outermost first);
    // answers them for `leaveAll`, which leaves them innermost first.
    static std::vector<Scope*> restoreAll(Scope* s);
    static void leaveAll(const std::vector<Scope*>& restored);
    // An identifier for a simple name, a selection chain for a dotted one.
    static IdRef* toAST(const std::string& name);
    static TopLevel* wrapInEvalClass(const std::string& packageName, const std::string& className, AST* stat);
    static TopLevel* makeFrame(const std::string& packageName, const std::string& className, AST* call);
    // The bytes of `className`.class below the package directories of the
    // in-memory output (not of another class the expression produced).
    static std::optional<ByteArray> retrieveClassFile(Storage* out, const std::string& packageName,
                                                      const std::string& className);
};

}  // namespace compiler
