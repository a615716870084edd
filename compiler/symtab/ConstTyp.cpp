/*
 * Makes compile-time constants, converts them between the primitive types and turns them into text
 * as Java would. A numeric make hashes tag and value to a bucket, searches that chain and links a
 * new object only when none matches, so equal constants share one object. The chains live in
 * Proj::cur, which must be set before a numeric constant is made. Growing the table relinks the
 * same objects and rewrites their hashcode. Text of floating values goes from decode through
 * wholeNumberDigits or, failing that, jvmDigits to the layout in javaFloating.
 */
#include "compiler/symtab/ConstTyp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/Errors.h"

namespace compiler {

// Mapping NaN first lets hashing and interning treat every NaN as one value.
int32_t floatToIntBits(float v) {
    if (std::isnan(v)) return 0x7fc00000;
    int32_t k;
    std::memcpy(&k, &v, sizeof k);
    return k;
}

int64_t doubleToLongBits(double v) {
    if (std::isnan(v)) return 0x7ff8000000000000LL;
    int64_t k;
    std::memcpy(&k, &v, sizeof k);
    return k;
}

// The range is tested before the cast because casting an out-of-range double is undefined in C++.
// In range, the cast drops the fraction: -1.9 gives -1.
int32_t javaD2I(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int64_t javaD2L(double v) {
    if (std::isnan(v)) return 0;
    // The literal rounds to 2^63 as a double, one above the largest int64_t, so the test must be
    // >= for the cast below to stay in range.
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

namespace {
// Digits d1 d2 ... and the exponent k of a value 0.d1d2... x 10^k.
struct Decimal {
    std::string digits;
    int exp;
};

// A natural number for the digit loop of values whose scaled parts outgrow 64 bits.
struct Big {
    // Zero is the empty vector and otherwise the top word is nonzero; cmp relies on this when it
    // decides by length first.
    std::vector<uint32_t> w;  // little-endian words
    static Big of(uint64_t v) {
        Big b;
        while (v) {
            b.w.push_back(uint32_t(v));
            v >>= 32;
        }
        return b;
    }
    void trim() {
        while (!w.empty() && w.back() == 0) w.pop_back();
    }
    void mul(uint32_t k) {
        uint64_t carry = 0;
        for (auto& x : w) {
            uint64_t t = uint64_t(x) * k + carry;
            x = uint32_t(t);
            carry = t >> 32;
        }
        if (carry) w.push_back(uint32_t(carry));
    }
    void shl(int n) {
        if (w.empty() || n == 0) return;
        int words = n / 32, bits = n % 32;
        if (bits) {
            uint32_t carry = 0;
            for (auto& x : w) {
                uint32_t nx = (x << bits) | carry;
                carry = x >> (32 - bits);
                x = nx;
            }
            if (carry) w.push_back(carry);
        }
        w.insert(w.begin(), size_t(words), 0u);
    }
    static int cmp(const Big& a, const Big& b) {
        if (a.w.size() != b.w.size()) return a.w.size() < b.w.size() ? -1 : 1;
        for (size_t i = a.w.size(); i-- > 0;)
            if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
        return 0;
    }
    void sub(const Big& b) {  // this >= b
        int64_t borrow = 0;
        for (size_t i = 0; i < w.size(); i++) {
            int64_t t = int64_t(w[i]) - (i < b.w.size() ? int64_t(b.w[i]) : 0) - borrow;
            borrow = t < 0;
            w[i] = uint32_t(t + (borrow << 32));
        }
        trim();
    }
    static Big add(const Big& a, const Big& b) {
        Big r;
        uint64_t carry = 0;
        size_t n = std::max(a.w.size(), b.w.size());
        for (size_t i = 0; i < n; i++) {
            uint64_t t = uint64_t(i < a.w.size() ? a.w[i] : 0) + (i < b.w.size() ? b.w[i] : 0) + carry;
            r.w.push_back(uint32_t(t));
            carry = t >> 32;
        }
        if (carry) r.w.push_back(uint32_t(carry));
        return r;
    }
    static Big pow52(int p5, int p2, uint64_t times = 1) {
        Big b = of(times);
        for (int i = 0; i < p5; i++) b.mul(5);
        b.shl(p2);
        return b;
    }
};

// 5^27 is the highest power that fits 64 bits; from 27 on the callers use an estimate of 3 bits
// per power instead. Example: 5^3 = 125 gives 7.
int bitsOfPow5(int i) {  // bits of 5^i; 0 for i = 0
    if (i == 0) return 0;
    uint64_t v = 1;
    int bits = 0;
    for (int k = 0; k < i; k++) v *= 5;
    while (v) {
        bits++;
        v >>= 1;
    }
    return bits;
}

// A positive finite float or double as the digit routines take it: its
// significand with the leading bit at bit 52 (a double's place), its binary
// exponent, and how many of its bits are significant (fewer for a subnormal).
struct Binary {
    uint64_t fract;
    int binExp;
    int nSignificant;
    bool subnormal;
};

// v must be positive and finite. For 1.0f the biased exponent is 127, so binExp is 0, and the last
// shift moves the hidden bit from bit 23 to bit 52.
template <class F>
Binary decode(F v) {
    constexpr int precision = std::numeric_limits<F>::digits;
    using Bits = std::conditional_t<sizeof(F) == 4, uint32_t, uint64_t>;
    Bits bits;
    std::memcpy(&bits, &v, sizeof bits);
    constexpr int fractionBits = precision - 1;
    constexpr int bias = std::numeric_limits<F>::max_exponent - 1;
    int biased = int((bits >> fractionBits) & ((Bits(1) << (sizeof(F) * 8 - 1 - fractionBits)) - 1));
    Binary b{uint64_t(bits & ((Bits(1) << fractionBits) - 1)), biased - bias, precision, biased == 0};
    if (b.subnormal) {
        // Normalised so that its top bit stands where the hidden bit would;
        // it has as many significant bits as its fraction.
        int shift = std::countl_zero(b.fract) - (64 - precision);
        // For the smallest float, fract 1 has 63 leading zeros, so shift is 23, binExp -149 and
        // nSignificant 1.
        b.fract <<= shift;
        b.binExp = 1 - shift - bias;
        b.nSignificant = precision - shift;
    } else {
        b.fract |= uint64_t(1) << fractionBits;
    }
    b.fract <<= (52 - fractionBits);
    return b;
}

// Java's digit generation for a value that is no small whole number: digits
// until the rest is within half a unit of the last place on either side, with
// the library's strict comparisons and its wrapping 32- and 64-bit arithmetic
// where the parts fit those widths.
Decimal jvmDigits(const Binary& value) {
    // Keeps the value as a fraction: v / 10^decExp = b / s, with m half the gap to the
    // neighbouring value on the same scale. Each factor is tracked as a power of 5 and of 2 (B5
    // and B2, and so on) until the width needed is known. With 0.5f, decExp is -1, b = 5 * 2^25, s
    // = 2^25 and m = 5; the first quotient is 5 with no rest, which ends the loop with digits 5
    // and exponent 0.
    uint64_t fract = value.fract;
    int binExp = value.binExp;
    int nSignificant = value.nSignificant;
    int tailZeros = std::countr_zero(fract);
    int nFractBits = 53 - tailZeros;
    int nTinyBits = std::max(0, nFractBits - binExp - 1);
    // decimal exponent estimate: floor of an approximation of log10(v)
    double d2;
    {
        uint64_t db = (fract & ((uint64_t(1) << 52) - 1)) | (uint64_t(1023) << 52);
        std::memcpy(&d2, &db, 8);
    }
    // A straight line around 1.5 stands in for the logarithm of the significand. The estimate can
    // be one too high, which the first quotient below reveals by being 0.
    double est = (d2 - 1.5) * 0.289529654 + 0.176091259 + binExp * 0.301029995663981;
    int decExp = int(std::floor(est));
    int B5 = std::max(0, -decExp);
    int B2 = B5 + nTinyBits + binExp;
    int S5 = std::max(0, decExp);
    int S2 = S5 + nTinyBits;
    int M5 = B5;
    int M2 = B2 - nSignificant;
    fract >>= tailZeros;
    B2 -= nFractBits - 1;
    int common = std::min(B2, S2);
    B2 -= common;
    S2 -= common;
    M2 -= common;
    // A lone significant bit means a power of two, where the gap below is normally half as wide as
    // the gap above, so m is halved.
    if (nFractBits == 1) M2 -= 1;
    // m must be a whole number, so a negative power is moved into b and s instead, which leaves
    // all ratios unchanged.
    if (M2 < 0) {
        B2 -= M2;
        S2 -= M2;
        M2 = 0;
    }
    int Bbits = nFractBits + B2 + (B5 < 27 ? bitsOfPow5(B5) : B5 * 3);
    int tenSbits = S2 + 1 + ((S5 + 1) < 27 ? bitsOfPow5(S5 + 1) : (S5 + 1) * 3);
    std::string digits;
    bool low, high;
    int64_t lowDiff = 0;
    auto pow5 = [](int i) {
        uint64_t r = 1;
        for (int k = 0; k < i; k++) r *= 5;
        return r;
    };
    if (Bbits < 64 && tenSbits < 64) {
        // The type of the argument selects the width. Products and shifts run in the unsigned type
        // and are cast back, so overflow wraps instead of being undefined.
        auto run = [&](auto zero) {
            using S = decltype(zero);
            using U = std::make_unsigned_t<S>;
            auto wrap = [](U x) { return S(x); };
            S b = wrap(U(U(S(fract)) * U(pow5(B5))) << B2);
            S s = wrap(U(pow5(S5)) << S2);
            S m = wrap(U(pow5(M5)) << M2);
            S tens = wrap(U(s) * 10u);
            S q = b / s;
            b = wrap(U(b % s) * 10u);
            m = wrap(U(m) * 10u);
            // low means the digits so far are close enough from below, high that the last digit
            // plus one is close enough from above.
            low = b < m;
            high = wrap(U(b) + U(m)) > tens;
            // A zero quotient shows that decExp was one too high, so it is lowered and no leading
            // 0 is stored. With high set the 0 stays, as rounding may lift it to 1.
            if (q == 0 && !high)
                decExp--;
            else
                digits.push_back(char('0' + q));
            // Very small and very large values go on to at least one more digit even if the first
            // would do.
            if (decExp < -3 || decExp >= 8) high = low = false;
            while (!low && !high) {
                q = b / s;
                b = wrap(U(b % s) * 10u);
                m = wrap(U(m) * 10u);
                // m grows tenfold per digit and may wrap to 0 or below; the comparisons then mean
                // nothing, so both flags are set to end the loop.
                if (m > 0) {
                    low = b < m;
                    high = wrap(U(b) + U(m)) > tens;
                } else {
                    low = true;
                    high = true;
                }
                digits.push_back(char('0' + q));
            }
            lowDiff = int64_t(wrap(U(U(b) << 1) - U(tens)));
        };
        if (Bbits < 32 && tenSbits < 32)
            run(int32_t(0));
        else
            run(int64_t(0));
    } else {
        Big s = Big::pow52(S5, S2);
        Big b = Big::pow52(B5, B2, fract);
        // m and tens start out already multiplied by ten, to match b after step has scaled its
        // rest.
        Big m = Big::pow52(M5 + 1, M2 + 1);
        Big tens = Big::pow52(S5 + 1, S2 + 1);
        auto step = [&]() {
            int q = 0;
            while (Big::cmp(b, s) >= 0) {
                b.sub(s);
                q++;
            }
            b.mul(10);
            return q;
        };
        int q = step();
        low = Big::cmp(b, m) < 0;
        high = Big::cmp(tens, Big::add(b, m)) <= 0;
        if (q == 0 && !high)
            decExp--;
        else
            digits.push_back(char('0' + q));
        if (decExp < -3 || decExp >= 8) high = low = false;
        while (!low && !high) {
            q = step();
            m.mul(10);
            low = Big::cmp(b, m) < 0;
            high = Big::cmp(tens, Big::add(b, m)) <= 0;
            digits.push_back(char('0' + q));
        }
        if (high && low) {
            Big b2 = b;
            b2.shl(1);
            lowDiff = Big::cmp(b2, tens);
        } else
            lowDiff = 0;
    }
    int decExponent = decExp + 1;
    // If only one side is near enough, that side wins. If both are, the nearer one does, and an
    // exact half goes to the even digit.
    bool up = high && (!low || lowDiff > 0 || (lowDiff == 0 && ((digits.back() - '0') & 1)));
    if (up) {
        size_t i = digits.size() - 1;
        // Carries through trailing nines: 199 becomes 200, while 99 becomes a single 1 with the
        // exponent one higher.
        while (digits[i] == '9' && i > 0) {
            digits[i] = '0';
            i--;
        }
        if (digits[i] == '9') {
            decExponent++;
            digits[0] = '1';
            digits.resize(1);
        } else
            digits[i]++;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return {digits, decExponent};
}

// The digits Java's library prints for a value that is a whole number it can
// develop in a long: the exact integer, less the low-order digits below the
// format's precision (rounded half up), for values above 2^precision.
bool wholeNumberDigits(const Binary& b, Decimal& out) {
    if (b.subnormal) return false;
    int e = b.binExp;
    int significant = 53 - std::countr_zero(b.fract);
    // Rejects values with bits after the binary point and those of 2^63 or more, which jvmDigits
    // takes instead.
    if (e < -21 || e > 62 || significant - e - 1 > 0) return false;
    uint64_t value = e >= 52 ? b.fract << (e - 52) : b.fract >> (52 - e);
    int dropped = 0;
    // For 2^30 as a float, p2 is 30 - 24 - 1 = 5, and 5 * 0.301 gives one digit to drop:
    // 1073741824 becomes 107374182 with exponent 9 + 1 = 10, printed as 1.07374182E9.
    if (e > b.nSignificant) {
        int p2 = e - b.nSignificant - 1;
        if (p2 > 1 && p2 < 64) dropped = int(std::floor(p2 * 0.30102999566398120));
    }
    if (dropped > 0) {
        uint64_t pow10 = 1;
        for (int i = 0; i < dropped; i++) pow10 *= 10;
        uint64_t rest = value % pow10;
        value /= pow10;
        if (rest >= pow10 / 2) value++;
    }
    std::string d = std::to_string(value);
    out.exp = int(d.size()) + dropped;
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    out.digits = d;
    return true;
}

// Java's text of a float or double: the digits above, in plain form from
// 10^-3 up to 10^7 and in E form outside.
template <class F>
std::string javaFloating(F v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // Zero leaves here because decode needs a set bit to normalise; signbit tells -0.0 from 0.0,
    // which compare equal.
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    std::string sign = std::signbit(v) ? "-" : "";
    F a = std::fabs(v);
    Decimal d;
    Binary b = decode(a);
    if (!wholeNumberDigits(b, d)) d = jvmDigits(b);
    const std::string& g = d.digits;
    size_t n = g.size();
    // Missing places before the point are filled with zeros: digits 1 with exponent 3 give 100.0,
    // digits 125 with exponent 1 give 1.25.
    if (d.exp > 0 && d.exp <= 7) {
        size_t ip = size_t(d.exp);
        std::string intPart = n >= ip ? g.substr(0, ip) : g + std::string(ip - n, '0');
        std::string frac = n > ip ? g.substr(ip) : "0";
        return sign + intPart + "." + frac;
    }
    // Digits 123 with exponent -2 give 0.00123; one place further down the E form takes over, with
    // exponent d.exp - 1 because one digit stands before the point.
    if (d.exp <= 0 && d.exp > -3) return sign + "0." + std::string(size_t(-d.exp), '0') + g;
    return sign + g.substr(0, 1) + "." + (n > 1 ? g.substr(1) : "0") + "E" + std::to_string(d.exp - 1);
}

std::u16string ascii16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The full hash of each numeric constant; a bucket is its low bits.
uint32_t intHash(int32_t tag, int32_t v) {
    return static_cast<uint32_t>(v) * 41u + static_cast<uint32_t>(v >> 10) + static_cast<uint32_t>(tag);
}
uint32_t longHash(int32_t tag, int64_t v) {
    uint32_t lo = static_cast<uint32_t>(static_cast<uint64_t>(v));
    uint32_t lo10 = static_cast<uint32_t>(static_cast<uint64_t>(v >> 10));
    return lo * 41u + lo10 + static_cast<uint32_t>(tag);
}
uint32_t floatHash(int32_t tag, float v) {
    return static_cast<uint32_t>(floatToIntBits(v)) * 41u + static_cast<uint32_t>(tag);
}
uint32_t doubleHash(int32_t tag, double v) {
    uint64_t k = static_cast<uint64_t>(doubleToLongBits(v));
    return static_cast<uint32_t>(k >> 32) * 1681u + static_cast<uint32_t>(k) * 41u + static_cast<uint32_t>(tag);
}

// Must give the same hash as the make method of the kind, since growConsts places entries by it
// and later lookups search by the other.
uint32_t constHash(const ConstTyp* c) {
    switch (c->poolKind()) {
        case Forwardable::PoolKind::Integer: return intHash(c->tag, static_cast<const IntConst*>(c)->value);
        case Forwardable::PoolKind::Long: return longHash(c->tag, static_cast<const LongConst*>(c)->value);
        case Forwardable::PoolKind::Float: return floatHash(c->tag, static_cast<const FloatConst*>(c)->value);
        case Forwardable::PoolKind::Double: return doubleHash(c->tag, static_cast<const DoubleConst*>(c)->value);
        default: throw CompilerError("constHash");
    }
}

// The mask works only for a power of two: 1024 buckets give the mask 1023. Growing by four keeps
// that property.
int32_t bucketOf(uint32_t x) {
    return static_cast<int32_t>(x & (static_cast<uint32_t>(Proj::cur->consttyps.size()) - 1));
}

// Four times the buckets once there are twice as many constants as buckets,
// so that a lookup stays short however many constants a compile makes. A
// constant's hashcode is its bucket.
void growConsts(Proj* p) {
    // The new size must be in place before bucketOf is called, as it reads the size from
    // Proj::cur; p must therefore be that same object.
    std::vector<ConstTyp*> old;
    old.swap(p->consttyps);
    p->consttyps.assign(old.size() * 4, nullptr);
    for (ConstTyp* head : old) {
        for (ConstTyp* c = head; c != nullptr;) {
            ConstTyp* next = c->next;
            c->hashcode = bucketOf(constHash(c));
            c->next = p->consttyps[c->hashcode];
            p->consttyps[c->hashcode] = c;
            c = next;
        }
    }
}

// The chains hold only the four numeric kinds, none derived from another:
// the pool kind tells them apart without a cast per entry.
template <class C, class Same>
C* intern(int32_t tag, int32_t b, Forwardable::PoolKind kind, Same same) {
    Proj* p = Proj::cur;
    for (ConstTyp* c = p->consttyps[b]; c != nullptr; c = c->next) {
        if (c->tag == tag && c->poolKind() == kind) {
            if (auto* k = static_cast<C*>(c); same(k)) return k;
        }
    }
    return nullptr;
}

// c->hashcode must be the bucket for the current table size. Growth comes after the insertion and
// moves no object, so the pointer returned stays valid; with 1024 buckets, a count of 2049
// triggers it.
template <class C>
C* link(C* c) {
    Proj* p = Proj::cur;
    c->next = p->consttyps[c->hashcode];
    p->consttyps[c->hashcode] = c;
    if (++p->constCount > 2 * p->consttyps.size()) growConsts(p);
    return c;
}

// Yields null without a project or an entry for the tag, so the ConstTyp constructor does not
// depend on the type being registered.
ClassObj* classOfTag(int32_t tag) {
    Proj* p = Proj::cur;
    if (p == nullptr || tag < 0 || tag >= static_cast<int32_t>(p->typOfTag.size()) || p->typOfTag[tag] == nullptr)
        return nullptr;
    return p->typOfTag[tag]->obj;
}
}  // namespace

std::string javaFloatToString(float v) { return javaFloating(v); }
std::string javaDoubleToString(double v) { return javaFloating(v); }

ConstTyp::ConstTyp(int32_t tag, int32_t hashcode) : Typ(tag, classOfTag(tag), hashcode) {}

ConstTyp* ConstTyp::constValue(int32_t t) const {
    if (t == tag) return const_cast<ConstTyp*>(this);
    // The value is read through the virtual accessors, so a string constant asked for a numeric
    // tag ends in the CompilerError they throw.
    switch (t) {
        case BYTE:
        case CHAR:
        case SHORT:
        case INT:
        case BOOLEAN:
        case ARRAY_BOOLEAN: return IntConst::make(t, intValue());
        case LONG: return LongConst::make(t, longValue());
        case FLOAT: return FloatConst::make(t, floatValue());
        case DOUBLE: return DoubleConst::make(t, doubleValue());
        default: throw CompilerError("bad tag: " + std::to_string(t));
    }
}

std::string ConstTyp::toString() const {
    Proj* p = Proj::cur;
    if (p != nullptr && tag >= 0 && tag < static_cast<int32_t>(p->typOfTag.size()) && p->typOfTag[tag] != nullptr)
        return p->typOfTag[tag]->toString();
    return Typ::toString();
}

// The bucket computed here serves both the search and the insertion, so nothing may grow the table
// between them. compiler::make is qualified because the member make would hide it.
IntConst* IntConst::make(int32_t tag, int32_t v) {
    int32_t b = bucketOf(intHash(tag, v));
    if (auto* c = intern<IntConst>(tag, b, Forwardable::PoolKind::Integer, [&](IntConst* k) { return k->value == v; })) return c;
    return link(compiler::make<IntConst>(tag, v, b));
}

std::u16string IntConst::stringRepr() const {
    if (tag == CHAR) return std::u16string(1, static_cast<char16_t>(value));
    if (tag == BOOLEAN) return value == 0 ? u"false" : u"true";
    return ascii16(std::to_string(value));
}

bool IntConst::assignable(const Typ* that) const {
    // For a source tag up to INT the value can decide instead of the type: 127 is assignable to
    // BYTE, 128 is not. Other targets and tags go by subtype.
    if (tag <= INT) {
        switch (that->tag) {
            case BYTE: return value >= -128 && value <= 127;
            case SHORT: return value >= -32768 && value <= 32767;
            case CHAR: return value >= 0 && value <= 65535;
            default: break;
        }
    }
    return subtype(that);
}

LongConst* LongConst::make(int32_t tag, int64_t v) {
    int32_t b = bucketOf(longHash(tag, v));
    if (auto* c = intern<LongConst>(tag, b, Forwardable::PoolKind::Long, [&](LongConst* k) { return k->value == v; })) return c;
    return link(compiler::make<LongConst>(tag, v, b));
}

std::u16string LongConst::stringRepr() const { return ascii16(std::to_string(value)); }

FloatConst* FloatConst::make(int32_t tag, float v) {
    // Matching by bits finds a NaN again, which == would not, and keeps 0.0 and -0.0 as separate
    // constants.
    int32_t k = floatToIntBits(v);
    int32_t b = bucketOf(floatHash(tag, v));
    if (auto* c = intern<FloatConst>(tag, b, Forwardable::PoolKind::Float, [&](FloatConst* f) { return floatToIntBits(f->value) == k; })) return c;
    return link(compiler::make<FloatConst>(tag, v, b));
}

int32_t FloatConst::intValue() const { return javaD2I(value); }
int64_t FloatConst::longValue() const { return javaD2L(value); }
std::u16string FloatConst::stringRepr() const { return ascii16(javaFloatToString(value)); }

DoubleConst* DoubleConst::make(int32_t tag, double v) {
    uint64_t k = static_cast<uint64_t>(doubleToLongBits(v));
    int32_t b = bucketOf(doubleHash(tag, v));
    if (auto* c = intern<DoubleConst>(tag, b, Forwardable::PoolKind::Double, [&](DoubleConst* d) {
            return static_cast<uint64_t>(doubleToLongBits(d->value)) == k;
        }))
        return c;
    return link(compiler::make<DoubleConst>(tag, v, b));
}

int32_t DoubleConst::intValue() const { return javaD2I(value); }
int64_t DoubleConst::longValue() const { return javaD2L(value); }
std::u16string DoubleConst::stringRepr() const { return ascii16(javaDoubleToString(value)); }

StringConst* StringConst::make(int32_t tag, std::u16string value) { return compiler::make<StringConst>(tag, std::move(value)); }

int32_t StringConst::intValue() const { throw CompilerError("intValue of a string constant"); }
int64_t StringConst::longValue() const { throw CompilerError("longValue of a string constant"); }
float StringConst::floatValue() const { throw CompilerError("floatValue of a string constant"); }
double StringConst::doubleValue() const { throw CompilerError("doubleValue of a string constant"); }

bool StringConst::assignable(const Typ* that) const {
    return subtype(that) || dynamic_cast<const StringConst*>(that) != nullptr;
}

// Java's String.hashCode, with unsigned arithmetic that wraps: ab gives 97 * 31 + 98 = 3105. The
// tag plays no part, in line with equals.
int32_t StringConst::hashCode() const {
    uint32_t h = 0;
    for (char16_t c : value) h = h * 31u + c;
    return static_cast<int32_t>(h);
}

bool StringConst::equals(const Object* other) const {
    auto* s = dynamic_cast<const StringConst*>(other);
    return s != nullptr && s->value == value;
}

// Equal pairs hold the same Name pointers and so the same indexes, which keeps this consistent
// with equals.
int32_t NameAndType::hashCode() const {
    return static_cast<int32_t>(static_cast<uint32_t>(name->index) * 41u + static_cast<uint32_t>(sig->index));
}

bool NameAndType::equals(const Object* other) const {
    auto* n = dynamic_cast<const NameAndType*>(other);
    return n != nullptr && n->name == name && n->sig == sig;
}

}  // namespace compiler
