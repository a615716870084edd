// The text lines of ORB events: every kind formatted from its own fields, the
// format texts taken by type, and the string slots for the event log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DbkTrace.h"
#include "orb/OrbFormat.h"

namespace dbk {
namespace {

// Shared by the tests that install countBox as the box handler. Nothing here resets the count by
// itself, so a test has to zero it before the call it measures.
int gBoxes = 0;
std::string gLastBox;
int countBox(const char* text, const char*, uint32_t) {
    ++gBoxes;
    gLastBox = text;
    return DBK_IDYES;
}

// An event whose text fields are "f5".."f10" and number fields 500..1000.
OrbEvent makeEvent(uint32_t kind) {
    static const char* const names[] = {"f5", "f6", "f7", "f8", "f9", "f10"};
    OrbEvent ev;
    ev.kind = kind;
    ev.pid = 10;
    ev.tid = 20;
    ev.machine = "m";
    for (int n = 5; n <= 10; ++n) {
        // Bit 0 of the mask stands for field 5. For kind 9 bit 1 is set and bit 0 is not, so field
        // 6 becomes "f6" and field 5 becomes 500, which prints as "request: 500, ior: f6".
        if ((orbEvTextFields(kind) >> (n - 5)) & 1) ev.field(n).str = names[n - 5];
        else ev.field(n).num = uint32_t(n * 100);
    }
    return ev;
}

std::string fmt(const OrbEvent& ev) {
    char buf[512];
    // The fill leaves no zero byte in the buffer, so a line the formatter failed to terminate
    // would not pass by luck.
    std::memset(buf, 'x', sizeof buf);
    // The conversion to std::string copies the text before buf goes out of scope.
    return formatOrbEvent(ev, buf, sizeof buf);
}

// The same label can come from different fields: the request id is field 8 in kind 0, field 5 in
// kind 7 and field 7 in kind 11. Kind 16 is left out because it has no text and belongs with the
// unknown kinds.
TEST(OrbFormat, EveryKindPrintsItsOwnFields) {
    const std::string sfx = ", machine: m, process: 10, thread: 20";
    const std::pair<uint32_t, std::string> cases[] = {
        {0, "ClientPrepareRequest: request: 800, operation f7, interface: f5, object: f6"},
        {1, "ClientSendRequest: request: 800, operation f7, interface: f5, object: f6"},
        {2, "ClientSendRequestFailed: request: 800, operation f7, interface: f5, object: f6, exception: f9"},
        {3, "ClientSendRequestSucceeded: request: 800, operation f7, interface: f5, object: f6"},
        {4, "ClientRecieveREply: interface: f5, object: f6, exception: f9"},
        {5, "ClientReceiveReplyFailed: interface: f5, object: f6, exception: f8"},
        {6, "ClientExceptionOccurred: interface: f5, object: f6"},
        {7, "ServerLocate: request: 500"},
        {8, "ServerLocateSucceeded: request: 500"},
        {9, "ServerLocateForwarded: request: 500, ior: f6"},
        {10, "ServerLocateFailed: request: 500"},
        {11, "ServerReceiveRequest: request: 700, operation f8, interface: f5, object: f6"},
        {12, "ServerPrepareReply: request: 700, operation f8, interface: f5, object: f6, reply: 900"},
        {13, "ServerSendReply: request: 700, operation f9, interface: f5, object: f6, reply: 800"},
        {14, "ServerSendReplyFailed: request: 700, operation f9, interface: f5, object: f6, reply: 800, exception: f10"},
        {15, "ServerRequestCompleted: request: 700, operation f8, interface: f5, object: f6"},
        {17, "ServerShutdown: reason: 500"},
        {18, "Bind: interface: f5, object: f6, ior: f7"},
        {19, "BindFailed: interface: f5, object: f6, ior: f7"},
        {20, "BindSucceeded: interface: f5, object: f6, ior: f7"},
        {21, "Rebind: interface: f5, object: f6, ior: f7"},
        {22, "RebindFailed: interface: f5, object: f6, ior: f7"},
        {23, "RebindSucceeded: interface: f5, object: f6, ior: f7"},
        {24, "BindExceptionOccurred: interface: f5, object: f6, ior: f7"},
    };
    for (const auto& [kind, text] : cases) EXPECT_EQ(fmt(makeEvent(kind)), text + sfx) << kind;
}

// The field holding the exception depends on the kind: 9 for a failed request, 10 for a failed
// reply send, 8 for a failed reply receipt. An empty or null text there drops the whole ",
// exception: " part, not just its value.
TEST(OrbFormat, TextsChosenByWhetherThereIsAnException) {
    OrbEvent ev = makeEvent(ORBEV_ClientSendRequestFailed);
    ev.field(9).str = "";
    EXPECT_EQ(fmt(ev), "ClientSendRequestFailed: request: 800, operation f7, interface: f5, object: f6"
                       ", machine: m, process: 10, thread: 20");
    ev.field(9).str = nullptr;  // a null text reads as empty
    EXPECT_EQ(fmt(ev).find("exception"), std::string::npos);
    ev = makeEvent(ORBEV_ServerSendReplyFailed);
    ev.field(10).str = "";
    EXPECT_EQ(fmt(ev), "ServerSendReplyFailed: request: 700, operation f9, interface: f5, object: f6, reply: 800"
                       ", machine: m, process: 10, thread: 20");
    // Here the two texts are alternatives: without an exception in field 9 the line shows the
    // reply number from field 8 instead.
    ev = makeEvent(ORBEV_ClientRecieveREply);
    ev.field(9).str = "";
    EXPECT_EQ(fmt(ev), "ClientRecieveREply: interface: f5, object: f6, reply: 800, machine: m, process: 10, thread: 20");
    ev = makeEvent(ORBEV_ClientReceiveReplyFailed);
    ev.field(8).str = nullptr;
    EXPECT_EQ(fmt(ev), "ClientReceiveReplyFailed: interface: f5, object: f6, machine: m, process: 10, thread: 20");
}

TEST(OrbFormat, ShutdownWithReason) {
    OrbEvent ev;
    ev.kind = ORBEV_ServerShutdown;
    ev.field(5).num = 3;
    ev.machine = "m";
    ev.pid = 10;
    ev.tid = 20;
    EXPECT_EQ(fmt(ev), "ServerShutdown: reason: 3, machine: m, process: 10, thread: 20");
}

TEST(OrbFormat, UnknownKindsAreReportedWithoutText) {
    setDbkBoxHandler(countBox);
    // 16 is a gap inside the known range, 25 is the first value past the last known kind, and the
    // third is the largest a uint32_t holds.
    for (uint32_t kind : {16u, 25u, 0xFFFFFFFFu}) {
        // Zeroed for each kind, so that the check below means exactly one box per unknown event.
        gBoxes = 0;
        EXPECT_EQ(fmt(makeEvent(kind)), "") << kind;
        EXPECT_EQ(gBoxes, 1);
        EXPECT_NE(gLastBox.find("unknown orb event type"), std::string::npos);
    }
    // The handler is global to the process, so it is taken out again before other tests run.
    setDbkBoxHandler(nullptr);
}

TEST(OrbFormat, LineIsCutToTheBuffer) {
    char buf[24];
    std::memset(buf, 'x', sizeof buf);
    formatOrbEvent(makeEvent(ORBEV_Bind), buf, sizeof buf);
    // 23 characters and the terminator fill the 24 bytes.
    EXPECT_EQ(std::string(buf), std::string("Bind: interface: f5, ob"));
    // The suffix gets what is left and no more.
    char small[60];
    // The full line has 63 characters; 59 of them fit beside the terminator, so the cut falls
    // inside the suffix, after ", thread".
    formatOrbEvent(makeEvent(ORBEV_ServerLocate), small, sizeof small);
    EXPECT_EQ(std::string(small), "ServerLocate: request: 500, machine: m, process: 10, thread");
    // With room for one byte only the terminator is written.
    char one[1] = {'x'};
    formatOrbEvent(makeEvent(ORBEV_Bind), one, 1);
    EXPECT_EQ(one[0], 0);
}

// A format text (a translation, say) whose conversions do not match what is
// passed: each unmatched conversion prints "<?>" and nothing is read that was
// not passed.
TEST(OrbFormat, CheckedFormatterNeverReadsWhatWasNotPassed) {
    // Each argument is a flag that tells text from number, then the text, then the number.
    const OrbFmtArg args[] = {{true, "name", 0}, {false, nullptr, -7}};
    struct Case {
        const char* fmt;
        uint32_t n;
        const char* out;
    };
    // A conversion that does not match still uses up its argument: in "%ld %ld" the first meets
    // the text and prints "<?>", and the second then gets -7. "%%" uses up none. Unsupported
    // conversions and an absurd width also print "<?>".
    const Case cases[] = {
        {"%s: %ld", 2, "name: -7"},
        {"%s: %s", 2, "name: <?>"},         // a number where a text is wanted
        {"%ld %ld", 2, "<?> -7"},           // a text where a number is wanted
        {"%s %ld %s %s", 2, "name -7 <?> <?>"},  // more conversions than arguments
        {"%s %n %p %f %*d", 2, "name <?> <?> <?> <?>"},
        {"100%% %-6s|%5ld|%x|%hu", 2, "100% name  |   -7|<?>|<?>"},
        {"%08lx", 2, "<?>"},
        {"%s", 0, "<?>"},
        {"trailing %", 2, "trailing <?>"},
        {"%.2s", 1, "na"},
        {"%99999999999s", 1, "<?>"},
    };
    for (const auto& c : cases) {
        char buf[128];
        const uint32_t n = formatChecked(buf, sizeof buf, c.fmt, args, c.n);
        EXPECT_STREQ(buf, c.out) << c.fmt;
        EXPECT_EQ(n, std::strlen(c.out));
    }
    // -1 under %x prints as 32 bits, and %c is refused even though a number is there for it.
    const OrbFmtArg nums[] = {{false, nullptr, -1}, {false, nullptr, 65}};
    char buf[64];
    formatChecked(buf, sizeof buf, "%x %u %c", nums, 2);
    EXPECT_STREQ(buf, "ffffffff 65 <?>");
    // The return value counts the characters written, here 3, and not the 4 the whole text would
    // need as snprintf reports.
    EXPECT_EQ(formatChecked(buf, 4, "%s", args, 1), 3u);
    EXPECT_STREQ(buf, "nam");
}

TEST(OrbEvStrings, SlotsByKindMachineFirstNullsMadeEmpty) {
    struct Case {
        uint32_t kind;
        std::vector<std::string> texts;
    };
    // Kind 16 has slots although it has no line of text, so an event can carry texts that the
    // formatter does not print.
    const Case cases[] = {
        {0, {"m", "f5", "f6", "f7"}},   {2, {"m", "f5", "f6", "f7", "f9"}},
        {4, {"m", "f5", "f6", "f9"}},   {13, {"m", "f5", "f6", "f9"}},
        {11, {"m", "f5", "f6", "f8"}},  {6, {"m", "f5", "f6"}},
        {9, {"m", "f6"}},               {16, {"m", "f6"}},
        {14, {"m", "f5", "f6", "f9", "f10"}}, {7, {"m"}}, {17, {"m"}}, {24, {"m", "f5", "f6", "f7"}},
    };
    for (const auto& c : cases) {
        OrbEvent ev = makeEvent(c.kind);
        OrbEvStrings s(ev);
        // This must stop the test on a mismatch, since the loop below indexes c.texts by the slot
        // count.
        ASSERT_EQ(s.count, c.texts.size()) << c.kind;
        for (uint32_t i = 0; i < s.count; ++i) EXPECT_EQ(*s.slots[i].str, c.texts[i]) << c.kind;
    }
    // Packed behind a record: every text once, nulls as empty texts.
    OrbEvent ev = makeEvent(ORBEV_ServerLocateForwarded);
    ev.machine = nullptr;
    ev.field(6).str = nullptr;
    // The slots point at the event's own text pointers, so ev has to outlive s, and packing
    // through the slots changes ev itself.
    OrbEvStrings s(ev);
    ASSERT_EQ(s.count, 2u);
    // Two empty texts take one terminator byte each.
    EXPECT_EQ(strArrayTotalSize({s.slots, s.count}), 2u);
    char area[8];
    // The return value is the first byte after the packed texts.
    EXPECT_EQ(strArrayPack({s.slots, s.count}, area), area + 2);
    EXPECT_STREQ(ev.machine, "");
    // The machine is the first slot, so its copy sits at the start of the area and the event now
    // points there.
    EXPECT_EQ(ev.machine, area);
    EXPECT_EQ(ev.field(5).num, 500u);  // the number field is left alone
}

}  // namespace
}  // namespace dbk
