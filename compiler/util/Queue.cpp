/*
 * Adds at the tail and takes from the front of a linked list, without walking it.
 */
#include "compiler/util/Queue.h"

#include "compiler/util/Errors.h"

namespace compiler {

void Queue::append(Object* x) {
    LinkedList* cell = make<LinkedList>(x, nullptr);
    if (last == nullptr) elems = cell; else last->tail = cell;
    last = cell;
}

Object* Queue::head() const {
    if (elems == nullptr) throw CompilerError("assertion failed: empty queue");
    return elems->head;
}

void Queue::skip() {
    if (elems == nullptr) throw CompilerError("assertion failed: empty queue");
    elems = elems->tail;
    // Otherwise the next append would link behind the removed cell and elems would stay null.
    if (elems == nullptr) last = nullptr;
}

Object* Queue::next() {
    Object* x = head();
    skip();
    return x;
}

}  // namespace compiler
