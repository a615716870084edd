// The enumeration interface shared by the compiler's enumerators.
#pragma once

namespace compiler {

class Object;

class Enumeration {
public:
    virtual ~Enumeration() = default;
    virtual bool hasMoreElements() = 0;
    // The next element; an exhausted enumeration answers nullptr unless its
    // class documents a failure instead.
    virtual Object* nextElement() = 0;
};

}  // namespace compiler
