// The compiler's own growable array of object references, and the stack built on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/util/Enumeration.h"
#include "compiler/util/Object.h"

namespace compiler {

class Vector;

class VectorEnumerator : public Object, public Enumeration {
public:
    Vector* vector;
    int32_t count = 0;
    explicit VectorEnumerator(Vector* v) : vector(v) {}
    bool hasMoreElements() override;
    // Raises NoSuchElementError "VectorEnumerator" past the end.
    Object* nextElement() override;
};

class Vector : public Object {
public:
    std::vector<Object*> elementData;  // its size is the capacity
    int32_t elementCount = 0;
    int32_t capacityIncrement;

    Vector(int32_t initialCapacity, int32_t capacityIncrement);
    explicit Vector(int32_t initialCapacity) : Vector(initialCapacity, 0) {}
    Vector() : Vector(10, 0) {}

    void copyInto(std::vector<Object*>& dst) const;
    void trimToSize();
    void ensureCapacity(int32_t minimum);
    void setSize(int32_t n);
    int32_t capacity() const { return static_cast<int32_t>(elementData.size()); }
    int32_t size() const { return elementCount; }
    bool isEmpty() const { return elementCount == 0; }
    Enumeration* elements();
    bool contains(const Object* e) const { return indexOf(e, 0) >= 0; }
    int32_t indexOf(const Object* e) const { return indexOf(e, 0); }
    int32_t indexOf(const Object* e, int32_t start) const;
    int32_t lastIndexOf(const Object* e) const { return lastIndexOf(e, elementCount); }
    int32_t lastIndexOf(const Object* e, int32_t bound) const;
    Object* elementAt(int32_t i) const;
    Object* firstElement() const;
    Object* lastElement() const;
    void setElementAt(Object* e, int32_t i);
    void removeElementAt(int32_t i);
    void insertElementAt(Object* e, int32_t i);
    void addElement(Object* e);
    bool removeElement(const Object* e);
    void removeAllElements();
    Vector* clone() const;
    // An absent element is written "null".
    std::string toString() const override;
};

class Stack : public Vector {
public:
    Stack() : Vector(10, 0) {}
    virtual Object* push(Object* e);
    // pop and peek raise EmptyStackError (a CompilerError) on an empty stack.
    virtual Object* pop();
    virtual Object* peek() const;
    virtual bool empty() const { return elementCount == 0; }
    virtual int32_t search(const Object* e) const;
};

}  // namespace compiler
