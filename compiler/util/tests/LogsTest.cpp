// SilentLog and ExceptionLog.
#include <gtest/gtest.h>

#include <sstream>

#include "MessageTestSupport.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/ExceptionLog.h"
#include "compiler/util/Position.h"
#include "compiler/util/Report.h"
#include "compiler/util/SilentLog.h"

namespace compiler {
namespace {

using testing::TextSource;

// Reports are counted even though nothing is shown, and a null source is accepted. print and
// println leave both counts alone.
TEST(SilentLogTest, CountsAndPrintsNothing) {
    SilentLog log;
    log.print("x");
    log.println("y");
    log.printError(nullptr, 0, CompilerErrors::illegalCharacter);
    log.printError(nullptr, 0, CompilerErrors::illegalCharacter);
    log.printWarning(nullptr, 0, CompilerErrors::emptySourceWarning);
    EXPECT_EQ(log.nerrors(), 2);
    EXPECT_EQ(log.nwarnings(), 1);
}

TEST(ExceptionLogTest, AnErrorInTheExpressionNamesItsColumn) {
    TextSource expr("<expr>", "a + ;");
    try {
        ExceptionLog().printError(&expr, Position::pos(1, 7), CompilerErrors::illegalStartOfExpr);
        // Reached only if printError returns, which it must not do for an error.
        FAIL();
    } catch (const ProgramError& e) {
        // Only the column of pos(1, 7) appears in the text, not the line.
        EXPECT_EQ(e.getMessage(), "error in expression (column = 7): illegal start of expression");
    }
}

TEST(ExceptionLogTest, AnErrorInTheScopeSourceGivesTheConsoleForm) {
    TextSource scope("Scope.java", "class Scope {}\n");
    // Here the line, 4, is given and the column, 2, is left out.
    EXPECT_EQ(ExceptionLog::composeError(&scope, Position::pos(4, 2), CompilerErrors::illegalCharacter),
              "cannot evaluate expression: error in source /src/Scope.java:4: error #100: illegal character");
    // With no source, the path and line drop out and the rest of the message keeps its form.
    EXPECT_EQ(ExceptionLog::composeError(nullptr, 0, CompilerErrors::cannotEvaluate),
              "cannot evaluate expression: error in source error #801: expression cannot be evaluated");
}

TEST(ExceptionLogTest, ThroughReportTheFirstErrorThrowsAndWarningsAreDropped) {
    std::ostringstream out;
    ExceptionLog log(out);
    TextSource expr("<expr>", "x");
    Report::init(&log);
    Report::useSource(&expr);
    Report::warning(Position::pos(1, 1), CompilerErrors::hasDeprecatedWarning);
    // The exception has to pass through Report to the caller. It replaces the count, so nerrors
    // stays 0 below.
    EXPECT_THROW(Report::error(Position::pos(1, 3), CompilerErrors::notFound, "x", ""), ProgramError);
    EXPECT_EQ(log.nerrors(), 0);
    EXPECT_EQ(log.nwarnings(), 0);
    log.print("a");
    log.println("b");
    // Plain text still goes to the stream given to the constructor; the dropped warning left
    // nothing in it.
    EXPECT_EQ(out.str(), "ab\n");
    // Report is shared by all tests and log is local, so it is detached before it goes out of
    // scope.
    Report::init(nullptr);
}

}  // namespace
}  // namespace compiler
