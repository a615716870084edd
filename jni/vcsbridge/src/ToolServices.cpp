// The ToolServices object the bridge hands to the add-in: 50 slots that either
// forward to a callback of the Java callback object or report that the slot is
// unsupported.
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "Bridge.h"
#include "JavaText.h"
#include "ThreadEnvRecord.h"
#include "platform/ConfiguredLibrary.h"

namespace vcsbridge {

const CallbackSpec kCallbacks[kCallbackCount] = {
    {"Trace", "(Ljava/lang/String;)V"},
    {"Message", "(Ljava/lang/String;)V"},
    {"SaveProject", "()Z"},
    {"SaveFile", "(Ljava/lang/String;)Z"},
    {"ReloadFile", "(Ljava/lang/String;)Z"},
    {"DisplayTempFile", "(Ljava/lang/String;)V"},
    {"GetProjectName", "()Ljava/lang/String;"},
    {"GetUnitCount", "()I"},
    {"GetUnitName", "(I)Ljava/lang/String;"},
    {"IsFileOpen", "(Ljava/lang/String;)Z"},
    {"RaiseException", "(Ljava/lang/String;)V"},
    {"SetProperty", "(Ljava/lang/String;Ljava/lang/String;)V"},
    {"GetProperty", "(Ljava/lang/String;)Ljava/lang/String;"},
};

Bridge& TheBridge() {
    static Bridge* bridge = new Bridge;  // outlives every thread that may still call in
    return *bridge;
}

void ReportProblem(const std::string& text) { std::fprintf(stderr, "vcsbridge: %s\n", text.c_str()); }

namespace {

// Text results, one record per slot and thread: a text handed to the add-in
// stays valid until the same thread calls the same slot again, whatever other
// threads do meanwhile.
thread_local ConstTextRecord tProjectName, tUnitName, tRegistryKey, tPropertyValue, tFormName;

void ShowUnsupported(const char* name) {
    // The IDE's box has no window here: the text goes to the error stream under its caption.
    std::fprintf(stderr,
                 "Severe Internal Error in Source Code Control: Unexpected use of unsupported ToolServices "
                 "function, %s. This application is likely to become unstable or cease to function.\n",
                 name);
}

// One slot's call into Java: the thread's environment and a local frame of its
// own (slots run inside a message loop that never returns to Java, so their
// local references must not pile up), under the bridge's lock.
class JavaCall {
public:
    explicit JavaCall(const char* slot) : lock_(TheBridge().mutex) {
        Bridge& b = TheBridge();
        env_ = RecordedEnvironment();
        if (!env_ && b.vm && b.vm->GetEnv(reinterpret_cast<void**>(&env_), JNI_VERSION_1_2) != JNI_OK) env_ = nullptr;
        if (!env_) {
            ReportProblem(std::string("ToolServices function ") + slot + " was called on a thread without a Java environment");
            return;
        }
        if (!b.callbacks) {
            ReportProblem(std::string("ToolServices function ") + slot + " was called without a callback object");
            env_ = nullptr;
            return;
        }
        framed_ = env_->PushLocalFrame(8) == JNI_OK;
        if (!framed_) env_ = nullptr;
    }
    ~JavaCall() {
        if (framed_) env_->PopLocalFrame(nullptr);
    }
    JavaCall(const JavaCall&) = delete;
    JavaCall& operator=(const JavaCall&) = delete;

    explicit operator bool() const { return env_ != nullptr; }
    JNIEnv* env() const { return env_; }
    jobject callbacks() const { return TheBridge().callbacks; }
    jmethodID method(Callback cb) const { return TheBridge().methods[cb]; }

