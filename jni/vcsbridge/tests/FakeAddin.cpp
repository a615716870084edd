// A version-control add-in of our own with the entry the bridge expects. Its
// client answers fixed texts and writes every call, with the thread it ran on,
// to a log the test reads (FakeAddin_Log). Verb 0 calls every ToolServices
// slot; verb 1 calls one from a thread that has no Java environment.
// Built with FAKE_VCS_NO_ENTRY it lacks INITVCS0013.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "vcsbridge/AddinInterface.h"

// Stands in for an outside add-in and turns everything the bridge does to it into text that can be
// compared line by line. INITVCS0013 must run first: it notes the calling thread and the services
// object, which the other functions use without a check, and returns the client whose table leads
// to them. Each client function logs its call and then answers with a fixed value. ExecuteVerb
// goes the other way and calls back through the services table, logging what each slot returned.
// The log is shared by the threads under one mutex and is handed out as a copy.
#define EXPORT extern "C" __attribute__((visibility("default")))

using namespace vcsbridge;

namespace {

std::mutex gMutex;
std::string gLog;
// Set by the entry to the thread that called it; Log compares against it to mark a line [loop] or
// [other].
std::thread::id gLoopThread;
ToolServices* gServices = nullptr;
// This is the pointer the bridge returned, not a copy, so SaveDesktop can tell whether the memory
// behind it has since changed.
const char* gLoopProjectName = nullptr;  // a text result kept across requests
std::string gLoopProjectCopy;

void Log(const std::string& line) {
    // GetIDString logs from another thread, so the line and its thread mark are appended under one
    // lock and stay together.
    std::lock_guard<std::mutex> lock(gMutex);
    gLog += line + (std::this_thread::get_id() == gLoopThread ? " [loop]\n" : " [other]\n");
}

// The cast is unchecked: the function type given must be the one that belongs to the slot number,
// or the call passes its arguments wrongly.
template <class F>
F* Slot(int slot) {
    return reinterpret_cast<F*>(gServices->table[slot]);
}

// The quotes keep an empty text ('') apart from a null one (null) in the log.
std::string Text(const char* text) { return text ? std::string("'") + text + "'" : "null"; }

// The length the bridge's counted record holds before the text.
int32_t RecordLength(const char* text) {
    // Copied bytewise, so the address need not be aligned. It holds for texts the bridge made; a
    // literal such as defaultText has no length in front of it.
    int32_t length;
    std::memcpy(&length, text - 4, 4);
    return length;
}

void ExerciseEverySlot() {
    // The order of the calls below is part of the test: both the add-in's log and Java's list of
    // callbacks are compared as a whole.
    ToolServices* ts = gServices;
    Log("SaveProject " + std::to_string(Slot<SaveProjectFn>(kSaveProject)(ts)));
    Log("SaveFile " + std::to_string(Slot<FileNameFn>(kSaveFile)(ts, "src/A.java")));
    Log("ReloadFile " + std::to_string(Slot<FileNameFn>(kReloadFile)(ts, "src/B.java")));
    // Two statements fix the order of the callbacks; as operands of one expression they could be
    // evaluated either way round.
    const int32_t openA = Slot<FileNameFn>(kIsFileOpen)(ts, "src/A.java");
    const int32_t openC = Slot<FileNameFn>(kIsFileOpen)(ts, "src/C.java");
    Log("IsFileOpen " + std::to_string(openA) + " " + std::to_string(openC));
    Log("GetMainWindow " + std::to_string(Slot<GetMainWindowFn>(kGetMainWindow)(ts)));

    TextResult name = nullptr;
    // Text results come back through a pointer passed first, ahead of the services object.
    Slot<GetProjectNameFn>(kGetProjectName)(&name, ts);
    Log("GetProjectName length " + std::to_string(RecordLength(name)) + " strlen " + std::to_string(std::strlen(name)) +
        " starts " + std::string(name, 10));
    // Pointer and copy are taken together, so any later difference means the bridge reused the
    // buffer.
    gLoopProjectName = name;
    gLoopProjectCopy = name;

    const int32_t units = Slot<GetUnitCountFn>(kGetUnitCount)(ts);
    Log("GetUnitCount " + std::to_string(units));
    for (int32_t i = 0; i < units; ++i) {
        TextResult unit = nullptr;
        Slot<GetUnitNameFn>(kGetUnitName)(&unit, ts, i);
        Log("GetUnitName " + std::to_string(i) + " " + Text(unit) + " length " + std::to_string(RecordLength(unit)));
    }

    Slot<SetStringPropertyFn>(kSetStringProperty)(ts, "name", "value");
    Slot<SetIntegerPropertyFn>(kSetIntegerProperty)(ts, "count", -42);
    // 0x100 has a zero low byte and reaches Java as 0, while 2 arrives as 1: the low byte decides,
    // and a nonzero one becomes 1.
    Slot<SetBooleanPropertyFn>(kSetBooleanProperty)(ts, "flag", 0x100);
    Slot<SetBooleanPropertyFn>(kSetBooleanProperty)(ts, "flag", 2);

    const char* defaultText = "the default";
    for (const char* property : {"name", "empty", "missing", "throw"}) {
        TextResult value = nullptr;
        Slot<GetStringPropertyFn>(kGetStringProperty)(&value, ts, property, defaultText);
        // Compares addresses, not characters: the bridge has to hand back the very pointer it was
        // given as default.
        Log(std::string("GetStringProperty ") + property + " " + (value == defaultText ? "the caller's default" : Text(value)));
    }
    // 300 two-byte characters: cut to whole characters within 255 bytes.
    TextResult wide = nullptr;
    // The characters take 600 bytes; 127 of them fit, which gives length 254, and the last four
    // bytes are two whole characters.
    Slot<GetStringPropertyFn>(kGetStringProperty)(&wide, ts, "umlauts", defaultText);
    Log("GetStringProperty umlauts length " + std::to_string(RecordLength(wide)) + " strlen " +
        std::to_string(std::strlen(wide)) + " ends " + std::string(wide + std::strlen(wide) - 4));
    for (const char* property : {"num", "neg", "empty", "missing"})
        Log(std::string("GetIntegerProperty ") + property + " " +
            std::to_string(Slot<GetIntegerPropertyFn>(kGetIntegerProperty)(ts, property, 7)));
    // For num and zero the fallback is the opposite of the right answer, so a wrongly used
    // fallback shows. For empty it is the answer, again by its low byte: 0x101 gives 1, 0x100
    // gives 0.
    for (auto [property, fallback] : {std::pair<const char*, int32_t>{"num", 0}, {"zero", 1}, {"empty", 0x101}, {"empty", 0x100}})
        Log(std::string("GetBooleanProperty ") + property + " " + std::to_string(fallback) + " " +
            std::to_string(Slot<GetBooleanPropertyFn>(kGetBooleanProperty)(ts, property, fallback)));

    Slot<TextFn>(kDisplayTempFile)(ts, "/tmp/diff.txt");
    Slot<TextFn>(kRaiseException)(ts, "checkout failed");
    // Asked twice because the answer must repeat while the report on stderr appears once.
    for (int i = 0; i < 2; ++i) {
        TextResult key = nullptr;
        Slot<GetBaseRegistryKeyFn>(kGetBaseRegistryKey)(&key, ts);
        Log("GetBaseRegistryKey " + Text(key));
    }
    TextResult form = nullptr;
    Slot<GetFormNameFn>(kGetFormName)(&form, ts, 0);
    Log("GetFormName " + Text(form));
    Log("Class01 " + std::to_string(reinterpret_cast<intptr_t (*)(ToolServices*)>(ts->table[0])(ts)));
    Log("AddNotifier " + std::to_string(reinterpret_cast<intptr_t (*)(ToolServices*, intptr_t)>(ts->table[34])(ts, 0)));
    Log("ModalDialogBox " + std::to_string(reinterpret_cast<intptr_t (*)(ToolServices*, intptr_t, intptr_t, intptr_t,
                                                                         intptr_t, intptr_t)>(ts->table[11])(ts, 1, 2, 3, 4, 5)));
    Log("slot 19 " + std::to_string(reinterpret_cast<intptr_t (*)(ToolServices*)>(ts->table[19])(ts)));
    // ExecuteVerb is posted and returns to Java before the verb has run, so this last callback is
    // what marks its end.
    Slot<TextFn>(kTrace)(ts, "done 0");
}

// ---- the client ---------------------------------------------------------------------

void GetIDString(TextResult* result, ClientInterface*) {
    // Asks for the project name on this (non-loop) thread too.
    TextResult name = nullptr;
    // The bridge must answer here without touching the text the loop thread still holds;
    // SaveDesktop checks that afterwards.
    Slot<GetProjectNameFn>(kGetProjectName)(&name, gServices);
    Log("GetIDString (project " + std::string(name, 10) + ")");
    *result = "FakeVcs 1.0";
}

void ExecuteVerb(ClientInterface*, int32_t verb) {
    Log("ExecuteVerb " + std::to_string(verb));
    if (verb == 0) {
        ExerciseEverySlot();
    } else if (verb == 1) {
        int32_t units = -1;
        // The join makes the result visible before it is logged. Starting from -1 shows that the
        // refused call really returned 0.
        std::thread([&] { units = Slot<GetUnitCountFn>(kGetUnitCount)(gServices); }).join();
        Log("GetUnitCount from a thread without Java " + std::to_string(units));
        Slot<TextFn>(kTrace)(gServices, "done 1");
    }
}

void GetMenuName(TextResult* result, ClientInterface*) {
    Log("GetMenuName");
    *result = "&Fake VCS \xc3\xbc";  // a letter beyond ASCII, in the system code page (UTF-8)
}

// Verb 2 is within the count of 3 yet has a null text, which Java receives as an empty string.
void GetVerb(TextResult* result, ClientInterface*, int32_t verb) {
    Log("GetVerb " + std::to_string(verb));
    *result = verb == 0 ? "Check &In" : verb == 1 ? "Check &Out" : nullptr;
}

int32_t GetVerbCount(ClientInterface*) {
    Log("GetVerbCount");
    return 3;
}

int32_t GetVerbState(ClientInterface*, int32_t verb) {
    Log("GetVerbState " + std::to_string(verb));
    // Gives 1, 11 and 21 for verbs 0 to 2, so an index lost on the way changes the answer.
    return verb * 10 + 1;
}

void ProjectChange(ClientInterface*) { Log("ProjectChange"); }
void LoadDesktop(ClientInterface*) { Log("LoadDesktop"); }
// Compares the characters now behind the kept pointer with the copy. It also says "overwritten"
// when verb 0 has not run, as the pointer is then null.
void SaveDesktop(ClientInterface*) {
    Log(std::string("SaveDesktop; the loop thread's project name is ") +
        (gLoopProjectName && gLoopProjectCopy == gLoopProjectName ? "unchanged" : "overwritten"));
}

template <class F>
void* Entry(F* f) {
    return reinterpret_cast<void*>(f);
}

// The position is the slot number the bridge calls by, so entries must keep their order and the
// three leading nulls.
void* const kClientTable[kClientSlots] = {nullptr,
                                          nullptr,
                                          nullptr,
                                          Entry(&GetIDString),
                                          Entry(&ExecuteVerb),
                                          Entry(&GetMenuName),
                                          Entry(&GetVerb),
                                          Entry(&GetVerbCount),
                                          Entry(&GetVerbState),
                                          Entry(&ProjectChange),
                                          Entry(&LoadDesktop),
                                          Entry(&SaveDesktop)};
// Without the entry nothing refers to the client, hence the attribute.
[[maybe_unused]] ClientInterface gClient{kClientTable};

}  // namespace

#ifndef FAKE_VCS_NO_ENTRY
EXPORT ClientInterface* INITVCS0013(ToolServices* services) {
    // Must precede the Log call below, or the first line would be marked [other].
    gLoopThread = std::this_thread::get_id();
    gServices = services;
    Log("INITVCS0013 one=" + std::to_string(services->one));
    return &gClient;
}
#endif

EXPORT const char* FakeAddin_Log() {
    // Static, so the returned pointer outlives the call; it holds until the next call replaces the
    // text.
    static std::string copy;
    std::lock_guard<std::mutex> lock(gMutex);
    copy = gLog;
    return copy.c_str();
}
