// The breakpoint list's row texts (the rules of the list, on breakpoints of
// no debug process).
#include <gtest/gtest.h>

#include "ide/debugger/windows/BreakpointList.h"
#include "ide/util/PathForm.h"

using namespace ide::debugger;

namespace {

// Builds each breakpoint with a null process and sets its state fields by hand, so the expected
// texts depend only on those fields and on NodeText's second argument, which says whether a debug
// process is active.
TEST(BreakpointRows, TextsOfSourceAndExceptionBreakpoints) {
    TBreakpointLocation at;
    at.source = {"\\p\\A.java", 12};
    at.loadLine = 10;
    MyBreakpoint named(at, nullptr, false, true);
    named.name = "first";
    named.group = "g";
    named.verified = true;
    const std::string path = ide::ToNativePath("\\p\\A.java");
    EXPECT_EQ(TFormBreakpoints::NodeText(named, true), "\"first\" " + path + " 12 [10]");
    // Without an active process, or not yet verified, it says so; disabled wins.
    EXPECT_EQ(TFormBreakpoints::NodeText(named, false), "\"first\" " + path + " 12 [10] (Unverified)");
    named.enabled = false;
    EXPECT_EQ(TFormBreakpoints::NodeText(named, true), "\"first\" " + path + " 12 [10] (Disabled)");
    at.loadLine = 12;
    MyBreakpoint plain(at, nullptr, false, true);
    plain.verified = true;
    // Verified and enabled stay true, so only this flag can bring the "(Invalid)" suffix.
    plain.valid = false;
    EXPECT_EQ(TFormBreakpoints::NodeText(plain, true), path + " 12 (Invalid)");

    TBreakpointLocation ex;
    ex.kind = kBpException;
    ex.throwKind = kThrowUnhandled;
    // The third argument, true here and false for `handled`, accounts for the ", Persistent"
    // ending.
    MyBreakpoint builtIn(ex, nullptr, true, true);
    builtIn.verified = true;
    EXPECT_EQ(TFormBreakpoints::NodeText(builtIn, true), "Exception: unhandled throw  of all exceptions, Persistent");
    ex.throwKind = kThrowHandled;
    // With class handling the row names className instead of "all exceptions".
    ex.handling = kHandleClass;
    ex.className = "java.io.IOException";
    MyBreakpoint handled(ex, nullptr, false, true);
    handled.verified = true;
    EXPECT_EQ(TFormBreakpoints::NodeText(handled, true), "Exception: handled throw  of java.io.IOException");
}

}  // namespace