    // After a callback: a Java exception it threw is shown and cleared (the
    // add-in cannot take it); false when there was one.
    bool Returned() {
        if (!env_->ExceptionCheck()) return true;
        env_->ExceptionDescribe();
        env_->ExceptionClear();
        return false;
    }

private:
    std::lock_guard<std::recursive_mutex> lock_;
    JNIEnv* env_ = nullptr;
    bool framed_ = false;
};

// Decimal value with leading blanks and a sign; reading stops at the first
// non-digit; saturates at the 32-bit range.
int32_t DecimalValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) break;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t BooleanCallback(const char* slot, Callback cb, const char* fileName) {
    JavaCall call(slot);
    if (!call) return 0;
    const jboolean r = call.env()->CallBooleanMethod(call.callbacks(), call.method(cb), AnsiToJava(call.env(), fileName));
    return call.Returned() && r ? 1 : 0;
}

void TextCallback(const char* slot, Callback cb, const char* text) {
    JavaCall call(slot);
    if (!call) return;
    call.env()->CallVoidMethod(call.callbacks(), call.method(cb), AnsiToJava(call.env(), text));
    call.Returned();
}

// The property's text from GetProperty; empty when there is none.
std::string PropertyText(JavaCall& call, const char* name) {
    auto value = static_cast<jstring>(
        call.env()->CallObjectMethod(call.callbacks(), call.method(kCbGetProperty), AnsiToJava(call.env(), name)));
    return call.Returned() ? JavaToAnsi(call.env(), value) : std::string();
}

void SetProperty(const char* slot, const char* name, const std::string& value) {
    JavaCall call(slot);
    if (!call) return;
    JNIEnv* env = call.env();
    env->CallVoidMethod(call.callbacks(), call.method(kCbSetProperty), AnsiToJava(env, name), AnsiToJava(env, value.c_str()));
    call.Returned();
}

// ---- the slots ----------------------------------------------------------------------

int32_t SaveProject(ToolServices*) {
    JavaCall call("SaveProject");
    if (!call) return 0;
    const jboolean r = call.env()->CallBooleanMethod(call.callbacks(), call.method(kCbSaveProject));
    return call.Returned() && r ? 1 : 0;
}

int32_t SaveFile(ToolServices*, const char* fileName) { return BooleanCallback("SaveFile", kCbSaveFile, fileName); }
int32_t ReloadFile(ToolServices*, const char* fileName) { return BooleanCallback("ReloadFile", kCbReloadFile, fileName); }
int32_t IsFileOpen(ToolServices*, const char* fileName) { return BooleanCallback("IsFileOpen", kCbIsFileOpen, fileName); }

// There are no top-level windows of the IDE's kind to find from here: the
// answer is the desktop's (0, no owner).
intptr_t GetMainWindow(ToolServices*) { return 0; }

void GetProjectName(TextResult* result, ToolServices*) {
    std::string text;
    if (JavaCall call("GetProjectName"); call) {
        auto s = static_cast<jstring>(call.env()->CallObjectMethod(call.callbacks(), call.method(kCbGetProjectName)));
        if (call.Returned()) text = JavaToAnsi(call.env(), s);
    }
    *result = StoreText(tProjectName, text);
}

int32_t GetUnitCount(ToolServices*) {
    JavaCall call("GetUnitCount");
    if (!call) return 0;
    const jint n = call.env()->CallIntMethod(call.callbacks(), call.method(kCbGetUnitCount));
    return call.Returned() ? n : 0;
}

void GetUnitName(TextResult* result, ToolServices*, int32_t index) {
    std::string text;
    if (JavaCall call("GetUnitName"); call) {
        auto s = static_cast<jstring>(call.env()->CallObjectMethod(call.callbacks(), call.method(kCbGetUnitName), index));
        if (call.Returned()) text = JavaToAnsi(call.env(), s);
    }
    *result = StoreText(tUnitName, text);
}

intptr_t Slot19(intptr_t) { return 0; }

void GetFormName(TextResult* result, ToolServices*, intptr_t) {
    ShowUnsupported("GetFormName");
    *result = StoreText(tFormName, "Internal Error!");
}

// The add-in's arguments are forwarded to the Java callback of the same name.
void RaiseException(ToolServices*, const char* text) { TextCallback("RaiseException", kCbRaiseException, text); }

void GetBaseRegistryKey(TextResult* result, ToolServices*) {
    static std::atomic<bool> shown{false};
    if (!shown.exchange(true)) ShowUnsupported("GetBaseRegistryKey");
    *result = StoreText(tRegistryKey, "Software\\Corvane\\Vantor\\3.0");
}

void SetStringProperty(ToolServices*, const char* name, const char* value) {
    SetProperty("SetStringProperty", name, value ? value : "");
}
void SetIntegerProperty(ToolServices*, const char* name, int32_t value) {
    SetProperty("SetIntegerProperty", name, std::to_string(value));
}
void SetBooleanProperty(ToolServices*, const char* name, int32_t value) {
    SetProperty("SetBooleanProperty", name, (value & 0xFF) != 0 ? "1" : "0");
}

void GetStringProperty(TextResult* result, ToolServices*, const char* name, const char* defaultText) {
    std::string text;
    if (JavaCall call("GetStringProperty"); call) text = PropertyText(call, name);
    // An empty value hands back the caller's own default text.
    *result = text.empty() ? defaultText : StoreText(tPropertyValue, text);
}

int32_t GetIntegerProperty(ToolServices*, const char* name, int32_t defaultValue) {
    std::string text;
    if (JavaCall call("GetIntegerProperty"); call) text = PropertyText(call, name);
    return text.empty() ? defaultValue : DecimalValue(text);
}

int32_t GetBooleanProperty(ToolServices*, const char* name, int32_t defaultValue) {
    std::string text;
    if (JavaCall call("GetBooleanProperty"); call) text = PropertyText(call, name);
    if (text.empty()) return (defaultValue & 0xFF) != 0 ? 1 : 0;
    return DecimalValue(text) != 0 ? 1 : 0;
}

void DisplayTempFile(ToolServices*, const char* text) { TextCallback("DisplayTempFile", kCbDisplayTempFile, text); }
void Trace(ToolServices*, const char* text) {
    JavaCall call("Trace");
    if (!call) return;
    call.env()->CallVoidMethod(call.callbacks(), TheBridge().traceMethod, AnsiToJava(call.env(), text));
    call.Returned();
}

// ---- unsupported slots ----------------------------------------------------------------

const char* const kUnsupportedNames[40] = {
    "Class01", "Class02", "Class03", "CloseProject", "OpenProject", "OpenProjectInfo", nullptr, "CloseFile",
    nullptr, "OpenFile", nullptr, "ModalDialogBox", "CreateModule", "CreateModuleEx", nullptr, nullptr,
    nullptr, nullptr, "EnumProjectUnits", nullptr, nullptr, "GetCurrentFile", nullptr, "GetNewModuleName",
    "GetModuleCount", "GetModuleName", "GetComponentCount", "GetCompomentName", "RegisterFileSystem",
    "UnRegisterFileSystem", "GetFileSystem", "GetModuleInterface", "GetFormModuleInterface", "GetMainMenu",
    "AddNotifier", "RemoveNotifier", "NewPascalString", "FreePascalString", "ReferencePascalString",
    "AssignPascalString"};

// A slot that takes `Args` words (result word and object included), shows the
// unsupported box and answers `Result`; it never touches its arguments.
template <int Slot, intptr_t Result, class Words>
struct Unsupported;
template <int Slot, intptr_t Result, std::size_t... I>
struct Unsupported<Slot, Result, std::index_sequence<I...>> {
    static intptr_t Call(decltype(I, intptr_t{})...) {
        ShowUnsupported(kUnsupportedNames[Slot]);
        return Result;
    }
};

template <class F>
void* Entry(F* f) {
    return reinterpret_cast<void*>(f);
}
template <int Slot, int Args, intptr_t Result = 0>
void* U() {
    return Entry(&Unsupported<Slot, Result, std::make_index_sequence<Args>>::Call);
}

void* const kSlots[kToolServicesSlots] = {
    U<0, 1>(), U<1, 1>(), U<2, 1>(), U<3, 1>(), U<4, 2>(), U<5, 2>(), Entry(&SaveProject), U<7, 2>(),
    Entry(&SaveFile), U<9, 2>(), Entry(&ReloadFile), U<11, 6>(), U<12, 5>(), U<13, 8>(), Entry(&GetMainWindow),
    Entry(&GetProjectName), Entry(&GetUnitCount), Entry(&GetUnitName), U<18, 3>(), Entry(&Slot19),
    Entry(&GetFormName), U<21, 2>(), Entry(&IsFileOpen), U<23, 3>(), U<24, 1>(), U<25, 2>(), U<26, 2>(),
    U<27, 4>(), U<28, 2>(), U<29, 2>(), U<30, 2>(), U<31, 2>(), U<32, 2>(), U<33, 1>(), U<34, 2, 1>(),
    U<35, 2, 1>(), U<36, 2>(), U<37, 2>(), U<38, 2>(), U<39, 3>(),
    // 40 to 49
    Entry(&RaiseException), Entry(&GetBaseRegistryKey), Entry(&SetStringProperty), Entry(&SetIntegerProperty),
    Entry(&SetBooleanProperty), Entry(&GetStringProperty), Entry(&GetIntegerProperty), Entry(&GetBooleanProperty),
    Entry(&DisplayTempFile), Entry(&Trace)};

ToolServices gToolServices{kSlots, 1};

}  // namespace

ToolServices* TheToolServices() { return &gToolServices; }

}  // namespace vcsbridge
