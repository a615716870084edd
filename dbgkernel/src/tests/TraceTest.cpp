// The diagnostic trace: configuration, line format, levels and categories,
// held lines, entry scopes and the name tables.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <regex>

#include <platform/Com.h>

#include "TraceFixture.h"

using namespace dbk;
using dbktest::TraceDir;

using Trace = TraceDir;

TEST_F(Trace, NothingIsWrittenWithoutConfiguration) {
    dbkLog("hello");
    EXPECT_FALSE(std::filesystem::exists(tracePath()));
    EXPECT_EQ(dbkLoggingFlag.load(), 0);  // off for good
    EXPECT_EQ(isDbkLoggingOn(), 0);
    writeConfig("[options]\nEnabled=1\n");
    dbkLog("still nothing");  // the decision is not taken again
    EXPECT_FALSE(std::filesystem::exists(tracePath()));
}

TEST_F(Trace, EnabledZeroWritesNothing) {
    writeConfig("[options]\nEnabled=0\n");
    dbkLog("hello");
    EXPECT_FALSE(std::filesystem::exists(tracePath()));
    EXPECT_EQ(isDbkLoggingOn(), 0);
}

TEST_F(Trace, EveryKeyIsWrittenBackAfterTheFirstLine) {
    writeConfig("[options]\nEnabled=1\n");
    EXPECT_EQ(isDbkLoggingOn(), 0);  // nothing decided before the first line
    dbkLog("first");
    EXPECT_EQ(isDbkLoggingOn(), 1);
    std::vector<std::string> lines;
    std::istringstream in(readFile(dir_ / "log.dbk"));
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(l);
    const std::vector<std::string> expected = {
        "[options]",   "Enabled=1",    "Level=15",       "TimeThread=0",  "TimeKernel=0",
        "TimeUser=0",  "TimeDelta=0",  "TimeFunc=0",     "CatMatch=0",    "NoGeneric=0",
        "ExplicitCategories=0",        "[categories]",   "DbEval32=1",    "DbkApi=1",
        "OSApi=1",     "DbkEvent=1",   "RComm=1",        "EntryTrace=1",  "COM=1",
        "ClntOp=1",    "ORB=1",        "Thread=1"};
    EXPECT_EQ(lines, expected);
}

TEST_F(Trace, LineFormat) {
    writeConfig("[options]\nEnabled=1\n");
    dbkLog("hello %d", 42);
    dbkLogCat(cat::DbkEvent | 3, "event");
    const std::string t = trace();
    const std::regex line(
        R"(\[[0-9A-F]+:[0-9]+\] hello 42 \[CL=00000000\]\r\n\[[0-9A-F]+:[0-9]+\] event \[CL=00000083\]\r\n)");
    EXPECT_TRUE(std::regex_match(t, line)) << t;
    const std::string tid = t.substr(1, t.find(':') - 1);
    EXPECT_EQ(std::stoul(tid, nullptr, 16), platform::CurrentThreadId());
    EXPECT_EQ(dbkTraceFileName(0x1234), "dbk_52.log");
    EXPECT_EQ(dbkTraceFileName(0xFF), "dbk_255.log");
}

