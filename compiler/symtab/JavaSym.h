// Read-only views of symbols, types and references for code outside the
// compiler proper (the make engine, the build service). The accessors carry
// a `get` prefix where the symbol classes have a field of the same name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/util/Enumeration.h"

namespace compiler {

class JavaName;
class JavaTyp;

class JavaSym {
public:
    virtual ~JavaSym() = default;
    virtual int32_t getKind() = 0;
    virtual int32_t getModifiers() = 0;
    virtual JavaName* getName() = 0;
    virtual JavaName* fullyQualifiedName() = 0;
    virtual int32_t line() = 0;
    virtual JavaTyp* getTyp() = 0;
    virtual JavaSym* getOwner() = 0;
    virtual JavaSym* getSuperclass() = 0;
    virtual Enumeration* getInterfaces() = 0;
    virtual Enumeration* members() = 0;
    virtual Enumeration* members(JavaName* name, int32_t kind) = 0;
    virtual Enumeration* references() = 0;
    virtual Enumeration* references(JavaName* name, int32_t kind) = 0;
};

class JavaTyp {
public:
    virtual ~JavaTyp() = default;
    virtual int32_t getTag() = 0;
    virtual JavaName* signature() = 0;
    virtual JavaSym* defining() = 0;
    virtual JavaTyp* elementType() = 0;
    virtual JavaTyp* resultType() = 0;
    virtual Enumeration* thrownExceptions() = 0;
    virtual Enumeration* argumentTypes() = 0;
    virtual Enumeration* arguments() = 0;
};

class JavaRef {
public:
    virtual ~JavaRef() = default;
    virtual JavaSym* symbol() = 0;
    virtual const std::vector<int32_t>* getLines() = 0;
};

}  // namespace compiler
