// The API result word, record layouts and size checks, pending requests,
// getLastErrInfo and the API scope guard.
#include <thread>

#include "DbkApi.h"
#include "TraceFixture.h"

using namespace dbk;

// Checks the small value types and entry helpers that calls into the debug kernel share: the
// packed result word, the records handed across the interface, and the request and guard functions
// around them. Most tests walk a table of inputs against literal expected words, so a change of
// layout shows as a number. The later tests follow state kept in a session: makePending hands out
// a number, completeRequest stores the outcome in lastErr and may call apiComplete, and
// getLastErrInfo copies lastErr out under conditions. The guard tests watch the lock, the busy
// count and the trace of the same session object.
TEST(DbkRc, Encoding) {
    struct Case {
        DbkRc rc;
        uint32_t word;
        uint32_t kind, value, code;
    };
    // The word holds the kind in bits 0-1, the value in bits 2-25 and the code in bits 26-30. For
    // error(28), 28 << 26 is 0x70000000, and kind 2 makes it 0x70000002; pending(2) is 2 << 2 plus
    // kind 1, which is 9.
    const Case cases[] = {
        {DbkRc::ok(), 0x00000000, 0, 0, 0},
        {DbkRc::error(28), 0x70000002, 2, 0, 28},
        {DbkRc::error(9, true), 0x27FFFFFE, 2, 0xFFFFFF, 9},  // details in the last-error record
        {DbkRc::pending(1), 0x00000005, 1, 1, 0},
        {DbkRc::pending(2), 0x00000009, 1, 2, 0},
        {DbkRc::pending(0xFFFFFF), 0x03FFFFFD, 1, 0xFFFFFF, 0},
        {DbkRc::pending(0x1000003), 0x0000000D, 1, 3, 0},      // request numbers wrap at 24 bits
        {DbkRc::error(31), 0x7C000002, 2, 0, 31},
        {DbkRc::error(33), 0x04000002, 2, 0, 1},                // codes are 5 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rc.w, c.word) << std::hex << c.word;
        EXPECT_EQ(c.rc.kind(), c.kind);
        EXPECT_EQ(c.rc.value(), c.value);
        EXPECT_EQ(c.rc.code(), c.code);
        EXPECT_EQ(c.rc.w & 0x80000000u, 0u);  // bit 31 is always 0
    }
    // Codes from 32 up would reach bit 31 if they were not cut to 5 bits: 32 << 26 is 0x80000000.
    // The loop therefore runs past the largest code that fits.
    for (uint32_t code = 0; code < 64; ++code) {
        EXPECT_EQ(DbkRc::error(code, true).w & 0x80000000u, 0u);
    }
    DbkRc rc;
    EXPECT_EQ(rc.w, 0u);
    rc.setError(DBKERR_OPT_RECORD);
    EXPECT_TRUE(rc.isError());
    EXPECT_EQ(rc.code(), 19u);
}

// The literal sizes pin the layout: adding or widening a field changes them and breaks whoever
// exchanges these records.
TEST(DbkRecords, LayoutsAndAddresses) {
    EXPECT_EQ(sizeof(DbkErrInfo), 48u);
    EXPECT_EQ(DbkErrInfo{}.dbkErrInfoStructSize, 48u);
    EXPECT_EQ(sizeof(DbkLogEvent), 280u);
    EXPECT_EQ(DbkLogEvent{}.structSize, 280u);
    EXPECT_EQ(sizeof(DbkOptWire), 20u);
    // Compared with sizeof and not with a number, because DbkOpt carries a text pointer and so
    // varies with the pointer width; DbkOptWire stays at 20 bytes.
    EXPECT_EQ(DbkOpt{}.size, sizeof(DbkOpt));

    struct Case {
        uint32_t wire[2];
        uint32_t linear;
        bool code;
    };
    // The low 16 bits of the second word are the address kind and the high 16 bits the segment.
    // 0x00230003 is kind 3 with segment 0x23, so offset 0x10 gives 0x230000 + 0x10. Kind 4 also
    // carries a segment, 0x1B, but its linear address is the offset alone.
    const Case cases[] = {
        {{0x401000, 0x00000002}, 0x401000, true},        // flat code address
        {{0x1234, 0x00000001}, 0x1234, false},
        {{0x10, 0x00230003}, 0x230010, false},           // segment x 65536 + offset
        {{0x401000, 0x001B0004}, 0x401000, false},
        {{0x401000, 0x00000000}, 0, false},              // empty
        {{0x401000, 0x00000009}, 0, false},              // unknown kind
    };
    for (const Case& c : cases) {
        DbkAddr a;
        a.set(c.wire);
        EXPECT_EQ(a.linear(), c.linear);
        EXPECT_EQ(a.isCode(), c.code);
        // The round trip must return both words unchanged, even for the empty and unknown kinds
        // whose linear address is 0.
        uint32_t back[2];
        a.toWire(back);
        EXPECT_EQ(back[0], c.wire[0]);
        EXPECT_EQ(back[1], c.wire[1]);
    }
}

