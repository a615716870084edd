/*
 * Pins down the diagnostic table from three sides: its numbering as a whole, the exact wording of
 * selected entries, and the filling of placeholders with arguments. Numbers, texts and named
 * entries are checked against each other, so adding, renumbering or rewording an entry can require
 * a change here.
 */
#include "compiler/util/CompilerErrors.h"

#include <gtest/gtest.h>

#include <set>

namespace compiler {
namespace {

TEST(CompilerErrorsTest, TheTableHasAllEntriesInAscendingUniqueNumberOrder) {
    auto all = CompilerErrors::all();
    // Stops the test on a wrong size, so the calls to front and back below cannot meet an empty
    // table.
    ASSERT_EQ(all.size(), 233u);
    // Strictly less between neighbours proves both the order and the absence of duplicates.
    for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1]->getNumber(), all[i]->getNumber());
    EXPECT_EQ(all.front()->getNumber(), 100);
    EXPECT_EQ(all.back()->getNumber(), 2446);
    for (const ErrorInfo* e : all) EXPECT_EQ(e->getHelpContext(), "");
    // 2406-2413 and 2415-2421 are not used.
    for (int n : {2406, 2413, 2415, 2421, 99, 2447}) EXPECT_EQ(CompilerErrors::find(n), nullptr) << n;
}

// The comparison is exact, so quote style, double spaces, and leading blanks or newlines are all
// part of the expected text.
TEST(CompilerErrorsTest, LookupByNumberGivesTheExactTexts) {
    struct Case {
        int number;
        const ErrorInfo* entry;
        const char* text;
    } cases[] = {
        {100, &CompilerErrors::illegalCharacter, "illegal character"},
        {219, &CompilerErrors::privateProtectedWarning,
         "obsolete syntax: `private protected' no longer supported, assuming `protected' instead"},
        {316, &CompilerErrors::hidingInheritance,
         "%1 is inherited from %2 and hides a %3 of the same name%4. An explicit `this' qualifier must be used to "
         "select the desired instance"},
        {318, &CompilerErrors::hidingTypeInheritance,
         "type %1 is inherited from %2 and hides a type of the same name%3.  An explicit qualifier prefix must be "
         "used to name this type"},
        {366, &CompilerErrors::cyclicConstructors, "cyclic `this' constructor calls involving %1"},
        {370, &CompilerErrors::useDeprecationWarning,
         "Deprecated APIs are used. Please recompile with the \"deprecation\" option for details"},
        {455, &CompilerErrors::cannotBeOverridden, "%3 %4%5 cannot be overridden by %1%2"},
        {2000, &CompilerErrors::inLocation, " in %1"},
        {2008, &CompilerErrors::orString, " or "},
        {2400, &CompilerErrors::msgCompiling, "  compiling %1"},
        {2425, &CompilerErrors::msgSpaces, "    "},
        {2441, &CompilerErrors::msgCompilerInternalError, "\n\nCompiler internal error."},
        {2446, &CompilerErrors::msgOutputDirectoryIsNotWriteable, "Output Directory %1 is not writeable."},
    };
    for (const Case& c : cases) {
        const ErrorInfo* found = CompilerErrors::find(c.number);
        // Compares addresses: the lookup must return the named entry itself, not an equal copy. A
        // failure ends the test here, before a null result could be dereferenced.
        ASSERT_EQ(found, c.entry) << c.number;
        EXPECT_EQ(found->getNumber(), c.number);
        EXPECT_EQ(found->getMessage(), c.text) << c.number;
    }
}

TEST(CompilerErrorsTest, SubstituteFillsInOrderAndReadsAbsentObjectsAsNull) {
    // The time is passed as text here and as an integer in the next check; both are written the
    // same way.
    EXPECT_EQ(CompilerErrors::substitute(CompilerErrors::msgTotal, "12"), "[total 12ms]");
    EXPECT_EQ(CompilerErrors::substitute(CompilerErrors::msgParsing, "A.java", 7), "[parsing A.java 7ms]");
    // Arguments fill the placeholders by position, and a bare nullptr in third place reads as
    // "null" instead of ending the text early.
    EXPECT_EQ(CompilerErrors::substitute(CompilerErrors::reasonImportChange, "p", "C", nullptr),
              "p.C referenced by class null has changed");
    // The typed null pointer covers an absent object held in a variable, as distinct from the
    // literal nullptr above.
    const Object* absent = nullptr;
    EXPECT_EQ(CompilerErrors::substitute(CompilerErrors::msgWriting, absent), "[writing null]");
    // An entry used as an argument gives its text.
    EXPECT_EQ(CompilerErrors::substitute(CompilerErrors::ofString, CompilerErrors::methodString,
                                         CompilerErrors::classString),
              "method of class");
}

}  // namespace
}  // namespace compiler
