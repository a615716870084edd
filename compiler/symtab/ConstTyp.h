// Compile-time constants as types that carry their value. Numeric constants
// are interned per (tag, value) in the context and compare by identity;
// string constants are made fresh and compare by text.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/symtab/Typ.h"

namespace compiler {

class Name;

class ConstTyp : public Typ {
public:
    static constexpr int32_t CONST_HASH_SIZE = 1024;
    static constexpr int32_t CONST_HASH_MASK = 1023;

    ConstTyp* next = nullptr;

    ConstTyp(int32_t tag, int32_t hashcode);

    virtual int32_t intValue() const = 0;
    virtual int64_t longValue() const = 0;
    virtual float floatValue() const = 0;
    virtual double doubleValue() const = 0;
    virtual std::u16string stringRepr() const = 0;

    bool isConstant() const override { return true; }
    ConstTyp* constValue(int32_t tag) const override;
    using Typ::constValue;
    // The text of the constant's base type (int, java.lang.String, ...), not the value.
    std::string toString() const override;
};

class IntConst : public ConstTyp {
public:
    const int32_t value;
    static IntConst* make(int32_t tag, int32_t value);
    PoolKind poolKind() const override { return PoolKind::Integer; }
    int32_t intValue() const override { return value; }
    int64_t longValue() const override { return value; }
    float floatValue() const override { return static_cast<float>(value); }
    double doubleValue() const override { return value; }
    std::u16string stringRepr() const override;
    bool assignable(const Typ* that) const override;

    IntConst(int32_t tag, int32_t value, int32_t bucket) : ConstTyp(tag, bucket), value(value) {}
};

class LongConst : public ConstTyp {
public:
    const int64_t value;
    static LongConst* make(int32_t tag, int64_t value);
    PoolKind poolKind() const override { return PoolKind::Long; }
    int32_t intValue() const override { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
    int64_t longValue() const override { return value; }
    float floatValue() const override { return static_cast<float>(value); }
    double doubleValue() const override { return static_cast<double>(value); }
    std::u16string stringRepr() const override;

    LongConst(int32_t tag, int64_t value, int32_t bucket) : ConstTyp(tag, bucket), value(value) {}
};

class FloatConst : public ConstTyp {
public:
    const float value;
    static FloatConst* make(int32_t tag, float value);
    PoolKind poolKind() const override { return PoolKind::Float; }
    int32_t intValue() const override;
    int64_t longValue() const override;
    float floatValue() const override { return value; }
    double doubleValue() const override { return value; }
    std::u16string stringRepr() const override;

    FloatConst(int32_t tag, float value, int32_t bucket) : ConstTyp(tag, bucket), value(value) {}
};

class DoubleConst : public ConstTyp {
public:
    const double value;
    static DoubleConst* make(int32_t tag, double value);
    PoolKind poolKind() const override { return PoolKind::Double; }
    int32_t intValue() const override;
    int64_t longValue() const override;
    float floatValue() const override { return static_cast<float>(value); }
    double doubleValue() const override { return value; }
    std::u16string stringRepr() const override;

    DoubleConst(int32_t tag, double value, int32_t bucket) : ConstTyp(tag, bucket), value(value) {}
};

class StringConst : public ConstTyp {
public:
    const std::u16string value;
    static StringConst* make(int32_t tag, std::u16string value);
    PoolKind poolKind() const override { return PoolKind::String; }
    // The numeric conversions of a string constant are internal errors.
    int32_t intValue() const override;
    int64_t longValue() const override;
    float floatValue() const override;
    double doubleValue() const override;
    std::u16string stringRepr() const override { return value; }
    bool assignable(const Typ* that) const override;
    int32_t hashCode() const override;
    bool equals(const Object* other) const override;

    StringConst(int32_t tag, std::u16string value) : ConstTyp(tag, 0), value(std::move(value)) {}
};

// A (name, descriptor) pair of a field or method reference.
class NameAndType : public Forwardable {
public:
    Name* name;
    Name* sig;
    NameAndType(Name* name, Name* sig) : name(name), sig(sig) {}
    PoolKind poolKind() const override { return PoolKind::NameType; }
    int32_t hashCode() const override;
    bool equals(const Object* other) const override;
};

// Java's conversions of floating values to integers (NaN to 0, saturating).
int32_t javaD2I(double v);
int64_t javaD2L(double v);
// Java's string conversion of float and double values.
std::string javaFloatToString(float v);
std::string javaDoubleToString(double v);
// Bit patterns with every NaN mapped to the canonical one.
int32_t floatToIntBits(float v);
int64_t doubleToLongBits(double v);

}  // namespace compiler
