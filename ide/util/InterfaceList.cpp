/*
 * Unwraps interface wrappers and holds the assertion checks that the list template runs before it
 * stores a wrapper or copies from another list.
 */
#include "ide/util/InterfaceList.h"

#include <typeinfo>

#include "platform/Assert.h"

namespace ide {

namespace {
const char kUnit[] = "quarry1\\src\\win32\\QuilCtrls\\IList";
}

ComPtr<IInterface> InterfaceOfWrapper(Object* object) {
    if (!object) return nullptr;
    auto* w = dynamic_cast<InterfaceWrapper*>(object);
    TW_ASSERT_MSG(w != nullptr, kUnit);
    return ComPtr<IInterface>(w->Interface());
}

template <class Base>
void InterfaceListOf<Base>::CheckWrapper(Object* object) {
    TW_ASSERT_MSG(object == nullptr || dynamic_cast<InterfaceWrapper*>(object) != nullptr, kUnit);
}

template <class Base>
void InterfaceListOf<Base>::CheckSameClass(const StringList& source) const {
    // Compares dynamic types, so even a derived list class is rejected as a source.
    TW_ASSERT_MSG(typeid(source) == typeid(*this), kUnit);
}

// The template's checks are defined here, out of the header, so each base in use needs its
// instantiation here.
template class InterfaceListOf<StringList>;
template class InterfaceListOf<SensitiveStringList>;

}  // namespace ide