// The size must match exactly, so a larger record is refused just like a smaller one. The flag
// does not alter the check, only the error code: 9 for the session's setOpt, 19 otherwise.
TEST(DbkRecords, OptionRecordSizeIsChecked) {
    struct Case {
        uint32_t size;
        bool sessionSetOpt;
        DbkRc rc;
    };
    const Case cases[] = {
        {sizeof(DbkOpt), true, DbkRc::ok()},
        {sizeof(DbkOpt), false, DbkRc::ok()},
        {20, true, DbkRc::error(9)},       // the session's setOpt
        {20, false, DbkRc::error(19)},     // every other option call
        {0, false, DbkRc::error(19)},
        {sizeof(DbkOpt) + 4, true, DbkRc::error(9)},
    };
    for (const Case& c : cases) {
        DbkOpt opt;
        opt.size = c.size;
        EXPECT_EQ(dbkCheckOptRecord(&opt, c.sessionSetOpt), c.rc) << c.size;
    }
    EXPECT_EQ(dbkCheckOptRecord(nullptr, false), DbkRc::error(19));
}

namespace {
// Stands in for the IDE side of a session: each completion is copied by value, so later changes to
// the caller's record do not alter what was recorded.
struct RecordingSession : DbkSessionCore {
    bool apiComplete(DbkErrInfo* completion) override {
        completed.push_back(*completion);
        return true;
    }
    std::vector<DbkErrInfo> completed;
};
}  // namespace

// Numbers start at 1 in a new session and go up by one. makePending writes the number and the
// pending kind into the record and returns the same number packed in the result word.
TEST(DbkApi, PendingRequestsAreNumberedAndCompleted) {
    RecordingSession s;
    DbkErrInfo first, second;
    EXPECT_EQ(makePending(s, first).w, 0x00000005u);
    EXPECT_EQ(makePending(s, second).w, 0x00000009u);
    EXPECT_EQ(first.reqNum, 1u);
    EXPECT_EQ(first.kind, 1u);
    EXPECT_EQ(second.reqNum, 2u);

    // The second request finishes first, which shows that completions are matched by the number in
    // the record and not by the order of issue.
    second.kind = DbkRc::ERROR;
    second.errCode = 21;
    completeRequest(s, second, true);
    ASSERT_EQ(s.completed.size(), 1u);
    EXPECT_EQ(s.completed[0].reqNum, 2u);
    EXPECT_EQ(s.lastErr.errCode, 21u);

    first.kind = DbkRc::OK;
    completeRequest(s, first, false);  // not an API request: the IDE is not told
    EXPECT_EQ(s.completed.size(), 1u);
    // lastErr is overwritten even when apiComplete is not called, so it describes the latest
    // completion of either sort.
    EXPECT_EQ(s.lastErr.reqNum, 1u);
}

using GetLastErrInfo = dbktest::TraceDir;

