/*
 * Fills the newest block downwards and chains a fresh one in front when `top` reaches 0.
 */
#include "compiler/util/IntBlockList.h"

namespace compiler {

IntBlockList* IntBlockList::add(IntBlockList* list, int32_t v) {
    if (list == nullptr || list->top == 0) list = make<IntBlockList>(list);
    list->elems[--list->top] = v;
    return list;
}

}  // namespace compiler
