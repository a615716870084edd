// The read-only view of a name for code outside the compiler proper.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/util/Convert.h"

namespace compiler {

class JavaName {
public:
    virtual ~JavaName() = default;
    virtual void copyUTF(ByteArray& dst, int32_t offset) const = 0;
    virtual ByteArray toUTF() const = 0;
    virtual ByteArray toSource() const = 0;
    virtual std::u16string toJavaString() const = 0;
    virtual int32_t fingerprint() const = 0;
};

}  // namespace compiler
