// A debuggee of the Java back end: the bridged Java process, its threads and
// inspectors, and the callback object whose calls reach the debug process on
// the main thread.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "ide/bridge/JniVM.h"
#include "ide/debugger/javabackend/VEruvi.h"
#include "platform/Dispatcher.h"
#include "platform/Time.h"

namespace ide::debugger {
namespace veruvi {

namespace fs = std::filesystem;

// Gets a plain interface for the new object first, then casts it to T. A missing VM, a standard
// exception from CreateObject, an empty result and a failed cast all end in the same
// std::runtime_error, so callers need no null check.
template <class T>
ComPtr<T> MakeJavaObject(const char16_t* className, const char* message) {
    bridge::IJniVM* vm = bridge::MainVM();
    if (!vm) throw std::runtime_error(message);
    ComPtr<bridge::IInterface> out;
    try {
        vm->CreateObject(className, T::IID, out, 0);
    } catch (const std::exception&) {
        throw std::runtime_error(message);
    }
    ComPtr<T> made = out ? bridge::CastTo<T>(out.Get()) : ComPtr<T>();
    if (!made) throw std::runtime_error(message);
    return made;
}
// The header only declares the template and the body is here, so another source file that makes a
// Jni_ITVEruvi links against this instantiation. A further type used outside this file needs its
// own line.
template ComPtr<bridge::Jni_ITVEruvi> MakeJavaObject(const char16_t*, const char*);

namespace {

// Writes at most size - 1 bytes and ends them with a zero: "hello" into a buffer of 4 becomes
// "hel". A null buffer or a size of 0 or less is left alone.
void CopyText(const std::string& text, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// Numbers arrive from the Java side as text. Text without a leading number, or one too large for a
// long, counts as 0 instead of throwing into the callers; trailing text is ignored, so "12ab"
// gives 12.
int32_t Num(const std::string& s) {
    try {
        return int32_t(std::stol(s));
    } catch (...) {
        return 0;
    }
}

// With bit 1 set, exactly one of the bits 2, 4 and 8 is kept beside it, the lowest first: 7 gives
// 3, 12 + 1 gives 5, 17 gives 1. Without bit 1 only the exact values 16 and 32 pass; the rest,
// such as 48, becomes 64.
uint8_t MapState(int32_t v) {
    if (v & 1) return (v & 2) ? 3 : (v & 4) ? 5 : (v & 8) ? 9 : 1;
    return v == 16 ? 16 : v == 32 ? 32 : 64;
}

// Reduces the mask to its lowest set bit among 2, 4, 8, 16 and 32, so 12 gives 4. When none of
// them is set the result is 1.
uint8_t MapDetail(int32_t v) {
    return (v & 2) ? 2 : (v & 4) ? 4 : (v & 8) ? 8 : (v & 0x10) ? 16 : (v & 0x20) ? 32 : 1;
}

// The program's class: its path below an entry of the class path, points for slashes.
std::string ClassNameOf(const std::string& program, const std::string& classPath) {
    // Paths are normalised and compared as text, without a look at the disk, so neither the
    // program nor the class path entry has to exist.
    fs::path p = fs::path(program).lexically_normal();
    std::string stem = p.stem().string();
    size_t start = 0;
    // The bound is inclusive because start may stand just past a trailing colon. After the last
    // entry start is size + 1, which ends the loop, also for an empty class path.
    while (start <= classPath.size()) {
        size_t end = classPath.find(':', start);
        if (end == std::string::npos) end = classPath.size();
        std::string entry = classPath.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        fs::path rel = p.lexically_relative(fs::path(entry).lexically_normal());
        // Empty means the two paths cannot be related (one absolute, one relative); a leading ".."
        // means the program lies outside this entry. The first entry that fits wins, so the order
        // of the class path matters.
        if (rel.empty() || rel.string().rfind("..", 0) == 0) continue;
        // Example: /p/src/a/B.java under the entry /p/src is a/B.java here, then a/B, and is
        // returned as a.B.
        rel.replace_extension();
        std::string name = rel.generic_string();
        std::replace(name.begin(), name.end(), '/', '.');
        return name;
    }
    // No entry holds the program: the bare file name without its extension has to do, as for a
    // class without a package.
    return stem;
}

}  // namespace

// ---- the callback object --------------------------------------------------------

void TMyVEruviProcCallback::OnMain(const std::function<void(ITDebugProcCallback&, TMyVEruviProcess&)>& fn) {
    // fn may lead to the process being freed, which drops that side's reference to this object;
    // this one keeps the object alive until the call is over.
    ComPtr<TMyVEruviProcCallback> keep(this);
    auto run = [this, &fn] {
        ITDebugProcCallback* ide;
        TMyVEruviProcess* p;
        {
            // The pointers are read when run executes, after any wait for the main thread, so a
            // Detach in the meantime is noticed. The lock is given up before fn is called: fn may
            // end in Detach, which takes the same non-recursive mutex.
            std::lock_guard<std::mutex> l(m_);
            ide = ide_;
            p = process_;
        }
        if (ide && p) fn(*ide, *p);
    };
    platform::Dispatcher* d = platform::MainDispatcher();
    // On the main thread the call is made directly, as waiting there for itself would hang. From
    // elsewhere Send has to wait for the end, because run refers to fn and to the caller's local
    // results.
    if (!d || d->IsMainThread())
        run();
    else
        d->Send(run);
}

void TMyVEruviProcCallback::processMessages() {
    // Off the main thread only this thread's own messages would be handled: nothing of the IDE.
    platform::Dispatcher* d = platform::MainDispatcher();
    if (d && !d->IsMainThread()) return;
    ITDebugProcCallback* ide;
    {
        // Only the copy is made under the lock. The messages handled below can lead to Detach,
        // which needs the mutex.
        std::lock_guard<std::mutex> l(m_);
        ide = ide_;
    }
    if (ide) ide->processMessages();
}

void TMyVEruviProcCallback::onProcessGone() {
    platform::Dispatcher* d = platform::MainDispatcher();
    if (d && !d->IsMainThread()) {
        // A running getInfo or newInspect finishes first: the wait is here, off the main thread.
        for (;;) {
            {
                // The process is looked at under the lock: its destructor calls Detach, which
                // waits for this mutex, so it cannot go between the null test and the read of
                // busy. The lock is dropped before each sleep to let Detach in.
                std::lock_guard<std::mutex> l(m_);
                if (!process_ || !process_->busy) break;
            }
            platform::SleepMs(10);
        }
    }
    // The posted call below holds this reference too, so the object outlives the present call
    // until the repeated report has run.
    ComPtr<TMyVEruviProcCallback> self(this);
    OnMain([d, self](ITDebugProcCallback& ide, TMyVEruviProcess& p) {
        if (p.busy) {
            // Became busy meanwhile (the report was served inside that call): reported after it.
            if (d) d->Post([self] { self->onProcessGone(); });
            return;
        }
        // terminate() is still inside its Java call, and a report now could free the process under
        // it. The report is only noted; terminate() makes it once that call has returned.
        if (p.terminating) {
            p.goneWhileTerminating = true;
            return;
        }
        ide.onProcessGone();  // the debug process may free the process here
    });
}

void TMyVEruviProcCallback::onTerminate() {
    OnMain([](ITDebugProcCallback& ide, TMyVEruviProcess&) { ide.onTerminate(); });
}

// GetJThreadObject hands out a reference of its own, which is released after the IDE's callback.
// It keeps the thread object alive during the callback even if the process drops its list.
void TMyVEruviProcCallback::onThreadStop(int32_t id) {
    OnMain([id](ITDebugProcCallback& ide, TMyVEruviProcess& p) {
        TMyVEruviThread* t = p.GetJThreadObject(id);
        ide.onThreadStop(t);
        t->Release();
    });
}

void TMyVEruviProcCallback::onThreadGone(int32_t id) {
    // The IDE is told before the thread leaves the list, so getThreadById still finds it during
    // the callback. RemoveJThread gives up the list's reference, the Release after it the one
    // taken here.
    OnMain([id](ITDebugProcCallback& ide, TMyVEruviProcess& p) {
        TMyVEruviThread* t = p.GetJThreadObject(id);
        ide.onThreadGone(t, true);
        p.RemoveJThread(t);
        t->Release();
    });
}

void TMyVEruviProcCallback::onThreadCreate(int32_t id) {
    OnMain([id](ITDebugProcCallback& ide, TMyVEruviProcess& p) {
        TMyVEruviThread* t = p.GetJThreadObject(id);
        ide.onThreadCreate(t, true);
        t->Release();  // the list keeps its own reference
    });
}

// The answer crosses as two texts: the full name the IDE filled in, and "1" or "0" for its result.
// After Detach the lambda does not run and the answer is an empty name with "0".
std::optional<std::vector<std::string>> TMyVEruviProcCallback::onClassLoad(const std::string& className) {
    std::string full;
    bool traced = false;
    OnMain([&](ITDebugProcCallback& ide, TMyVEruviProcess&) { traced = ide.onClassLoad(className, full); });
    return std::vector<std::string>{full, traced ? "1" : "0"};
}

void TMyVEruviProcCallback::onClassUnload(const std::string& className) {
    OnMain([&](ITDebugProcCallback& ide, TMyVEruviProcess&) { ide.onClassUnload(className); });
}

// Without an IDE to ask, after Detach, the answer stays false. The same start value serves
// onBkptHit and readyToRun.
bool TMyVEruviProcCallback::onExceptionRaised(int32_t unitId, int32_t line, int32_t moduleId, int32_t threadId,
                                              int32_t kind, const std::string& text) {
    bool r = false;
    OnMain([&](ITDebugProcCallback& ide, TMyVEruviProcess& p) {
        TMyVEruviThread* t = p.GetJThreadObject(threadId);
        r = ide.onExceptionRaised({unitId, line, moduleId}, t, uint8_t(kind), text, true);
        t->Release();
    });
    return r;
}

// The tag comes back as the small number that TagNumber gave out for breakpointAdd; TagOf turns it
// into the IDE's own tag, or null for a number it does not know.
bool TMyVEruviProcCallback::onBkptHit(int32_t tag, int32_t unitId, int32_t line, int32_t moduleId, int32_t threadId) {
    bool r = false;
    OnMain([&](ITDebugProcCallback& ide, TMyVEruviProcess& p) {
        TMyVEruviThread* t = p.GetJThreadObject(threadId);
        r = ide.onBkptHit(p.TagOf(tag), {unitId, line, moduleId}, t);
        t->Release();
    });
    return r;
}

void TMyVEruviProcCallback::onBkptVerify(int32_t tag, uint8_t invalid) {
    OnMain([&](ITDebugProcCallback& ide, TMyVEruviProcess& p) { ide.onBkptVerify(p.TagOf(tag), invalid != 0); });
}

// The "?" stands both for a failed evaluation and for a call after Detach. A value of 42 returns
// as " 42", with the blank in front.
std::string TMyVEruviProcCallback::evaluateExpr(const std::string& expr, int32_t threadId, int32_t unitId,
                                                int32_t line, int32_t moduleId) {
    std::string out = "?";
    OnMain([&](ITDebugProcCallback& ide, TMyVEruviProcess& p) {
        // A blank, then the value: 1026 bytes for a value of at most 1024.
        std::vector<char> buffer(1026, 0);
        buffer[0] = ' ';
        TMyVEruviThread* t = p.GetJThreadObject(threadId);
        // The value starts at index 1 and may fill 1024 bytes, up to index 1024. Index 1025
        // remains for the closing zero, so the string below ends even when the value fills its
        // whole space.
        int32_t ok = ide.evaluateExpr(expr.c_str(), t, {unitId, line, moduleId}, buffer.data() + 1, 1024);
        t->Release();
        buffer.back() = 0;
        out = ok ? std::string(buffer.data()) : std::string("?");
    });
    return out;
}

std::string TMyVEruviProcCallback::formFullName(const std::string& className, const std::string& fileName) {
    std::string out;
    OnMain([&](ITDebugProcCallback& ide, TMyVEruviProcess&) { out = ide.formFullName(className, fileName); });
    return out;
}

bool TMyVEruviProcCallback::readyToRun() {
    bool r = false;
    OnMain([&](ITDebugProcCallback& ide, TMyVEruviProcess&) { r = ide.readyToRun(); });
    return r;
}

// ---- the process ----------------------------------------------------------------

TMyVEruviProcess::TMyVEruviProcess(ITDebugProcCallback* callback, const std::string& program,
                                   const std::string& arguments, std::unique_ptr<TDebugEnvironment> environment,
                                   const std::string& workingDirectory, const std::string& jdk,
                                   const std::string& host, uint8_t kind)
    : workingDirectory_(workingDirectory) {
    // Without a session java_ stays null, and the methods of the process that use it test for
    // that. A caller learns of the failure from creationFailed(), not from an exception.
    TMyVEruviSession* session = TMyVEruvi::Root().GetSession(jdk, host);
    if (!session) {
        creationFailed_ = true;
        return;
    }
    ShowStatus("Debugging", "Connecting to \"" + session->getJdkName() + "\" debug session...");
    // The destructor clears the status line on every way out of the constructor: the early
    // returns, the normal end and an exception from a Java call.
    struct ClearStatus {
        ~ClearStatus() { ShowStatus("", ""); }
    } clearStatus;
    try {
        java_ = MakeJavaObject<bridge::Jni_ITDebugProcess>(
            u"com/corvane/tarnwick/debugger/javaport/implementation/TJniDebugProcess",
            "Could not create java object com.corvane.tarnwick.debugger.TVEruviProcApi");
    } catch (const std::exception&) {
        creationFailed_ = true;
        return;
    }
    // Made before init, which passes it to the Java side: calls may come back from then on.
    callbackObject = ComPtr<TMyVEruviProcCallback>(new TMyVEruviProcCallback(callback, this));
    // The child's environment: the one given, else ours. Its working directory
    // travels as its PWD, so the IDE's own current directory stays as it is.
    std::vector<std::string> env = environment ? *environment : platform::CurrentEnvironmentLines();
    std::string classPath;
    // An inherited PWD goes first, so that the one added below is the only one. With an empty
    // working directory the child gets none at all.
    env.erase(std::remove_if(env.begin(), env.end(), [](const std::string& l) { return l.rfind("PWD=", 0) == 0; }),
              env.end());
    if (!workingDirectory.empty()) env.push_back("PWD=" + workingDirectory);
    // The 10 characters of "CLASSPATH=" are cut off. If the variable occurs more than once, the
    // last one counts.
    for (const std::string& l : env)
        if (l.rfind("CLASSPATH=", 0) == 0) classPath = l.substr(10);
    // Empty for a local session, and also for a remote one whose project names no remote class
    // path; the local class path is used in both cases.
    const std::string remotePath = session->isRemote() ? session->RemoteClassPath() : std::string();
    // The program's class: its file below an entry of the local class path, else of the remote one.
    programName_ = ClassNameOf(program, remotePath.empty() ? classPath : classPath + ":" + remotePath);
    if (session->isRemote()) {
        // The program runs on the server's machine: its environment there, the project's remote class path.
        if (!remotePath.empty()) classPath = remotePath;
        java_->init(kind, callbackObject.Get(), programName_, arguments, nullptr, "\"" + classPath + "\"");
        processId = java_->getId();
        // The parameters go to a process that exists on the Java side, so its id is fetched first;
        // a negative id means init did not make one.
        if (processId >= 0) setVMParam(session->ProjectVmParameters().c_str());
    } else {
        java_->init(kind, callbackObject.Get(), programName_, arguments, &env, "\"" + classPath + "\"");
    }
    processId = java_->getId();
    // A negative id marks a failed creation. The session is told of the process only after this
    // test, so it does not get to see such an id.
    if (processId < 0) {
        creationFailed_ = true;
        return;
    }
    session->newProcess(processId);
}

TMyVEruviProcess::~TMyVEruviProcess() {
    // This is the reference getFirstThread() took for its cache; the list has one of its own for
    // the same thread, released in the loop below.
    if (firstThread_) firstThread_->Release();
    // Java calls for this process no longer reach the IDE.
    if (callbackObject) callbackObject->Detach();
    callbackObject = nullptr;
    // A thread the IDE still holds a reference to lives on after this loop. ForgetProcess takes
    // its pointer to this object away; its methods test for null and then use -1 as the process id
    // or do nothing.
    for (TMyVEruviThread* t : threads_) {
        t->ForgetProcess();
        t->Release();
    }
    threads_.clear();
    java_ = nullptr;
}

// 0 and the codes 2 to 5 pass unchanged; anything else becomes the general failure 1, so both 7
// and -1 give 1. attachProcess maps its result the same way.
uint8_t TMyVEruviProcess::prepareToRun(bool stayAtStart) {
    if (!java_) return kRunFailed;
    int32_t r = java_->prepareToRun(stayAtStart ? 1 : 0);
    return r == 0 ? 0 : (r >= 2 && r <= 5) ? uint8_t(r) : 1;
}

uint8_t TMyVEruviProcess::attachProcess(const std::string& host, const std::string& second) {
    if (!java_) return kRunFailed;
    int32_t r = java_->attachProcess(host, second);
    return r == 0 ? 0 : (r >= 2 && r <= 5) ? uint8_t(r) : 1;
}

void TMyVEruviProcess::setVMOptions(TLogOptions options) {
    int32_t mask = 0;
    // The options are renumbered for the Java side: option n becomes bit n - 1, whatever its bit
    // in TLogOptions. Options 1 and 3 together give the mask 5.
    for (int n = 1; n <= 9; ++n)
        if (options & LogOption(n)) mask |= 1 << (n - 1);
    if (java_) java_->setVMOptions(mask);
}

void TMyVEruviProcess::setVMParam(const char* params) {
    // The added setting makes the debuggee run without the just-in-time compiler. It stands last,
    // after the caller's parameters, and the blanks keep it apart from its neighbours. It is sent
    // even when params is null or empty.
    if (java_) java_->setVMParam(std::string(params ? params : "") + " -Djava.compiler=NONE ");
}

void TMyVEruviProcess::run() {
    if (java_) java_->run();
}

void TMyVEruviProcess::stop() {
    if (java_) java_->stop();
}

// While the flag is set, onProcessGone() only notes the end of the process. The flag must be
// cleared on the exception path too, or later reports would be held back for good.
void TMyVEruviProcess::terminate() {
    if (!java_) return;
    terminating = true;
    ComPtr<bridge::Jni_ITDebugProcess> keep = java_;
    try {
        keep->terminate();
    } catch (...) {
        terminating = false;
        throw;
    }
    terminating = false;
    if (goneWhileTerminating) {
        goneWhileTerminating = false;
        // Reported now, once; the debug process may free this object here.
        ComPtr<TMyVEruviProcCallback> cb = callbackObject;
        // The local reference carries the callback object through the call even if the report
        // frees this process. For the same reason no member may be touched after this line.
        if (cb) cb->OnMain([](ITDebugProcCallback& ide, TMyVEruviProcess&) { ide.onProcessGone(); });
    }
}

bool TMyVEruviProcess::runToCursor(const TDebugSrcLocation& location) {
    // stepping is shared with the threads' Step: one step or run to the cursor at a time, and a
    // second request made meanwhile is refused. It is reset on both ways out of the Java call.
    if (stepping || !java_) return false;
    stepping = true;
    bool r = false;
    try {
        r = java_->runToCursor(location.fileName, location.line);
    } catch (...) {
        stepping = false;
        throw;
    }
    stepping = false;
    return r;
}

// The number is the tag's place in the list, counted from 1, and a known tag gets its old number
// again. Entries are not removed, since numbers already given to the Java side must keep their
// meaning.
int32_t TMyVEruviProcess::TagNumber(TBreakpointTag tag) {
    auto it = std::find(tags_.begin(), tags_.end(), tag);
    if (it != tags_.end()) return int32_t(it - tags_.begin()) + 1;
    tags_.push_back(tag);
    return int32_t(tags_.size());
}

TBreakpointTag TMyVEruviProcess::TagOf(int32_t number) const {
    // 0, negative numbers and numbers not given out yet yield null.
    return number >= 1 && size_t(number) <= tags_.size() ? tags_[size_t(number - 1)] : nullptr;
}

TBreakpointHandle TMyVEruviProcess::breakpointAdd(const TDebugSrcLocation& location, TBreakpointTag tag) {
    if (!java_) return nullptr;
    int32_t h = java_->breakpointAdd(location.fileName, location.line, TagNumber(tag));
    // The handle is the Java side's number in the shape of a pointer, not an address: it must not
    // be followed. breakpointDelete and breakpointEnable turn it back into the number. A Java
    // result of 0 looks the same as no handle.
    return reinterpret_cast<TBreakpointHandle>(intptr_t(h));
}

void TMyVEruviProcess::breakpointDelete(TBreakpointHandle handle, TBreakpointTag tag) {
    if (java_) java_->breakpointDelete(int32_t(reinterpret_cast<intptr_t>(handle)), TagNumber(tag));
}

void TMyVEruviProcess::breakpointEnable(TBreakpointHandle handle, bool enable) {
    if (java_) java_->breakpointEnable(int32_t(reinterpret_cast<intptr_t>(handle)), enable ? 1 : 0);
}

// The caller gets a reference and must Release it, whether the thread was known or not.
TMyVEruviThread* TMyVEruviProcess::GetJThreadObject(int32_t id) {
    for (TMyVEruviThread* t : threads_)
        if (t->getId() == id) {
            t->AddRef();
            return t;
        }
    auto* t = new TMyVEruviThread(this, id);
    threads_.push_back(t);
    // A new thread starts with one reference, which belongs to the list; this second one is the
    // caller's.
    t->AddRef();
    return t;
}

void TMyVEruviProcess::RemoveJThread(TMyVEruviThread* thread) {
    for (auto it = threads_.begin(); it != threads_.end(); ++it)
        if ((*it)->Java() == thread->Java()) {
            TMyVEruviThread* t = *it;
            threads_.erase(it);
            t->Release();
            return;
        }
}

ITDebugThread* TMyVEruviProcess::getFirstThread() {
    // The reference is kept by the process and released in its destructor. Unlike with
    // GetJThreadObject, the caller gets none and must not release the result.
    if (!firstThread_ && java_) firstThread_ = GetJThreadObject(java_->getFirstThread());
    return firstThread_;
}

TDebugThreadList* TMyVEruviProcess::getThreadIdList() {
    if (!java_) return nullptr;
    auto ids = java_->getThreadIdList();
    if (!ids || ids->empty()) return nullptr;
    auto* list = new TDebugThreadList;
    // Each entry carries a reference of its own, so the list has to go back through
    // freeThreadList; a plain delete would leave the threads alive. Threads not seen before are
    // created here.
    for (const std::string& id : *ids) list->push_back(GetJThreadObject(Num(id)));
    return list;
}

void TMyVEruviProcess::freeThreadList(TDebugThreadList* list) {
    if (!list) return;
    for (ITDebugThread* t : *list) static_cast<TMyVEruviThread*>(t)->Release();
    delete list;
}

// Only looks among the threads already listed and makes none. The result comes without a
// reference.
ITDebugThread* TMyVEruviProcess::getThreadById(int32_t id) {
    for (TMyVEruviThread* t : threads_)
        if (t->getId() == id) return t;
    return nullptr;
}

std::string TMyVEruviProcess::getSourceName(const TDebugCodePos& pos) {
    // Names are remembered by unit alone: line and module play no part, so the first answer for a
    // unit serves every later position in it.
    for (auto& [name, unit] : sourceNames_)
        if (unit == pos.unitId) return name;
    if (!java_) return {};
    std::string name = java_->getSourceName(pos.unitId, pos.line, pos.moduleId);
    sourceNames_.emplace_back(name, pos.unitId);
    return name;
}

TDebugLineList* TMyVEruviProcess::getSourceLines(const std::string& className) {
    if (!java_) return nullptr;
    auto lines = java_->getSourceLines(className);
    if (!lines || lines->empty()) return nullptr;
    auto* out = new TDebugLineList;
    for (const std::string& l : *lines) out->push_back(Num(l));
    return out;
}

bool TMyVEruviProcess::getNextEvent(TDebugEvent& event) {
    if (!java_) return false;
    auto e = java_->getNextEvent();
    // An event consists of exactly two texts, the kind bits and the message; any other answer
    // counts as no event.
    if (!e || e->size() != 2) return false;
    int32_t bits = Num((*e)[0]);
    // The order decides when several bits are set: 0x84 is output, not process exit. Without a
    // known bit the kind is kEventNone with an empty text, yet the method still returns true.
    // Texts are cut to 255 bytes.
    event.kind = (bits & 2) ? kEventProcessStart : (bits & 0x80) ? kEventOutput : (bits & 0x100) ? kEventErrorOutput
                 : (bits & 4) ? kEventProcessExit : kEventNone;
    event.text = event.kind == kEventNone ? std::string() : (*e)[1].substr(0, 255);
    return true;
}

bool TMyVEruviProcess::isClassDerived(const char* className, const char* baseName) {
    return java_ && java_->isClassDerived(className ? className : "", baseName ? baseName : "");
}

void TMyVEruviProcess::cleanUpRemoteProcess() {
    if (java_) java_->cleanUpRemoteProcess();
}

// ---- threads --------------------------------------------------------------------

TMyVEruviThread::TMyVEruviThread(TMyVEruviProcess* process, int32_t id) : id_(id), process_(process) {
    java_ = MakeJavaObject<bridge::Jni_ITDebugThread>(
        u"com/corvane/tarnwick/debugger/javaport/implementation/TJniDebugThread",
        "Could not create java object com.corvane.tarnwick.debugger.TVEruviThread");
    // The Java object is tied to its thread by the two ids alone; -1 stands for no process.
    java_->init(id, process ? process->processId : -1);
}

void TMyVEruviThread::Step(bool into) {
    TMyVEruviProcess* p = process_;
    if (!p || p->stepping) return;
    ComPtr<TMyVEruviProcCallback> cb = p->callbackObject;
    // The IDE is asked before each step. A callback object that is already detached answers false,
    // so no step starts then either.
    if (!cb || !cb->readyToRun()) return;
    p->stepping = true;
    platform::Dispatcher* d = platform::MainDispatcher();
    try {
        // Steps run on the main thread. From another thread the call is sent there and waited for,
        // so stepping stays set until the step has returned.
        if (!d || d->IsMainThread())
            StepOnMain(into);
        else
            d->Send([this, into] { StepOnMain(into); });
    } catch (...) {
        p->stepping = false;
        throw;
    }
    p->stepping = false;
}

void TMyVEruviThread::StepOnMain(bool into) {
    if (into)
        java_->traceInto();
    else
        java_->stepOver();
}

uint8_t TMyVEruviThread::getState() { return MapState(java_->getState()); }

TDebugThreadInfo TMyVEruviThread::getInfo() {
    TDebugThreadInfo info;
    // The Java call may call back into the IDE. While busy is set, onProcessGone() waits or posts
    // its report again, so the process is not reported gone in the middle of this call; every way
    // out has to clear it.
    if (process_) process_->busy = true;
    std::optional<std::vector<std::string>> r;
    try {
        r = java_->getInfo();
    } catch (...) {
        if (process_) process_->busy = false;
        throw;
    }
    if (process_) process_->busy = false;
    if (r && r->size() == 4) {
        // The names are stored in the thread because r ends with this method; the pointers taken
        // from them hold until the next getInfo() or the end of the thread object.
        name_ = (*r)[0];
        group_ = (*r)[1];
        info.threadName = name_.c_str();
        info.groupName = group_.c_str();
        info.state = MapState(Num((*r)[2]));
        info.detailState = MapDetail(Num((*r)[3]));
    } else {
        info.state = 64;
        info.detailState = 1;
    }
    return info;
}

bool TMyVEruviThread::evaluate(const TDebugCodePos& pos, const char* expr, uint8_t& modifiable, char* result,
                               int32_t size, int32_t& errorPos) {
    // Remembered even when the evaluation fails: modify() assigns to this expression.
    lastExpression_ = expr ? expr : "";
    auto r = java_->evaluate(pos.unitId, pos.line, pos.moduleId, lastExpression_);
    // The three texts are the value, "1" if it can be modified, and the error position.
    if (r && r->size() == 3) {
        CopyText((*r)[0], result, size);
        modifiable = (*r)[1] == "1" ? 1 : 0;
        errorPos = Num((*r)[2]);
        return true;
    }
    CopyText(kUnknownValue, result, size);
    errorPos = 1;
    modifiable = 0;
    return false;
}

bool TMyVEruviThread::modify(const char* newValue, char* result, int32_t size, int32_t& errorPos) {
    if (lastExpression_.empty()) return false;
    // After evaluate("x"), a new value of 5 is sent as "x=5". If nothing was evaluated before, the
    // method has already returned false and left result and errorPos as they were.
    auto r = java_->modify(lastExpression_ + "=" + (newValue ? newValue : ""));
    // The order differs from evaluate(): the error position is second, and the success mark is
    // third.
    if (r && r->size() == 3 && (*r)[2] == "1") {
        CopyText((*r)[0], result, size);
        errorPos = Num((*r)[1]);
        return true;
    }
    errorPos = 1;
    CopyText(kUnknownValue, result, size);
    return false;
}

bool TMyVEruviThread::evalCondition(const char* condition) { return java_->evalCondition(condition ? condition : ""); }

ITDebugInspect* TMyVEruviThread::newInspect(const char* expr, TDebugCodePos& pos, int32_t frame) {
    if (process_) process_->busy = true;
    bool made = false;
    try {
        made = java_->newInspect(expr ? expr : "", pos.unitId, pos.line, pos.moduleId, frame);
    } catch (...) {
        if (process_) process_->busy = false;
        throw;
    }
    if (process_) process_->busy = false;
    if (!made) return nullptr;
    auto java = MakeJavaObject<bridge::Jni_ITDebugInspector>(
        u"com/corvane/tarnwick/debugger/javaport/implementation/TJniDebugInspector",
        "Could not create java object com.corvane.tarnwick.debugger.TJWatcjInspector");
    // init gets only the process id and no word of which inspector is meant, so it belongs
    // directly after the newInspect call above; no other inspector should be made in between.
    java->init(process_ ? process_->processId : -1);
    auto* i = new TMyVEruviInspector(java, expr ? expr : "");
    i->processId = process_ ? process_->processId : -1;
    return i;
}

int32_t TMyVEruviThread::getCallCount() { return java_->getCallCount(); }

void TMyVEruviThread::getCallHeader(int32_t frame, char* buffer, int32_t size) {
    CopyText(java_->getCallHeader(frame), buffer, size);
}

TDebugCodePos TMyVEruviThread::getCallPos(int32_t frame, TDebugCodePos* methodStart, TDebugCodePos* methodEnd,
                                          int32_t& frameHandle) {
    auto r = java_->getCallPos(frame, methodStart != nullptr, methodEnd ? 1 : 0);
    // Ten numbers are expected: the frame handle, then unit, line and module of the method's
    // start, of its end and of the current position. With any other count all results are reset to
    // their defaults.
    if (!r || r->size() != 10) {
        frameHandle = 0;
        if (methodStart) *methodStart = {};
        if (methodEnd) *methodEnd = {};
        return {};
    }
    auto& v = *r;
    frameHandle = Num(v[0]);
    if (methodStart) *methodStart = {Num(v[1]), Num(v[2]), Num(v[3])};
    if (methodEnd) *methodEnd = {Num(v[4]), Num(v[5]), Num(v[6])};
    return {Num(v[7]), Num(v[8]), Num(v[9])};
}

TDebugCodePos TMyVEruviThread::getCodePos() {
    auto r = java_->getCodePos();
    if (!r || r->size() != 3) return {};
    return {Num((*r)[0]), Num((*r)[1]), Num((*r)[2])};
}

TDebugScopeList* TMyVEruviThread::getScopeList(const TDebugCodePos& pos) {
    auto* list = new TDebugScopeList;
    auto r = java_->getScopeList(pos.unitId, pos.line, pos.moduleId);
    if (!r || r->empty()) return list;
    const int32_t n = Num((*r)[0]);
    // The first text is the number of scopes and three follow for each, so 2 scopes need 7 texts.
    // The check comes before the indexing below; an answer that does not fit gives an empty list,
    // not null.
    if (n < 0 || r->size() != size_t(3 * n + 1)) return list;
    for (int32_t k = 0; k < n; ++k) {
        auto* s = new TDebugScope;
        s->variableCount = Num((*r)[size_t(3 * k + 1)]);
        // Only the three lowest bits are taken over.
        s->kindBits = Num((*r)[size_t(3 * k + 2)]) & 7;
        s->scopeId = Num((*r)[size_t(3 * k + 3)]);
        list->push_back(s);
    }
    return list;
}

// The scopes are allocated one by one in getScopeList, so each is deleted before the list itself.
void TMyVEruviThread::freeScopeList(TDebugScopeList* list) {
    if (!list) return;
    for (TDebugScope* s : *list) delete s;
    delete list;
}

bool TMyVEruviThread::getVariableInfo(const TDebugScope& scope, int32_t frame, int32_t variable,
                                      TDebugVarInfo& info) {
    // The scope is described by its own numbers, not by a pointer, so it can be one taken from an
    // earlier getScopeList.
    auto r = java_->getVariableInfo(scope.variableCount, scope.kindBits, int32_t(scope.scopeId), frame, variable);
    if (r && r->size() == 4) {
        info.name = (*r)[0];
        info.typeName = (*r)[1];
        info.value = (*r)[2];
        info.attributes = uint16_t(Num((*r)[3]) & 0x3FF);
        return true;
    }
    info.name = info.typeName = info.value = kUnknownValue;
    info.attributes = 0;
    return false;
}

ITDebugInspect* TMyVEruviThread::getVariableInfoEx(const TDebugScope& scope, int32_t frame, int32_t variable,
                                                   TDebugVarInfo& info) {
    if (!java_->getVariableInfoEx(scope.variableCount, scope.kindBits, int32_t(scope.scopeId), frame, variable)) {
        info.name = info.typeName = info.value = kUnknownValue;
        info.attributes = 0;
        return nullptr;
    }
    auto java = MakeJavaObject<bridge::Jni_ITDebugInspector>(
        u"com/corvane/tarnwick/debugger/javaport/implementation/TJniDebugInspector",
        "Could not create java object com.corvane.tarnwick.debugger.TVEruviInspector");
    // The same pairing as in newInspect: the call above prepares the inspector, and init joins
    // this object to it through the process id.
    java->init(process_ ? process_->processId : -1);
    // The variable's name is the expression its members' names are joined to.
    auto* i = new TMyVEruviInspector(java, java->getTitleLine());
    i->processId = process_ ? process_->processId : -1;
    info.name = i->getTitleLine();
    // Type and value are left empty here on purpose for the caller to ask from the inspector; only
    // name and attributes are filled in.
    info.typeName.clear();
    info.value.clear();
    info.attributes = i->getVarType();
    return i;
}

// ---- inspectors -----------------------------------------------------------------

TMyVEruviInspector::TMyVEruviInspector(ComPtr<bridge::Jni_ITDebugInspector> java, std::string expr)
    : java_(std::move(java)), expr_(std::move(expr)) {
    // Read once. Later only a failed refresh() changes the answer, and then to invalid for good.
    invalid_ = !java_->isValid();
}

std::string TMyVEruviInspector::getTitleLine() {
    if (!titleRead_) {
        title_ = java_->getTitleLine();
        // An empty title becomes a blank, and titleRead_ rather than the text tells whether the
        // Java side was asked.
        if (title_.empty()) title_ = " ";
        titleRead_ = true;
    }
    return title_;
}

std::string TMyVEruviInspector::getTypeName() { return java_->getTypeName(); }
uint16_t TMyVEruviInspector::getVarType() { return uint16_t(java_->getVarType() & 0x3FF); }

int32_t TMyVEruviInspector::getMethodCount() {
    // -1 means not fetched yet, here and for the member count and range start, so the Java side is
    // asked once. A negative answer is not kept and leads to a new question next time.
    if (methods_ < 0) methods_ = java_->getMethodCount();
    return methods_;
}

int32_t TMyVEruviInspector::getMemberCount() {
    if (members_ < 0) members_ = java_->getMemberCount();
    return members_;
}

int32_t TMyVEruviInspector::getRangeStartIndex() {
    if (rangeStart_ < 0) rangeStart_ = java_->getRangeStartIndex();
    return rangeStart_;
}

uint8_t TMyVEruviInspector::getFlags() {
    if (!flags_) {
        int32_t f = java_->getFlags();
        flags_ = uint8_t(((f & 2) ? 2 : 0) | ((f & 4) ? 4 : 0) | ((f & 8) ? 8 : 0));
        // 0 is the mark for not fetched, so an answer without the bits 2, 4 and 8 is stored as 1.
        // An answer of 6 stays 6, while 16 becomes 1.
        if (!flags_) flags_ = 1;
    }
    return flags_;
}

const char* TMyVEruviInspector::getValue() {
    // The text is kept in the object, so the returned pointer holds only until the next getValue()
    // or deleteInspect(). It is cut to 512 bytes.
    value_ = java_->getValue().substr(0, 512);
    if (value_.empty()) value_ = kUnknownValue;
    return value_.c_str();
}

bool TMyVEruviInspector::getMember(int32_t member, TDebugVarInfo& info) {
    auto r = java_->getMember(member);
    if (r && r->size() == 4) {
        info.name = (*r)[0];
        info.typeName = (*r)[1];
        info.value = (*r)[2];
        info.attributes = uint16_t(Num((*r)[3]) & 0x3FF);
        return true;
    }
    info.name = info.typeName = info.value = kUnknownValue;
    info.attributes = 0;
    return false;
}

ITDebugInspect* TMyVEruviInspector::getMemberInspect(int32_t member, TDebugVarInfo& info) {
    // The caller becomes the owner of the new inspector and ends it with deleteInspect().
    ITDebugInspect* i = getSubInspect(member);
    if (i) {
        info.name = i->getTitleLine();
        info.typeName.clear();
        info.value.clear();
        info.attributes = i->getVarType();
    } else {
        info.name = info.typeName = info.value = kUnknownValue;
        info.attributes = 0;
    }
    return i;
}

ITDebugInspect* TMyVEruviInspector::getSubInspect(int32_t member) {
    java_->getSubInspect(member);
    auto java = MakeJavaObject<bridge::Jni_ITDebugInspector>(
        u"com/corvane/tarnwick/debugger/javaport/implementation/TJniDebugInspector",
        "Could not create java object com.corvane.tarnwick.debugger.TVEruviInspector");
    java->init(processId);
    std::string title = java->getTitleLine();
    // Builds the full expression of the member: "a" with the title "b" becomes "a.b", while a
    // title with a bracket such as "[3]" is joined without the point, as "a[3]".
    auto* i = new TMyVEruviInspector(java, expr_ + (title.find('[') == std::string::npos ? "." : "") + title);
    // Passed on because the new inspector needs it for the init of its own sub-inspectors.
    i->processId = processId;
    return i;
}

bool TMyVEruviInspector::changeValue(const char* newValue) { return java_->changeValue(newValue ? newValue : ""); }

bool TMyVEruviInspector::refresh() {
    if (java_->refresh()) {
        // Only the member count is forgotten; title, method count, flags and range start stay as
        // first read.
        members_ = -1;
        return true;
    }
    invalid_ = true;
    return false;
}

void TMyVEruviInspector::setOptions(bool decimal) {
    // decimal_ starts at -1, which equals neither 0 nor 1, so the first call reaches the Java
    // side; after that only a change does.
    if (decimal_ == int32_t(decimal)) return;
    decimal_ = int32_t(decimal);
    java_->setOptions(decimal ? 1 : 0);
}

void TMyVEruviInspector::setRange(int32_t first, int32_t count) {
    // A new range changes the members shown and where they start, and may change the flags, so
    // these are fetched again on the next request.
    members_ = rangeStart_ = -1;
    flags_ = 0;
    java_->setRange(first, count);
}

void TMyVEruviInspector::deleteInspect() {
    // The Java side is ended while java_ is still held. The object deletes itself afterwards, so
    // it must come from new and must not be used again.
    java_->delete_();
    delete this;
}

}  // namespace veruvi

std::unique_ptr<ITDebugProcApi> CreateJavaProcess(ITDebugProcCallback* callback, const char* program,
                                                  const char* arguments,
                                                  std::unique_ptr<TDebugEnvironment> environment,
                                                  const char* workingDirectory, const std::string& jdk,
                                                  const std::string& host, uint8_t kind) {
    // Null texts count as empty. The result is an object even when the session or the Java process
    // could not be made, so the caller has to ask creationFailed() before using it.
    return std::make_unique<veruvi::TMyVEruviProcess>(callback, program ? program : "", arguments ? arguments : "",
                                                      std::move(environment),
                                                      workingDirectory ? workingDirectory : "", jdk, host, kind);
}

}  // namespace ide::debugger
