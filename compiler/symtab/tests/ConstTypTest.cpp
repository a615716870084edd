/*
 * Checks the constant types: how they are shared, hashed, printed, converted and tested for
 * assignment. Numeric constants come from a table held by the current Proj, so equal ones are the
 * same object and the tests compare pointers. String constants are made anew on each call and have
 * to be compared with equals.
 */
#include "compiler/symtab/ConstTyp.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "SymtabFixture.h"
#include "compiler/util/Errors.h"

namespace compiler {
namespace {

using ConstTypTest = SymtabTest;

// Sharing depends on the tag as well as the value, so a BYTE 5 and an INT 5 are two constants.
// Floating values are told apart by their bits, which separates 0.0 from -0.0 although == calls
// them equal.
TEST_F(ConstTypTest, NumericConstantsAreInterned) {
    EXPECT_EQ(IntConst::make(INT, 5), IntConst::make(INT, 5));
    EXPECT_NE(IntConst::make(BYTE, 5), IntConst::make(INT, 5));
    EXPECT_EQ(LongConst::make(LONG, -7), LongConst::make(LONG, -7));
    EXPECT_NE(FloatConst::make(FLOAT, 0.0f), FloatConst::make(FLOAT, -0.0f));
    EXPECT_NE(DoubleConst::make(DOUBLE, 0.0), DoubleConst::make(DOUBLE, -0.0));
    // NaN is the exception to the comparison by bits: every NaN tried here, whatever its payload,
    // gives one shared constant. The memcpy sets the exact bit pattern without converting a
    // number.
    uint32_t otherNanBits = 0x7fc00001u;
    float otherNan;
    std::memcpy(&otherNan, &otherNanBits, sizeof otherNan);
    EXPECT_EQ(FloatConst::make(FLOAT, std::numeric_limits<float>::quiet_NaN()), FloatConst::make(FLOAT, otherNan));
    EXPECT_EQ(DoubleConst::make(DOUBLE, std::nan("1")), DoubleConst::make(DOUBLE, std::nan("2")));
    EXPECT_NE(StringConst::make(CLASS, u"s"), StringConst::make(CLASS, u"s"));
}

// The mask 1023 keeps the bucket within 0 to 1023 for negative sums too: for INT -1 the sum is
// -36, and -36 & 1023 is 988. For a double the high word is multiplied by 41 twice, hence 1681.
// Strings are not shared and keep 0.
TEST_F(ConstTypTest, BucketsFollowTheHashFormula) {
    EXPECT_EQ(IntConst::make(INT, 5)->hashcode, 211);     // (5*41 + 0 + 6) & 1023
    EXPECT_EQ(IntConst::make(INT, -1)->hashcode, 988);    // (-41 - 1 + 6) & 1023
    EXPECT_EQ(IntConst::make(BYTE, 200)->hashcode, 10);   // (8200 + 0 + 2) & 1023
    EXPECT_EQ(LongConst::make(LONG, 1)->hashcode, 48);    // 41 + 0 + 7
    EXPECT_EQ(FloatConst::make(FLOAT, 1.0f)->hashcode, (0x3f800000u * 41u + 8u) & 1023u);
    uint64_t one = 0x3ff0000000000000ULL;
    EXPECT_EQ(DoubleConst::make(DOUBLE, 1.0)->hashcode,
              static_cast<int32_t>((static_cast<uint32_t>(one >> 32) * 1681u + 9u) & 1023u));
    EXPECT_EQ(StringConst::make(CLASS, u"x")->hashcode, 0);
}

TEST_F(ConstTypTest, ManyConstantsGrowTheTableAndStayInterned) {
    Proj* p = Proj::cur;
    // The count is taken first because the fixture may already have made constants.
    size_t before = p->constCount;
    std::vector<ConstTyp*> made;
    for (int32_t i = 0; i < 4000; i++) {
        made.push_back(IntConst::make(INT, i * 7919));
        // The shift leaves the low 32 bits zero, so these constants differ only in the high word.
        made.push_back(LongConst::make(LONG, int64_t{i} << 33));
        made.push_back(DoubleConst::make(DOUBLE, i / 3.0));
        made.push_back(FloatConst::make(FLOAT, static_cast<float>(i) + 0.5f));
    }
    ASSERT_GT(p->consttyps.size(), static_cast<size_t>(ConstTyp::CONST_HASH_SIZE));
    EXPECT_EQ(p->constCount, before + made.size());
    // Each round above added four constants, so those of round i start at index 4 * i. Asking
    // again after the table has grown must return the same objects.
    for (int32_t i = 0; i < 4000; i++) {
        ASSERT_EQ(IntConst::make(INT, i * 7919), made[4 * i]);
        ASSERT_EQ(LongConst::make(LONG, int64_t{i} << 33), made[4 * i + 1]);
        ASSERT_EQ(DoubleConst::make(DOUBLE, i / 3.0), made[4 * i + 2]);
        ASSERT_EQ(FloatConst::make(FLOAT, static_cast<float>(i) + 0.5f), made[4 * i + 3]);
    }
    // Every constant sits in the bucket its hashcode names.
    size_t chained = 0;
    for (size_t b = 0; b < p->consttyps.size(); b++) {
        for (ConstTyp* c = p->consttyps[b]; c != nullptr; c = c->next) {
            ASSERT_EQ(static_cast<size_t>(c->hashcode), b);
            chained++;
        }
    }
    // The chains together hold exactly as many constants as were counted, so growing the table
    // neither lost nor repeated one.
    EXPECT_EQ(chained, p->constCount);
}

TEST_F(ConstTypTest, TextForms) {
    EXPECT_EQ(IntConst::make(CHAR, 65)->stringRepr(), u"A");
    EXPECT_EQ(IntConst::make(BOOLEAN, 2)->stringRepr(), u"true");
    EXPECT_EQ(IntConst::make(BOOLEAN, 0)->stringRepr(), u"false");
    EXPECT_EQ(IntConst::make(INT, -12)->stringRepr(), u"-12");
    EXPECT_EQ(LongConst::make(LONG, 9223372036854775807LL)->stringRepr(), u"9223372036854775807");
    EXPECT_EQ(IntConst::make(INT, 3)->toString(), "int");
    EXPECT_EQ(StringConst::make(CLASS, u"x")->toString(), "java.lang.String");
    struct F { float v; const char* text; };
    // Plain notation runs from 0.001 up to but not including 10^7: 0.001 stays as it is, while
    // 1.0e-4 and 1.0e7 get an exponent. The literal 1.5e-45 rounds to the smallest positive float,
    // which prints as 1.4E-45.
    for (F c : {F{1.0f, "1.0"}, {0.1f, "0.1"}, {100.0f, "100.0"}, {1.0e7f, "1.0E7"}, {1.0e-4f, "1.0E-4"},
                {0.001f, "0.001"}, {-0.0f, "-0.0"}, {3.4028235e38f, "3.4028235E38"}, {1.5e-45f, "1.4E-45"},
                {std::numeric_limits<float>::infinity(), "Infinity"}, {std::nanf(""), "NaN"},
                // Whole numbers above 2^24 as the JVM prints them: the integer less the
                // digits below the precision, not the shortest form that reads back.
                {2147483648.0f, "2.14748365E9"}, {16777216.0f, "1.6777216E7"}, {1.0e10f, "1.0E10"},
                {9.223372e18f, "9.223372E18"}, {-8589934592.0f, "-8.5899346E9"},
                // Digits as the JVM generates them, where they are not the nearest shortest ones.
                {4.685348479199729e25f, "4.6853484E25"}, {1.0e-40f, "1.0E-40"}}) {
        EXPECT_EQ(javaFloatToString(c.v), c.text);
    }
    struct D { double v; const char* text; };
    // The same limits apply to doubles, so 1234567.0 stays plain and 123456789.0 gets an exponent.
    // The literals 4.9e-324 and 5e-324 denote the same double and so share one text.
    for (D c : {D{1.0, "1.0"}, {0.1, "0.1"}, {123456789.0, "1.23456789E8"}, {1234567.0, "1234567.0"},
                {-1e-5, "-1.0E-5"}, {1e20, "1.0E20"}, {4.9e-324, "4.9E-324"}, {-std::numeric_limits<double>::infinity(), "-Infinity"},
                {1152921504606846976.0, "1.15292150460684698E18"}, {9007199254740992.0, "9.007199254740992E15"},
                {9223372036854775808.0, "9.223372036854776E18"}, {1e23, "9.999999999999999E22"},
                {2e-3, "0.002"}, {5e-324, "4.9E-324"}, {1.7976931348623157e308, "1.7976931348623157E308"}}) {
        EXPECT_EQ(javaDoubleToString(c.v), c.text);
    }
    EXPECT_EQ(DoubleConst::make(DOUBLE, 2.5)->stringRepr(), u"2.5");
}

TEST_F(ConstTypTest, Assignability) {
    struct Case { int32_t tag, value; Typ* target; bool ok; };
    // An int constant may narrow when its value fits the target: 200 fits short and char but not
    // byte, which ends at 127, and -1 fits byte and short but not char, which starts at 0. Boolean
    // accepts no number.
    Case cases[] = {
        {INT, 200, proj->shortTyp, true}, {INT, 200, proj->charTyp, true}, {INT, 200, proj->byteTyp, false},
        {INT, -1, proj->byteTyp, true},   {INT, -1, proj->shortTyp, true}, {INT, -1, proj->charTyp, false},
        {INT, 65535, proj->charTyp, true}, {INT, 65536, proj->charTyp, false}, {INT, 32768, proj->shortTyp, false},
        {INT, 1, proj->longTyp, true},     {CHAR, 65, proj->byteTyp, true}, {INT, 1, proj->booleanTyp, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntConst::make(c.tag, c.value)->assignable(c.target), c.ok) << c.value << " to " << c.target->toString();
    }
    // Narrowing by value does not extend to long constants: 1 would fit an int and is still
    // refused.
    EXPECT_FALSE(LongConst::make(LONG, 1)->assignable(proj->intTyp));
    StringConst* s = StringConst::make(CLASS, u"x");
    EXPECT_TRUE(s->assignable(string->typ));
    EXPECT_TRUE(s->assignable(object->typ));
    EXPECT_TRUE(s->assignable(StringConst::make(CLASS, u"y")));
    EXPECT_FALSE(s->assignable(proj->intTyp));
    EXPECT_TRUE(s->equals(StringConst::make(CLASS, u"x")));
    EXPECT_EQ(s->hashCode(), 120);
}

TEST_F(ConstTypTest, Conversions) {
    // This is 2^32 + 1, and conversion to int keeps the low 32 bits, which leaves 1.
    ConstTyp* big = LongConst::make(LONG, 4294967297LL);
    ConstTyp* one = big->constValue(INT);
    EXPECT_EQ(one, IntConst::make(INT, 1));
    EXPECT_EQ(big->constValue(LONG), big);
    try {
        big->constValue(VOID);
        FAIL();
    } catch (const CompilerError& e) {
        EXPECT_STREQ(e.what(), "bad tag: 12");
    }
    // Values out of range stop at the nearest limit of the target, NaN becomes 0, and fractions
    // are cut toward zero, so -2.7 gives -2.
    EXPECT_EQ(DoubleConst::make(DOUBLE, 1e20)->intValue(), 2147483647);
    EXPECT_EQ(DoubleConst::make(DOUBLE, -1e20)->longValue(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(DoubleConst::make(DOUBLE, std::nan(""))->intValue(), 0);
    EXPECT_EQ(FloatConst::make(FLOAT, -2.7f)->intValue(), -2);
    EXPECT_EQ(IntConst::make(INT, 300)->constValue(BYTE), IntConst::make(BYTE, 300));  // re-tags, no narrowing
    EXPECT_EQ(IntConst::make(INT, -1)->longValue(), -1);
    EXPECT_EQ(DoubleConst::make(DOUBLE, 0.1)->floatValue(), 0.1f);
    EXPECT_EQ(IntConst::make(INT, 7)->constValue(DOUBLE), DoubleConst::make(DOUBLE, 7.0));
    EXPECT_THROW(StringConst::make(CLASS, u"1")->intValue(), CompilerError);
    EXPECT_EQ(IntConst::make(INT, 1)->obj, proj->intTyp->obj);
    EXPECT_TRUE(IntConst::make(INT, 1)->isConstant());
}

TEST_F(ConstTypTest, NameAndTypePairsCompareByValue) {
    NameAndType x(n("m"), n("()V"));
    NameAndType y(n("m"), n("()V"));
    NameAndType z(n("m"), n("()I"));
    EXPECT_TRUE(x.equals(&y));
    EXPECT_FALSE(x.equals(&z));
    EXPECT_EQ(x.hashCode(), y.hashCode());
    // Equal names share one index, so pairs built separately from the same texts get the same
    // hash.
    EXPECT_EQ(x.hashCode(), n("m")->index * 41 + n("()V")->index);
}

}  // namespace
}  // namespace compiler
