/*
 * Implements a growable array whose storage size is its capacity, while a separate count says how
 * many slots are in use. The methods here null the slots they vacate, so those past the count hold
 * null. Insertions grow the storage first and then raise the count; removals close the gap and
 * lower it. The stack keeps its top at the last used slot and builds on the same methods.
 */
#include "compiler/util/Vector.h"

#include "compiler/util/ContainerErrors.h"

namespace compiler {

namespace {
std::string num(int32_t n) { return std::to_string(n); }
}  // namespace

bool VectorEnumerator::hasMoreElements() { return count < vector->size(); }

// Works on the live vector rather than a snapshot, so elements added during the walk are still
// reached, and a removal before the cursor makes it skip one.
Object* VectorEnumerator::nextElement() {
    if (count >= vector->size()) throw NoSuchElementError("VectorEnumerator");
    return vector->elementData[static_cast<size_t>(count++)];
}

// Only storage is reserved: the slots are null and the count stays 0.
Vector::Vector(int32_t initialCapacity, int32_t capacityIncrement) : capacityIncrement(capacityIncrement) {
    if (initialCapacity < 0) throw NegativeSizeError();
    elementData.assign(static_cast<size_t>(initialCapacity), nullptr);
}

void Vector::copyInto(std::vector<Object*>& dst) const {
    if (static_cast<int32_t>(dst.size()) < elementCount) throw IndexOutOfRangeError(num(elementCount - 1));
    // A longer destination keeps its entries past the count.
    for (int32_t i = elementCount; i-- > 0;) dst[i] = elementData[i];
}

void Vector::trimToSize() {
    if (elementCount < capacity()) {
        elementData.resize(static_cast<size_t>(elementCount));
        elementData.shrink_to_fit();
    }
}

void Vector::ensureCapacity(int32_t minimum) {
    int32_t old = capacity();
    if (minimum <= old) return;
    // With capacity 10, no increment gives 20 and an increment of 5 gives 15. From capacity 0
    // doubling stays at 0, so the minimum takes over below. The sum is formed in 64 bits because
    // doubling could overflow 32.
    int64_t grown = capacityIncrement > 0 ? int64_t{old} + capacityIncrement : int64_t{old} * 2;
    int32_t n = grown < minimum ? minimum : static_cast<int32_t>(grown);
    elementData.resize(static_cast<size_t>(n), nullptr);
}

void Vector::setSize(int32_t n) {
    if (n < 0) throw IndexOutOfRangeError(num(n));
    if (n > elementCount) {
        ensureCapacity(n);
    } else {
        // Clearing the dropped slots matters for a later increase, which exposes them again
        // without writing to them.
        for (int32_t i = n; i < elementCount; i++) elementData[i] = nullptr;
    }
    elementCount = n;
}

Enumeration* Vector::elements() { return make<VectorEnumerator>(this); }

// A null argument raises only once there is an element to compare; an empty vector, or a start at
// or past the count, gives -1.
int32_t Vector::indexOf(const Object* e, int32_t start) const {
    if (start < 0 && start < elementCount) throw IndexOutOfRangeError(num(start));
    for (int32_t i = start; i < elementCount; i++) {
        if (e == nullptr) throw NullArgumentError();
        if (e->equals(elementData[i])) return i;
    }
    return -1;
}

// The bound is exclusive: the search runs downwards from bound - 1, and a bound of 0 gives -1 even
// for a null argument.
int32_t Vector::lastIndexOf(const Object* e, int32_t bound) const {
    if (bound > capacity()) throw IndexOutOfRangeError(num(bound - 1));
    for (int32_t i = bound - 1; i >= 0; i--) {
        if (e == nullptr) throw NullArgumentError();
        if (e->equals(elementData[i])) return i;
    }
    return -1;
}

Object* Vector::elementAt(int32_t i) const {
    if (i >= elementCount) throw IndexOutOfRangeError(num(i) + " >= " + num(elementCount));
    if (i < 0) throw IndexOutOfRangeError(num(i) + " < 0");
    return elementData[i];
}

Object* Vector::firstElement() const {
    if (elementCount == 0) throw NoSuchElementError();
    return elementData[0];
}

Object* Vector::lastElement() const {
    if (elementCount == 0) throw NoSuchElementError();
    return elementData[elementCount - 1];
}

void Vector::setElementAt(Object* e, int32_t i) {
    if (i >= elementCount) throw IndexOutOfRangeError(num(i) + " >= " + num(elementCount));
    if (i < 0) throw IndexOutOfRangeError(num(i));
    elementData[i] = e;
}

void Vector::removeElementAt(int32_t i) {
    if (i >= elementCount) throw IndexOutOfRangeError(num(i) + " >= " + num(elementCount));
    if (i < 0) throw IndexOutOfRangeError(num(i) + " < 0");
    // Ascending order reads each slot before it is overwritten: removing index 0 from [a, b, c]
    // gives [b, c, c], and the last slot is then nulled.
    for (int32_t k = i + 1; k < elementCount; k++) elementData[k - 1] = elementData[k];
    elementCount--;
    elementData[elementCount] = nullptr;
}

void Vector::insertElementAt(Object* e, int32_t i) {
    // An index equal to the count is allowed and appends.
    if (i >= elementCount + 1) throw IndexOutOfRangeError(num(i) + " >= " + num(elementCount + 1));
    if (i < 0) throw IndexOutOfRangeError(num(i) + " < 0");
    ensureCapacity(elementCount + 1);
    // Shifts from the top down so that nothing is overwritten before it is copied: inserting x at
    // 1 in [a, b] goes through [a, b, b] to [a, x, b].
    for (int32_t k = elementCount; k > i; k--) elementData[k] = elementData[k - 1];
    elementData[i] = e;
    elementCount++;
}

void Vector::addElement(Object* e) {
    ensureCapacity(elementCount + 1);
    elementData[elementCount++] = e;
}

// Removes the first match only; later equal elements stay.
bool Vector::removeElement(const Object* e) {
    int32_t i = indexOf(e);
    if (i < 0) return false;
    removeElementAt(i);
    return true;
}

void Vector::removeAllElements() {
    for (int32_t i = 0; i < elementCount; i++) elementData[i] = nullptr;
    elementCount = 0;
}

// A shallow copy: both vectors refer to the same elements. The copy's capacity is exactly the
// count, so its first addition has to grow.
Vector* Vector::clone() const {
    Vector* v = make<Vector>(elementCount, capacityIncrement);
    for (int32_t i = 0; i < elementCount; i++) v->elementData[i] = elementData[i];
    v->elementCount = elementCount;
    return v;
}

std::string Vector::toString() const {
    std::string text = "[";
    for (int32_t i = 0; i < elementCount; i++) {
        if (i > 0) text += ", ";
        text += elementData[i] ? elementData[i]->toString() : std::string("null");
    }
    return text + "]";
}

Object* Stack::push(Object* e) {
    addElement(e);
    return e;
}

Object* Stack::pop() {
    int32_t n = size();
    // On an empty stack peek raises EmptyStackError here, before the removal could see index -1.
    Object* top = peek();
    removeElementAt(n - 1);
    return top;
}

Object* Stack::peek() const {
    if (size() == 0) throw EmptyStackError();
    return elementAt(size() - 1);
}

int32_t Stack::search(const Object* e) const {
    int32_t i = lastIndexOf(e);
    // Counts from the top, starting at 1: in [a, b, c], c gives 3 - 2 = 1 and a gives 3.
    return i >= 0 ? size() - i : -1;
}

}  // namespace compiler
