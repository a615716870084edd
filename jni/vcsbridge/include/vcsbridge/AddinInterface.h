// The calls between the version-control bridge and a version-control add-in
// library, as both sides see them (C calling convention).
//
// The add-in exports INITVCS0013, which takes the bridge's ToolServices object
// and answers its client interface (null when it declines). Both objects begin
// with the address of a table of functions. A function whose result is text
// takes, first, the address of a word into which it stores the text's address,
// then the object, then its own arguments; every other function takes the
// object first and returns its result directly.
#pragma once

#include <cstdint>

namespace vcsbridge {

// Text that the bridge hands to the add-in: the add-in gets the address of
// `chars`; the count and length stand before it, in the add-in's string form.
struct ConstTextRecord {
    int32_t referenceCount;  // always -1: a constant
    int32_t length;          // bytes of text, at most 255
    char chars[256];         // the text and a NUL
    char end;                // always NUL
};
constexpr int kMaxText = 255;

struct ToolServices {
    void* const* table;  // kToolServicesSlots functions
    int32_t one;         // always 1
};
constexpr int kToolServicesSlots = 50;

// ToolServices slots that do something (the others report that they are unsupported).
enum ToolServicesSlot : int {
    kSaveProject = 6,
    kSaveFile = 8,
    kReloadFile = 10,
    kGetMainWindow = 14,
    kGetProjectName = 15,
    kGetUnitCount = 16,
    kGetUnitName = 17,
    kGetFormName = 20,
    kIsFileOpen = 22,
    kRaiseException = 40,
    kGetBaseRegistryKey = 41,
    kSetStringProperty = 42,
    kSetIntegerProperty = 43,
    kSetBooleanProperty = 44,
    kGetStringProperty = 45,
    kGetIntegerProperty = 46,
    kGetBooleanProperty = 47,
    kDisplayTempFile = 48,
    kTrace = 49,
};

using TextResult = const char*;
// Truth values are 32-bit words, 0 or 1; a truth-value argument counts by its low byte.
using SaveProjectFn = int32_t(ToolServices*);
using FileNameFn = int32_t(ToolServices*, const char* fileName);  // SaveFile, ReloadFile, IsFileOpen
using GetMainWindowFn = intptr_t(ToolServices*);
using GetProjectNameFn = void(TextResult* result, ToolServices*);
using GetUnitCountFn = int32_t(ToolServices*);
using GetUnitNameFn = void(TextResult* result, ToolServices*, int32_t index);
using GetFormNameFn = void(TextResult* result, ToolServices*, intptr_t unused);
using GetBaseRegistryKeyFn = void(TextResult* result, ToolServices*);
using TextFn = void(ToolServices*, const char* text);  // RaiseException, DisplayTempFile, Trace
using SetStringPropertyFn = void(ToolServices*, const char* name, const char* value);
using SetIntegerPropertyFn = void(ToolServices*, const char* name, int32_t value);
using SetBooleanPropertyFn = void(ToolServices*, const char* name, int32_t value);
using GetStringPropertyFn = void(TextResult* result, ToolServices*, const char* name, const char* defaultText);
using GetIntegerPropertyFn = int32_t(ToolServices*, const char* name, int32_t defaultValue);
using GetBooleanPropertyFn = int32_t(ToolServices*, const char* name, int32_t defaultValue);

struct ClientInterface {
    void* const* table;  // at least kClientSlots functions; the bridge calls slots 3 to 11
};
constexpr int kClientSlots = 12;

enum ClientSlot : int {
    kClientGetIDString = 3,
    kClientExecuteVerb = 4,
    kClientGetMenuName = 5,
    kClientGetVerb = 6,
    kClientGetVerbCount = 7,
    kClientGetVerbState = 8,
    kClientProjectChange = 9,
    kClientLoadDesktop = 10,
    kClientSaveDesktop = 11,
};

using ClientTextFn = void(TextResult* result, ClientInterface*);              // GetIDString, GetMenuName
using ClientVerbTextFn = void(TextResult* result, ClientInterface*, int32_t);  // GetVerb
using ClientVerbFn = void(ClientInterface*, int32_t verb);                    // ExecuteVerb
using ClientCountFn = int32_t(ClientInterface*);                              // GetVerbCount
using ClientVerbStateFn = int32_t(ClientInterface*, int32_t verb);            // GetVerbState
using ClientNotifyFn = void(ClientInterface*);                                // ProjectChange, LoadDesktop, SaveDesktop

// The add-in's entry.
constexpr const char* kAddinEntry = "INITVCS0013";
using AddinEntryFn = ClientInterface*(ToolServices*);

}  // namespace vcsbridge
