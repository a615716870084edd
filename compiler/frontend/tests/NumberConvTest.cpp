// Floating literals convert as the JVM's Float.parseFloat / Double.parseDouble
// do. The expected bit patterns were produced by OpenJDK 17 (a small Java
// program printing floatToRawIntBits / doubleToRawLongBits of each text); a
// zero or infinite result is the scanner's underflow or overflow error.
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "compiler/frontend/NumberConv.h"
#include "compiler/frontend/Scanner.h"

namespace compiler::test {
namespace {

struct Oracle {
    bool isFloat;
    const char* text;
    long long bits;
};

const Oracle oracle[] = {
    {true, "1.17549435E-38", 8388608LL},
    {true, "1.4E-45", 1LL},
    {true, "7.0E-46", 0LL},
    {true, "7.1E-46", 1LL},
    {true, "3.4028235E38", 2139095039LL},
    {true, "3.4028236E38", 2139095040LL},
    {true, "3.4028235677973366E38", 2139095039LL},
    {true, "1.00000017881393432617187499", 1065353217LL},
    {true, "1.000000178813934326171875", 1065353218LL},
    {true, "1.0000001788139343261718751", 1065353218LL},
    {true, "0.1", 1036831949LL},
    {true, "16777217", 1266679808LL},
    {true, "33554435", 1275068417LL},
    {true, "8.589973e9", 1342177318LL},
    {true, "1e-46", 0LL},
    {true, "2.5e-45", 2LL},
    {true, "1.1754942E-38", 8388607LL},
    {true, "0.000000000000000000000000000000000000000000001", 1LL},
    {true, "9.999999e-39", 7136238LL},
    {true, "1e38", 2123789977LL},
    {true, "123456.789", 1206984805LL},
    {false, "2.2250738585072011e-308", 4503599627370495LL},
    {false, "2.2250738585072012e-308", 4503599627370496LL},
    {false, "4.9e-324", 1LL},
    {false, "2.4703282292062327e-324", 0LL},
    {false, "2.4703282292062328e-324", 1LL},
    {false, "1.7976931348623157e308", 9218868437227405311LL},
    {false, "1.7976931348623158e308", 9218868437227405311LL},
    {false, "1.7976931348623159e308", 9218868437227405312LL},
    {false, "9007199254740993", 4845873199050653696LL},
    {false, "0.1", 4591870180066957722LL},
    {false, "123456789012345678901234567890", 5042042089369253694LL},
    {false, "1e23", 4950912855330343670LL},
    {false, "8.41e21", 4934958393344299186LL},
    {false, "5e-324", 1LL},
    {false, "1.00000000000000011102230246251565404236316680908203125", 4607182418800017408LL},
    {false, "1.00000000000000011102230246251565404236316680908203126", 4607182418800017409LL},
    {false, "3.141592653589793238462643383279", 4614256656552045848LL},
    {false, "2.2250738585072014e-308", 4503599627370496LL},
    {false, "1e-400", 0LL},
    {false, "1e309", 9218868437227405312LL},
    {false, "0.30000000000000004", 4599075939470750516LL},
    {false, "4.35679e-10", 4466990888571413152LL},
    {false, "9.5", 4621537642612260864LL},
    {false, "1e0", 4607182418800017408LL},
};

TEST(NumberConv, AgreesWithTheJvm) {
    for (const Oracle& o : oracle) {
        SCOPED_TRACE(o.text);
        NumberConv::Result r = o.isFloat ? NumberConv::parseFloat(o.text) : NumberConv::parseDouble(o.text);
        if (o.isFloat) {
            float f = static_cast<float>(r.value);
            int32_t bits;
            std::memcpy(&bits, &f, 4);
            EXPECT_EQ(bits, static_cast<int32_t>(o.bits));
            bool zero = o.bits == 0, inf = o.bits == 0x7f800000;
            EXPECT_EQ(r.status, zero ? NumberConv::Underflow : inf ? NumberConv::Overflow : NumberConv::Ok);
        } else {
            int64_t bits;
            std::memcpy(&bits, &r.value, 8);
            EXPECT_EQ(bits, static_cast<int64_t>(o.bits));
            bool zero = o.bits == 0, inf = o.bits == 0x7ff0000000000000LL;
            EXPECT_EQ(r.status, zero ? NumberConv::Underflow : inf ? NumberConv::Overflow : NumberConv::Ok);
        }
    }
}

TEST(NumberConv, ShapesTheScannerRejects) {
    for (const char* bad : {"1e", "1e+", "e5", ".", "1.5e-", ""})
        EXPECT_EQ(NumberConv::parseDouble(bad).status, NumberConv::Malformed) << bad;
    EXPECT_EQ(NumberConv::parseDouble("0e-999").status, NumberConv::Ok);
    EXPECT_EQ(NumberConv::parseFloat("0.000").status, NumberConv::Ok);
}

TEST(NumberConv, ScannerKeepsTheSuffixOutOfTheValue) {
    FrontendFixture fx;
    Scanner s(bytesOf("1.5f 2.5d 3e2 7D 1F"), "");
    EXPECT_EQ(s.sym, Symbols::FloatLit);
    EXPECT_EQ(s.floatVal, 1.5);
    s.nextsym();
    EXPECT_EQ(s.sym, Symbols::DoubleLit);
    EXPECT_EQ(s.floatVal, 2.5);
    s.nextsym();
    EXPECT_EQ(s.floatVal, 300.0);
    s.nextsym();
    EXPECT_EQ(s.sym, Symbols::DoubleLit);
    s.nextsym();
    EXPECT_EQ(s.sym, Symbols::FloatLit);
    EXPECT_EQ(fx.log.summary(), "");
}

}  // namespace
}  // namespace compiler::test
