// Conversions of reference types through the compiler tool: which casts,
// instanceof tests and == comparisons between classes, interfaces and arrays
// are legal, and which interfaces a class may implement together. Tables of
// programs it must refuse (message numbers and lines), accept, or run.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Accept = rules::SourceAccept;
using Runs = rules::SourceRuns;

class ReferenceConversionRulesTest : public rules::RuleTableTest {};

// Two interfaces with methods of one signature and different results can
// have no common subtype: a cast, instanceof or == between them is refused,
// and so is a class or interface that inherits both. The methods count at
// whatever depth either interface inherits them.
#define DEEP_INTERFACES                                                                   \
    "interface I4 { long m(); }\ninterface I3 extends I4 { }\ninterface I2 extends I3 { }\n" \
    "interface J { int m(); }\ninterface J2 extends J { }\n"

TEST_F(ReferenceConversionRulesTest, InterfacesWithClashingMethodsDoNotConvert) {
    const Reject rejects[] = {
        {"casts, instanceof and == either way, through two and three levels",
         DEEP_INTERFACES
         "class A { void m(J j, J2 j2, I2 i, I3 i3, J2[] ja) {\n Object o = (I2) j;\n o = (J) i;\n"
             " o = (I2) j2;\n o = (J2) i3;\n boolean b = j2 == i;\n b = j2 instanceof I2;\n o = (I2[]) ja; } }",
         "364 cannot cast J to I2 @7\n364 cannot cast I2 to J @8\n364 cannot cast J2 to I2 @9\n"
         "364 cannot cast I3 to J2 @10\n365 cannot compare J2 with I2 @11\n365 cannot compare J2 with I2 @12\n"
         "364 cannot cast J2[] to I2[] @13\n"},
        {"a class and an interface that inherit both, in either order",
         DEEP_INTERFACES
         "abstract class X implements I2, J { }\ninterface Y extends J2, I2 { }\n",
         "487 method m() inherited from interface J is incompatible with the method of the same signature "
         "inherited from interface I2; they must have the same return type @6\n"
         "487 method m() inherited from interface I2 is incompatible with the method of the same signature "
         "inherited from interface J2; they must have the same return type @7\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Accept{"a non-final class converts to either interface, and the same result type is no clash",
                 DEEP_INTERFACES
                 "interface K { long m(); }\nclass C { public int m() { return 1; } }\n"
                     "class A { void m(C c, I2 i, J j, K k) {\n Object o = (I2) c;\n o = (C) i;\n o = (J) c;\n"
                     " o = (K) i;\n o = (I2) k; } }"});
}

#undef DEEP_INTERFACES

// An anonymous class is final: no subclass of it can implement an interface
// it lacks, so a cast, instanceof or == between it and such an interface is
// refused, while one it implements, its superclass and Object still convert.
TEST_F(ReferenceConversionRulesTest, AnonymousClassesConvertAsFinalClasses) {
    check(Reject{"casts, instanceof and == with interfaces the anonymous class lacks",
                 "interface I { void run(); }\nclass C { }\n"
                 "class A { void m(I i) {\n"
                 " Object o = (Runnable) new Object() { };\n"
                 " boolean b = new C() { } instanceof I;\n"
                 " b = new C() { } == i;\n"
                 " o = (I) new Runnable() { public void run() { } };\n"
                 "} }",
                 "364 cannot cast A.m.1 to java.lang.Runnable @4\n365 cannot compare A.m.2 with I @5\n"
                 "365 cannot compare A.m.3 with I @6\n364 cannot cast A.m.4 to I @7\n"});
    check(Accept{"its own interface, its superclass, Object, and named classes that are not final",
                 "interface I { void run(); }\nclass C { }\n"
                 "class A { void m(I i) {\n"
                 " I[] a = { new I() { public void run() { } } };\n"
                 " Object o = (Runnable) a[0];\n"
                 " o = (I) new I() { public void run() { } };\n"
                 " boolean b = new C() { } instanceof C && new Object() { } != (Object) i;\n"
                 " o = (C) new C() { };\n"
                 " o = (I) new C();\n"
                 " class L { }\n"
                 " o = (I) new L();\n"
                 "} }"});
}

}  // namespace
}  // namespace compiler::test
