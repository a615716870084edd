/*
 * Sets up a compilation context with fresh switches and empty class tables, makes it current and
 * fills in its predefined symbols.
 */
#include "compiler/symtab/Proj.h"

#include "compiler/symtab/Name.h"
#include "compiler/symtab/ScopeChanges.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/LocalConvert.h"

namespace compiler {

Proj* Proj::cur = nullptr;
bool Switches::genInclude = false;

Proj::Proj(ClassFile* classfile)
    : switches(make<Switches>()),
      encoding(LocalConvert::getEncoding("default")),
      nativeOutdir(Name::fromString(".")),
      classes(make<ClassTable>()),
      packages(make<Hashtable>()),
      compiled(make<Hashtable>()),
      classfile(classfile),
      sourceClasses(make<Hashtable>()) {
    // Nothing derived from another compilation's scopes stands.
    ScopeChanges::members++;
    // Must precede enterPredefined, which registers types in the current context. The hook runs
    // last and finds those symbols in place.
    cur = this;
    enterPredefined();
    if (initHook != nullptr) initHook(this);
}

}  // namespace compiler