TEST_F(Trace, LevelsAndCategoriesSelectLines) {
    struct Case {
        const char* config;
        std::vector<std::string> written;
        const char* levelInFile;
    };
    const Case cases[] = {
        {"", {"g0", "g5", "ev0", "api0", "com15"}, "Level=15"},
        {"ExplicitCategories=1\n[categories]\nDbkEvent=1\n", {"g0", "g5", "ev0"}, "Level=15"},
        {"NoGeneric=1\n", {"ev0", "api0", "com15"}, "Level=15"},
        {"Level=20\n", {"g0", "g5", "ev0", "api0", "com15"}, "Level=20"},  // used as 15
        {"Level=-3\n", {"g0", "ev0", "api0"}, "Level=-3"},                  // used as 0
        {"Level=4\n[categories]\nDbkApi=0\n", {"g0", "ev0"}, "Level=4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        dbkTraceResetForTest((dir_ / "host").string());
        std::filesystem::remove(tracePath());
        writeConfig(std::string("[options]\nEnabled=1\n") + c.config);
        dbkLog("g0");
        dbkLogCat(5, "g5");
        dbkLogCat(cat::DbkEvent, "ev0");
        dbkLogCat(cat::DbkApi, "api0");
        dbkLogCat(cat::COM | 15, "com15");
        EXPECT_EQ(traceTexts(), c.written);
        EXPECT_NE(readFile(dir_ / "log.dbk").find(c.levelInFile), std::string::npos);
    }
}

TEST_F(Trace, LinesAreHeldWhileTheFileIsLockedAndFlushedWhenAHandleArrives) {
    writeConfig("[options]\nEnabled=1\n");
    int other = ::open(tracePath().c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);  // the IDE has the file open
    for (int i = 1; i <= 3; ++i) dbkLog("held %d", i);
    EXPECT_EQ(isDbkLoggingOn(), 1);  // lines are held
    EXPECT_EQ(readFile(tracePath()), "");

    const auto idePath = dir_ / "ide.log";
    int ide = ::open(idePath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    dbkTraceSetFileHandle(ide);
    dbkLog("direct");
    std::istringstream in(readFile(idePath));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(lines[i].find("] held " + std::to_string(i + 1) + " BUFFERED [CL=00000000]\r"),
                  std::string::npos) << lines[i];
    }
    EXPECT_NE(lines[3].find("] direct [CL=00000000]\r"), std::string::npos);
    ::close(other);
}

TEST_F(Trace, AtMost101LinesAreHeld) {
    writeConfig("[options]\nEnabled=1\n");
    int other = ::open(tracePath().c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    for (int i = 0; i < 120; ++i) dbkLog("line %d", i);
    EXPECT_EQ(isDbkLoggingOn(), 0);  // the trace stopped writing
    const auto idePath = dir_ / "ide.log";
    dbkTraceSetFileHandle(::open(idePath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
    dbkLog("after");
    const std::string t = readFile(idePath);
    size_t count = 0;
    for (size_t p = 0; (p = t.find(" BUFFERED", p)) != std::string::npos; ++p) ++count;
    EXPECT_EQ(count, 101u);
    EXPECT_NE(t.find("line 100 BUFFERED"), std::string::npos);
    EXPECT_EQ(t.find("line 101 "), std::string::npos);
    EXPECT_NE(t.find("] after [CL="), std::string::npos);
    ::close(other);
}

TEST_F(Trace, EntryScopesIndentByDepth) {
    writeConfig("[options]\nEnabled=1\n");
    {
        EntryTrace a;
        a.log("a");
        {
            EntryTrace b;
            b.logCat(cat::OSApi, "b %d", 2);
            {
                EntryTrace c;
                c.log("c");
            }
            EntryTrace silent;  // never logged: no leave line
        }
    }
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{"[start: a", "[start: b 2", "[start:  c",
                                                      "leave:]  c", "leave:] b 2", "leave:] a"}));
    EXPECT_NE(trace().find("b 2 [CL=00000240]"), std::string::npos);
    EXPECT_NE(trace().find("[start: a [CL=00000200]"), std::string::npos);
}

TEST_F(Trace, LongLinesAreCutToTheLineBuffer) {
    writeConfig("[options]\nEnabled=1\n");
    dbkLog("%s", std::string(5000, 'x').c_str());
    const std::string t = trace();
    EXPECT_LE(t.size(), MAXPRLINE);
    EXPECT_EQ(t.substr(t.size() - 17), "x [CL=00000000]\r\n");
}

TEST_F(Trace, ExceptionAndEventLines) {
    writeConfig("[options]\nEnabled=1\n");
    traceException(0xC0000005, 0x401000, 1, 0x10);
    traceException(0xC0000005, 0x401000, 7, 0x10);
    traceException(0x80000003, 0x401001);
    traceException(0xC0000094, 0x401002);
    traceException(0x40000005, 0x401003);
    traceException(0x12345678, 0x401004);
    traceDebugEvent("EV num 3", 6, 0x10, 0x11);
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{
                                "EXCEPTION_ACCESS_VIOLATION at 0x401000: write of 0x10",
                                "EXCEPTION_ACCESS_VIOLATION at 0x401000: other of 0x10",
                                "BREAKPOINT exception at 0x401001",
                                "EXCEPTION_INT_DIVIDE_BY_ZERO at 0x401002",
                                "EXCEPTION_STATUS_VDM_EVENT",
                                "UNKNOWN exception code 0x12345678",
                                "EV num 3 LOAD_DLL_DEBUG_EVENT(6) pId 0x10 tId 0x11",
                            }));
}

