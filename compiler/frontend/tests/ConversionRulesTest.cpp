// Case labels through the compiler tool: a label is a constant expression
// read where the switch chooses its group, so the constant locals it names
// must be definitely assigned there. Tables of programs it must refuse
// (message numbers and lines), accept, or run.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Accept = rules::SourceAccept;
using Runs = rules::SourceRuns;

class ConversionRulesTest : public rules::RuleTableTest {};

// A constant local declared in one of a switch's own groups is in scope for
// the later labels, but no group has run when the switch reads its labels:
// each such read is of a variable not yet assigned. A nested switch reads
// its labels where it stands, after whatever its group has assigned.
TEST_F(ConversionRulesTest, LabelsReadConstantLocalsBeforeAnyGroupRuns) {
    const Reject rejects[] = {
        {"a later label names a constant declared in an earlier group, alone and inside expressions",
         "class A {\n"
         " String m(int x) { switch (x) { case 1: final int k = 2; return \"one\"; case k: return \"k\"; } return \"-\"; }\n"
         " String n(int x) { switch (x) { case 1: final int k = 2, j = 3; case (k + 1) * 2: case 0 + j: return \"a\"; }"
         " return \"-\"; }\n"
         " String c(char x) { switch (x) { case 'a': final char c = 'c'; final short b = 101; break; case c: case b:"
         " case (char) (c + 1): } return \"-\"; }\n"
         "}",
         "553 variable k might not have been initialized @2\n553 variable k might not have been initialized @3\n"
         "553 variable j might not have been initialized @3\n553 variable c might not have been initialized @4\n"
         "553 variable b might not have been initialized @4\n553 variable c might not have been initialized @4\n"},
        {"nested switches: a constant of the inner switch's own group, and one of an outer group not run on the way",
         "class A {\n"
         " String m(int x) {\n"
         "  switch (x) {\n"
         "   case 1: final int k = 2; break;\n"
         "   case 2: switch (x) { case 3: final int j = 5; case j: return \"j\"; case k: return \"k\"; }\n"
         "  }\n"
         "  return \"-\";\n"
         " }\n"
         "}",
         "553 variable j might not have been initialized @5\n553 variable k might not have been initialized @5\n"},
    };
    for (const Reject& c : rejects) check(c);
    check(Accept{"constants assigned before the switch, or in the group of a nested switch, serve as labels",
                 "class A {\n"
                 " String m(int x) {\n"
                 "  final int before = 7;\n"
                 "  switch (x) {\n"
                 "   case before: final int k = 2; switch (x) { case k: return \"k\"; } break;\n"
                 "   case 8: final int j = 1; switch (x - 7) { case j: return \"j\"; }\n"
                 "  }\n"
                 "  return \"-\";\n"
                 " }\n"
                 "}"});
    check(Runs{"labels of constants declared on the way to a nested switch choose their groups",
               "class A {\n"
               " static String m(int x) {\n"
               "  final int before = 7;\n"
               "  switch (x) {\n"
               "   case before: final int k = 7; switch (x) { case k: return \"k\"; } break;\n"
               "   case 8: final int j = 1; switch (x - 7) { case j: return \"j\"; } break;\n"
               "  }\n"
               "  return \"-\";\n"
               " }\n"
               " public static void main(String[] a) { System.out.println(m(7) + m(8) + m(9)); }\n"
               "}",
               "kj-\n"});
}

}  // namespace
}  // namespace compiler::test