// A successful record is handed out only if its type marks a result to fetch; otherwise the call
// answers error 9. Errors are copied whatever their type.
TEST_F(GetLastErrInfo, CopiesResultsAndErrorsOnly) {
    struct Case {
        uint32_t kind, code, infoTy;
        DbkRc rc;
        uint32_t outKind;
    };
    const Case cases[] = {
        {0, 0, ERRINFO_EVAL_RESULT, DbkRc::ok(), 0},      // evaluation by function call
        {0, 0, ERRINFO_FCALL_7, DbkRc::ok(), 0},
        {0, 0, ERRINFO_NONE, DbkRc::error(9), 0},         // a plain successful step
        {0, 0, ERRINFO_FCALL_8, DbkRc::error(9), 0},
        {2, 5, ERRINFO_OS_ERR, DbkRc::ok(), 2},           // an error is always copied
    };
    for (const Case& c : cases) {
        DbkSessionCore s;
        s.lastErr.kind = c.kind;
        s.lastErr.errCode = c.code;
        s.lastErr.infoTy = c.infoTy;
        s.lastErr.reqNum = 77;
        s.lastErr.details[0] = 0xABCD;
        DbkErrInfo out;
        // Preset to a value that no row expects, so the check on out.kind proves it was written,
        // also in the refused rows, where it becomes 0.
        out.kind = 9;
        DbkRc rc;
        getLastErrInfo(s, &out, &rc);
        EXPECT_EQ(rc, c.rc) << c.infoTy;
        EXPECT_EQ(out.kind, c.outKind);
        if (c.rc.isOk()) {
            EXPECT_EQ(out.infoTy, c.infoTy);
            EXPECT_EQ(out.errCode, c.code);
            // The request number is the one field not carried over: 77 in the session becomes 0 in
            // the copy.
            EXPECT_EQ(out.reqNum, 0u);
            EXPECT_EQ(out.details[0], 0xABCDu);
        }
    }
    EXPECT_TRUE(dbktest::boxes().empty());
}

// The size field is the caller's statement of which layout it uses. With 44 instead of 48 an
// assertion is raised and nothing is copied; a copy would have brought kind 2 along.
TEST_F(GetLastErrInfo, WrongSizeIsAnInternalError) {
    DbkSessionCore s;
    s.lastErr.kind = 2;
    DbkErrInfo out;
    out.dbkErrInfoStructSize = 44;
    DbkRc rc;
    getLastErrInfo(s, &out, &rc);
    ASSERT_EQ(dbktest::boxes().size(), 1u);
    EXPECT_NE(dbktest::boxes()[0].find(
                  "Assertion failure: \"( errInfo->dbkErrInfoStructSize == sizeof(DbkErrInfo) )\""),
              std::string::npos);
    EXPECT_TRUE(rc.isError());
    EXPECT_EQ(out.kind, 0u);  // the caller's record is left alone
}

using ApiGuard = dbktest::TraceDir;

TEST_F(ApiGuard, LocksSetsBusyAndTraces) {
    writeConfig("[options]\nEnabled=1\n");
    DbkSessionCore s;
    // Asks from a second thread, since what matters is whether others are shut out; the holder's
    // own attempt could succeed on a lock that may be re-entered. The join comes before got is
    // read, so the plain bool needs no protection.
    auto lockedElsewhere = [&] {
        bool got = false;
        std::thread t([&] {
            got = s.lock.TryEnter();
            // Given back by the thread that took it, so that the probe leaves the lock as it found
            // it.
            if (got) s.lock.Leave();
        });
        t.join();
        return !got;
    };
    {
        DbkApiGuard g(&s, "IDbkSession::createProcess");
        EXPECT_EQ(s.busy, 1);
        EXPECT_TRUE(lockedElsewhere());
        {
            // The last argument marks a guard inside a call already under way: it neither raises
            // busy to 2 nor, on leaving, clears it for the outer call.
            DbkApiGuard nested(&s, "IDbkThread::evaluate", true);
            EXPECT_EQ(s.busy, 1);
        }
        EXPECT_EQ(s.busy, 1);  // the outer call is still under way
    }
    EXPECT_EQ(s.busy, 0);
    EXPECT_FALSE(lockedElsewhere());
    {
        DbkApiGuard nested(&s, "IDbkThread::evaluate", true);
        EXPECT_FALSE(lockedElsewhere());  // nested guards do not lock
    }
    // Only the outer guard leaves lines, one on entry and one on exit; both nested evaluate guards
    // are absent.
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{"[API-> IDbkSession::createProcess",
                                                      "<-API] IDbkSession::createProcess"}));
    EXPECT_NE(trace().find("createProcess [CL=00000220]"), std::string::npos);
}

TEST_F(ApiGuard, CompletionIsTraced) {
    writeConfig("[options]\nEnabled=1\n");
    RecordingSession s;
    DbkErrInfo c;
    makePending(s, c);
    c.kind = 0;
    c.infoTy = ERRINFO_EVAL_RESULT;
    completeRequest(s, c, true);
    // The exact list shows that makePending itself traces nothing, and that the type is printed
    // without its ERRINFO_ prefix.
    EXPECT_EQ(traceTexts(), std::vector<std::string>{"calling apiComplete ty EVAL_RESULT errnum 0"});
}
