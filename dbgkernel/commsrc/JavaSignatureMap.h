// Java type names of JVM signatures, computed once per signature and kept.
// All texts are interned in the evaluator's names pool, so equal signatures
// and type names are the same pointer.
#pragma once

#include "HashBase.h"
#include "StringPool.h"
#include "VecBase.h"

namespace dbk {

class JavaSignatureMap {
public:
    struct Item {
        const char* sig;
        const char* type;
        const char* hashKey() const { return sig; }
    };

    explicit JavaSignatureMap(HashedStringPool* names);

    // The Java type name of a signature; never null (the empty string when
    // the signature cannot be named).
    const char* typeOf(const char* sig);
    // Enters a signature with its type name; returns the interned type name,
    // or null when the pool cannot intern. A stored item wins over a
    // contradicting definition.
    const char* define(const char* sig, const char* type);

    uint32_t itemCount() const { return items_.count(); }

private:
    Item* store(const char* sig, const char* type);

    UVecOf<Item> items_;
    StringHashTab<Item> table_;
    HashedStringPool* names_;
};

}  // namespace dbk
