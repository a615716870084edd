// The class translation driver of the native path: the compiler's work loop
// hands it each attributed unit once its class files are written, and it
// describes every class of the unit to the back end through the gateway BG.
// So far it opens the back-end compilation of each class and lays the class
// out (unit, object type, symbols, members, interface slots) through
// SymTrafo; method bodies, reflection records and the class's start-up and
// close are not translated yet.
#pragma once

#include <cstdint>

#include "compiler/frontend/native/SymTrafo.h"

namespace compiler {
class AST;
class TopLevel;
class ClassDef;
class Tenv;
}  // namespace compiler

namespace compiler::native {

struct TreeTrafo {
    TreeTrafo() = delete;

    // The work loop's entry: one unit with the empty list and a new environment.
    static void transformUnit(TopLevel* unit);
    // The statement-level dispatcher; answers the statement list extended.
    static int32_t transform(AST* tree, int32_t list, Tenv* env);
    static int32_t transform2(TopLevel* unit, int32_t list, Tenv* env);
    static int32_t transform2(ClassDef* tree, int32_t list, Tenv* env);

    // The interface slot table of the class translated last (its
    // implemented-interface declarations wait for the table lookups).
    static InterfaceSlots lastSlots;
};

}  // namespace compiler::native