TEST(TraceNames, TablesAndUnknownTexts) {
    struct Case {
        std::string got;  // texts of shared buffers are copied at once
        const char* want;
    };
    const Case cases[] = {
        {debugEventName(1), "EXCEPTION_DEBUG_EVENT"},
        {debugEventName(9), "RIP_EVENT"},
        {debugEventName(0), "UNKNOWN_EVENT"},
        {javaEventName(6), "JavaEv_THREAD_DELTA"},
        {javaEventName(7), "UNKNOWN_EVENT"},
        {jvmDbkEventName(11), "CMD_COMPLETE"},
        {jvmDbkEventName(12), "UNKNOWN JVM DBK Event Type"},
        {orbEventName(24), "BindExceptionOccurred"},
        {orbEventName(25), "UNKNOWN ORB Event Type"},
        {reduceValName(12), "OLE_RPC_EVENT"},
        {reduceValName(13), "UNKNOWN_REDUCE_VAL"},
        {contValName(3), "NOT_SET"},
        {contValName(4), "UNKNOWN_CONTVAL_VAL"},
        {runDoneValName(4), "ERROR_COULD_NOT_SET_STMNT_BKPTS"},
        {runDoneValName(5), "UNKNOWN_RUN_DONE_VAL"},
        {xxEventKindName(10), "EventRawExceptionFinish"},
        {xxEventKindName(11), "UNKNOWN_XX_EVENT_KIND"},
        {suspendSettingName(6), "BLOCKED"},
        {suspendSettingName(7), "UNKNOWN_SUSPEND_SETTING"},
        {evaluatorKindName(5), "CONSTANT"},
        {evaluatorKindName(6), "UNKNOWN_EVALUATOR"},
        {threadStateName(2), "BLOCKED"},
        {threadStateName(3), "UNKNOWN_THREAD_STATE"},
        {errInfoTyName(3), "MODIFY_RESUL"},
        {errInfoTyName(7), "UNKNOWN_ERR_INFO_TY"},
        {rtransName(0), "ADDRBKPT_GETFLAGS"},
        {rtransName(102), "PROC_RUN"},
        {rtransName(218), "EVALUATOR_ISCLASSDERIVED"},
        {rtransName(219), "UNKNOWN RTRANS code"},
        {robjName(18), "EVALUATORCLNT"},
        {robjName(19), "UNKNOWN ROBJ code"},
        {whyStoppedText(0x1 | 0x4 | 0x2000), "TINIT AT_BP DbkTStop_INTERP_EVENT"},
        {whyStoppedText(0), ""},
        {dbkRcText(DbkRc::ok()), "OK  ret.count 0 ret.errCode 0 "},
        {dbkRcText(DbkRc::pending(7)), "DEFERRED  ret.count 7 ret.errCode 0 "},
        {dbkRcText(DbkRc::error(28)), "ERR  ret.count 0 ret.errCode 28 "},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);

    const platform::Guid unknown = platform::MakeGuid("{12345678-9ABC-DEF0-0102-030405060708}");
    EXPECT_STREQ(iidName(&unknown), "12345678-9abc-def0-0102-030405060708<unknown>");
    EXPECT_STREQ(iidName(&platform::IInterface::IID), "IID_IUnknown");
    dbkRegisterIidName(&unknown, "IID_IDbkProc");
    EXPECT_STREQ(iidName(&unknown), "IID_IDbkProc");
}
