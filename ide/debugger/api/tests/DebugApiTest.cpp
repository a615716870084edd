/*
 * Checks the setting conversions, the source-path rule and the back-end factory through plain
 * calls, with no debuggee started. The expected numbers are stored forms, so a change that breaks
 * them also changes how saved settings are read.
 */
#include <gtest/gtest.h>

#include "ide/debugger/api/DebugBackEnds.h"

namespace ide::debugger {
namespace {

TEST(DebugApiLogOptions, MaskRoundTripForEverySet) {
    // 1024 is 2 to the power of 10, so the loop covers each combination of elements 0 to 9.
    for (uint32_t set = 0; set < 1024; ++set) {
        EXPECT_EQ(MaskToLogOptions(LogOptionsToMask(TLogOptions(set))), set) << set;
    }
    EXPECT_EQ(LogOptionsToMask(LogOption(kLogOutput) | LogOption(kLogErrorOutput)), 0x18000u);
    EXPECT_EQ(LogOptionsToMask(LogOption(kLogProcessStart) | LogOption(kLogProcessExit)), 0xCu);
    // Bits of the mask between 8 and 0x8000 have no element.
    EXPECT_EQ(MaskToLogOptions(0x100 | 0x4000), 0);
}

TEST(DebugApiStoredForms, HandlerTypesAndExceptionEvents) {
    EXPECT_EQ(HandlerTypeToInt(1), 512);
    EXPECT_EQ(HandlerTypeToInt(2), 1024);
    EXPECT_EQ(HandlerTypeToInt(0), 1);
    EXPECT_EQ(IntToHandlerType(HandlerTypeToInt(0)), 0);
    EXPECT_EQ(IntToHandlerType(HandlerTypeToInt(1)), 1);
    EXPECT_EQ(IntToHandlerType(HandlerTypeToInt(2)), 2);
    // With both bits set, the lower one decides.
    EXPECT_EQ(IntToHandlerType(512 | 1024), 1);
    EXPECT_EQ(ExceptionEventsToInt(0xFFFF), 0x1FF);
    // -1 has all bits set, which shows that a negative input is masked to nine bits and not
    // refused.
    EXPECT_EQ(IntToExceptionEvents(-1), 0x1FF);
    EXPECT_EQ(IntToExceptionEvents(ExceptionEventsToInt(0x155)), 0x155);
}

// The rows cover a directory without a trailing backslash, a colon used only when there is no
// backslash, text after ".class" being dropped, and a program that ends in a backslash and so has
// no name.
TEST(DebugApiProgramSourceFile, Table) {
    struct Case {
        const char* program;
        const char* dir;
        const char* expected;
    } cases[] = {
        {"C:\\proj\\out\\Hello.class", "C:\\src\\", "C:\\src\\Hello.java"},
        {"Hello.class", "C:\\src\\", "C:\\src\\Hello.java"},
        {"Hello", "C:\\src", "C:\\srcHello"},
        {"D:Hello.class", "\\w\\", "\\w\\Hello.java"},
        {"a\\b:c\\Page.html", "d\\", "d\\Page.html"},
        {"x\\Hello.class.bak", "d\\", "d\\Hello.java"},
        {"x\\", "d\\", "d\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgramSourceFile(c.program, c.dir), c.expected) << c.program;
}

TEST(DebugApiFactory, UnknownKindsCreateNothing) {
    // These values lie around the valid kinds 1, 2 and 4. Kinds 2 and 4 are left out because their
    // result depends on the build.
    for (uint8_t kind : {0, 3, 5, 255}) {
        EXPECT_EQ(CreateDebugProcApi(kind, nullptr, "Hello.class", "", nullptr, "/tmp/", "", ""), nullptr)
            << int(kind);
    }
}

}  // namespace
}  // namespace ide::debugger
