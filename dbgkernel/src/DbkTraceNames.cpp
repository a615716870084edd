// Texts of the kernel's enumerations for trace lines.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <platform/Com.h>

#include "DbkTrace.h"

namespace dbk {

namespace {

// Bounds-checked lookup for the name functions below. N comes from the table's own type, so adding
// an entry widens the range by itself. Because v is unsigned, a negative number passed in becomes
// a huge one and also yields the unknown text.
template <size_t N>
const char* pick(const char* const (&table)[N], uint32_t v, const char* unknown) {
    return v < N ? table[v] : unknown;
}

// Win32 numbers these events from 1, so entry 0 is code 1 and debugEventName subtracts the 1. The
// other tables that go through pick are indexed by the code itself, so an entry's position is its
// number: insert or reorder one and other codes print the wrong names.
constexpr const char* kDebugEvents[] = {
    "EXCEPTION_DEBUG_EVENT",   "CREATE_THREAD_DEBUG_EVENT", "CREATE_PROCESS_DEBUG_EVENT",
    "EXIT_THREAD_DEBUG_EVENT", "EXIT_PROCESS_DEBUG_EVENT",  "LOAD_DLL_DEBUG_EVENT",
    "UNLOAD_DLL_DEBUG_EVENT",  "OUTPUT_DEBUG_STRING_EVENT", "RIP_EVENT"};
constexpr const char* kJavaEvents[] = {"JavaEv_ODS",         "JavaEv_BKPT",        "JavaEv_XCEPT",
                                       "JavaEv_THREAD_EXIT", "JavaEv_PROC_EXIT",   "JavaEv_CLASS_DELTA",
                                       "JavaEv_THREAD_DELTA"};
constexpr const char* kJvmDbkEvents[] = {"ONLOAD",        "INTERP_INIT",    "THREAD_DELTA", "CLASS_LOAD",
                                         "CLASS_UNLOAD",  "BREAK",          "STEP_COMPLETED",
                                         "EXCEPTION",     "STD_OUTPUT",     "ERR_OUTPUT",
                                         "DBK_INTERRUPT", "CMD_COMPLETE"};
constexpr const char* kOrbEvents[] = {
    "ClientPrepareRequest",  "ClientSendRequest",     "ClientSendRequestFailed",
    "ClientSendRequestSucceeded", "ClientReceiveReply", "ClientReceiveReplyFailed",
    "ClientExceptionOccurred", "ServerLocate",        "ServerLocateSucceeded",
    "ServerLocateForwarded", "ServerLocateFailed",    "ServerReceiveRequest",
    "ServerPrepareReply",    "ServerSendReply",       "ServerSendReplyFailed",
    "ServerRequestCompleted", "ServerExceptionOccurred", "ServerShutdown",
    "Bind",                  "BindFailed",            "BindSucceeded",
    "Rebind",                "RebindFailed",          "RebindSucceeded",
    "BindExceptionOccurred"};
constexpr const char* kReduceVals[] = {"NONE",          "PROTECT_FAULT", "STEP_OVER_ABH",
                                       "STMT_FOUND",    "INSTR_STEP",    "AT_BKPT",
                                       "PROTECT_ERR",   "ALL_RUNNING",   "THREAD_EXIT",
                                       "THREAD_CREATE", "ANY_STOPPED",   "DATA_BKPT_FAULT",
                                       "OLE_RPC_EVENT"};
constexpr const char* kContVals[] = {"CONTINUE", "EXCPT_CONTINUE", "NO_CONTINUE", "NOT_SET"};
constexpr const char* kRunDoneVals[] = {"ALL_RUNNING", "ANY_AT1ST_SOURCE", "ONE_AT1ST_SOURCE",
                                        "ANY_STOPPED", "ERROR_COULD_NOT_SET_STMNT_BKPTS"};
constexpr const char* kXxEventKinds[] = {
    "EventNull",     "EventThrow",    "EventCatch",     "EventDestructor",
    "EventUnexpected", "EventTerminated", "EventListLast", "EventListMore",
    "EventListEmpty", "EventRawExceptionStart", "EventRawExceptionFinish"};
constexpr const char* kSuspendSettings[] = {
    "EVENT_REPORTED", "EVENT_SYMPATHY", "SUSPENDED", "EVREPORTED_AND_SUSPENDED",
    "EVENTSYMPATHY_AND_SUSPENDED", "NOT_SUSPENDED", "BLOCKED"};
constexpr const char* kEvaluatorKinds[] = {"VANTOR", "QCC", "MS_C", "JAVA", "ASM", "CONSTANT"};
constexpr const char* kThreadStates[] = {"STOPPED", "RUNNABLE", "BLOCKED"};
constexpr const char* kErrInfoTys[] = {"NONE",
                                       "OS_ERR",
                                       "EVAL_RESULT",
                                       "MODIFY_RESUL",
                                       "EVAL_CONDITION_RESULT",
                                       "INSPECT_RESULT",
                                       "INSPECT_MEMBER_RESULT"};
constexpr const char* kRTrans[] = {
#include "RTransNames.inc"
};
// The position is the code here too, and the list comes from an included file. An entry added or
// dropped there can shift the names after it, so a changed count stops the build. Two swapped
// entries keep the count at 219 and are not caught.
static_assert(sizeof kRTrans / sizeof kRTrans[0] == 219);
constexpr const char* kRObj[] = {"SRCBKPT",  "ADDRBKPT",     "XEVBKPT",     "SREVBKPT",
                                 "SRCBKPTCLNT", "BKPTCLNT",  "SESSIONCLNT", "DISASM",
                                 "INSPECT",  "PROC",         "PROCCLNT",    "SESSION",
                                 "LINKUNIT", "LINKUNITCLNT", "TCONTEXT",    "THREAD",
                                 "THREADCLNT", "EVALUATOR",  "EVALUATORCLNT"};

// Indexed by bit number, not by value: entry 2 belongs to mask bit 0x4. The loop in whyStoppedText
// runs over sixteen entries, so the table must not become shorter than that.
constexpr const char* kWhyStopped[] = {
    "TINIT ", "STEP_DONE ", "AT_BP ", "FAULT ", "NOT_STOPPED ", "RES_FAULT ", "UNKNOWN ",
    "SR_EVENT ", "1STCHANCE ", "XEV ", "DLL_LOAD ", "DLL_UNLOAD ", "FCALL_RETURN ",
    "DbkTStop_INTERP_EVENT", "DbkTStop_THREAD_EXIT", "DbkTStop_ORB_EVENT"};

struct IidEntry {
    platform::Guid iid;
    const char* name;
};

// Guards the vector that iidTable returns. That function takes no lock itself, so
// dbkRegisterIidName and iidName hold this one around their use of it; a reader must not walk the
// vector while push_back may move its elements.
std::mutex g_iidLock;
// A function-local static is built on first use, so an interface registered while another source
// file is still initialising finds the table ready, with these three names in front.
std::vector<IidEntry>& iidTable() {
    static std::vector<IidEntry> table = {
        {platform::IInterface::IID, "IID_IUnknown"},
        {platform::MakeGuid("{00000001-0000-0000-C000-000000000046}"), "IID_IClassFactory"},
        {platform::MakeGuid("{D0A074B5-D28E-11D2-885D-00C04FB17199}"), "IID_IDbkSession"},
    };
    return table;
}

}  // namespace

// Code 4 gives index 3, EXIT_THREAD_DEBUG_EVENT, and code 9 the last entry, RIP_EVENT. Code 0 is
// turned away before the subtraction, which would wrap round to 0xFFFFFFFF.
const char* debugEventName(uint32_t c) {
    return c >= 1 ? pick(kDebugEvents, c - 1, "UNKNOWN_EVENT") : "UNKNOWN_EVENT";
}
// Counts from zero: 5 gives JavaEv_CLASS_DELTA, while 7 is past the seven entries and gives the
// unknown text.
const char* javaEventName(uint32_t c) { return pick(kJavaEvents, c, "UNKNOWN_EVENT"); }
const char* jvmDbkEventName(uint32_t c) { return pick(kJvmDbkEvents, c, "UNKNOWN JVM DBK Event Type"); }
const char* orbEventName(uint32_t c) { return pick(kOrbEvents, c, "UNKNOWN ORB Event Type"); }
const char* reduceValName(uint32_t v) { return pick(kReduceVals, v, "UNKNOWN_REDUCE_VAL"); }
const char* contValName(uint32_t v) { return pick(kContVals, v, "UNKNOWN_CONTVAL_VAL"); }
const char* runDoneValName(uint32_t v) { return pick(kRunDoneVals, v, "UNKNOWN_RUN_DONE_VAL"); }
const char* xxEventKindName(uint32_t v) { return pick(kXxEventKinds, v, "UNKNOWN_XX_EVENT_KIND"); }
const char* suspendSettingName(uint32_t v) { return pick(kSuspendSettings, v, "UNKNOWN_SUSPEND_SETTING"); }
const char* evaluatorKindName(uint32_t v) { return pick(kEvaluatorKinds, v, "UNKNOWN_EVALUATOR"); }
const char* threadStateName(uint32_t v) { return pick(kThreadStates, v, "UNKNOWN_THREAD_STATE"); }
const char* errInfoTyName(uint32_t v) { return pick(kErrInfoTys, v, "UNKNOWN_ERR_INFO_TY"); }
const char* rtransName(uint32_t v) { return pick(kRTrans, v, "UNKNOWN RTRANS code"); }
const char* robjName(uint32_t v) { return pick(kRObj, v, "UNKNOWN ROBJ code"); }

// The text lives in a buffer of the calling thread, and a second call on that thread overwrites
// it, so two results cannot be used in one log call. Mask 0x5 has bits 0 and 2 set and gives
// "TINIT AT_BP "; mask 0 gives an empty string, and bits 16 and up are ignored.
const char* whyStoppedText(uint32_t mask) {
    thread_local char buf[512];
    size_t len = 0;
    buf[0] = '\0';
    for (uint32_t bit = 0; bit < 16; ++bit) {
        if (!(mask & (1u << bit))) continue;
        size_t n = std::strlen(kWhyStopped[bit]);
        // The 1 counts the terminator. All sixteen names together take less than 200 bytes, so
        // this test matters only if the table grows a lot; the text would then end after the last
        // name that fits whole.
        if (len + n + 1 > sizeof buf) break;
        // Copying the terminator along keeps buf a valid string after each round; the next name is
        // written over it.
        std::memcpy(buf + len, kWhyStopped[bit], n + 1);
        len += n;
    }
    return buf;
}

// Keeps the name pointer and not a copy, so the text must stay valid as long as traces are
// written, as a string literal does. An identifier already in the table keeps its first name.
void dbkRegisterIidName(const void* iid16, const char* name) {
    platform::Guid g;
    // Copied instead of cast, so iid16 needs no particular alignment, but it must point to a
    // complete identifier.
    std::memcpy(&g, iid16, sizeof g);
    std::lock_guard<std::mutex> lock(g_iidLock);
    for (const IidEntry& e : iidTable())
        if (e.iid == g) return;
    iidTable().push_back({g, name});
}

// A known name can be used after the lock is released, since the table holds only a pointer to the
// text. An unknown identifier is formatted into this thread's buffer, which the next unknown one
// on the same thread overwrites.
const char* iidName(const void* iid16) {
    platform::Guid g;
    std::memcpy(&g, iid16, sizeof g);
    {
        std::lock_guard<std::mutex> lock(g_iidLock);
        for (const IidEntry& e : iidTable())
            if (e.iid == g) return e.name;
    }
    thread_local char buf[80];
    // Prints the usual 8-4-4-4-12 grouping without braces: 36 characters, plus nine for
    // "<unknown>", which fits the 80 bytes. The bytes of Data4 are cast to unsigned short to match
    // %hx.
    std::snprintf(buf, sizeof buf,
                  "%08x-%04hx-%04hx-%02hx%02hx-%02hx%02hx%02hx%02hx%02hx%02hx<unknown>", g.Data1,
                  g.Data2, g.Data3, (unsigned short)g.Data4[0], (unsigned short)g.Data4[1],
                  (unsigned short)g.Data4[2], (unsigned short)g.Data4[3],
                  (unsigned short)g.Data4[4], (unsigned short)g.Data4[5],
                  (unsigned short)g.Data4[6], (unsigned short)g.Data4[7]);
    return buf;
}

// isOk is asked first, then isPending; whatever is neither prints as ERR. The text stays valid
// until this thread calls the function again.
const char* dbkRcText(DbkRc rc) {
    thread_local char buf[80];
    const char* k = rc.isOk() ? "OK" : rc.isPending() ? "DEFERRED" : "ERR";
    std::snprintf(buf, sizeof buf, "%s  ret.count %d ret.errCode %d ", k, int(rc.value()),
                  int(rc.code()));
    return buf;
}

// The number is printed beside the name so that an unknown code can still be identified. Code 3
// with pid 420 gives "CREATE_PROCESS_DEBUG_EVENT(3) pId 0x1a4" after the prefix.
void traceDebugEvent(const char* prefix, uint32_t code, uint32_t pid, uint32_t tid) {
    DBK_LOGCAT(cat::DbkEvent, "%s %s(%d) pId 0x%x tId 0x%x", prefix, debugEventName(code),
               int(code), pid, tid);
}

// Codes whose line is just name and address are found in kPlain and return from the loop; the
// switch takes those with a wording of their own. For example 0xC0000094 at 0x401000 gives
// "EXCEPTION_INT_DIVIDE_BY_ZERO at 0x401000".
void traceException(uint32_t code, uint32_t addr, uint32_t accessKind, uint32_t dataAddr) {
    struct Named {
        uint32_t code;
        const char* name;
    };
    static constexpr Named kPlain[] = {
        {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {0x80000004, "EXCEPTION_SINGLE_STEP"},
        {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
        {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
        {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
        {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
        {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
        {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
        {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
        {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
        {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {0x40010005, "DBG_CONTROL_C"},
    };
    for (const Named& n : kPlain) {
        if (n.code == code) {
            DBK_LOGCAT(cat::DbkEvent, "%s at 0x%x", n.name, addr);
            return;
        }
    }
    switch (code) {
        case 0x80000003:
            DBK_LOGCAT(cat::DbkEvent, "BREAKPOINT exception at 0x%x", addr);
            break;
        case 0xC0000005:
            DBK_LOGCAT(cat::DbkEvent, "EXCEPTION_ACCESS_VIOLATION at 0x%x: %s of 0x%x", addr,
                       accessKind == 0 ? "read" : accessKind == 1 ? "write" : "other", dataAddr);
            break;
        case 0x40000005:
            DBK_LOGCAT(cat::DbkEvent, "EXCEPTION_STATUS_VDM_EVENT");
            break;
        default:
            DBK_LOGCAT(cat::DbkEvent, "UNKNOWN exception code 0x%x", code);
            break;
    }
}

}  // namespace dbk
