#include "orb/OrbEvThread.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "DbkTrace.h"
#include "IDbk.h"
#include "orb/OrbFormat.h"
#include "orb/OrbProc.h"
#include "platform/ComServer.h"
#include "platform/HostProcess.h"
#include "platform/Time.h"

namespace dbk {

bool orbListenerPresent(const std::string& path) {
    std::error_code ec;
    return !path.empty() && path[0] == '/' && std::filesystem::is_regular_file(path, ec);
}

std::string orbListenerIn(const std::string& dir) {
    if (dir.empty()) return {};
    const std::string path = dir + "/" + kOrbListenerFile;
    return orbListenerPresent(path) ? path : std::string();
}

std::string defaultOrbListenerLibrary() {
    const std::string self = platform::ModuleFileName(reinterpret_cast<const void*>(&defaultOrbListenerLibrary));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : orbListenerIn(self.substr(0, slash));
}

OrbEvThread::OrbEvThread(IDbk* session, std::string libraryPath)
    : DbgEvThread(session, "orbEvents", DbgEv_ORB, threadMain), libraryPath_(std::move(libraryPath)) {
    if (session) {
        session->setMessageHandler(DBK_EV_ORB_MESSAGE, [this](uintptr_t, uintptr_t) { onEventMessage(); });
        session->setMessageHandler(DBK_EV_OLE_RPC_ATTACH, [](uintptr_t, uintptr_t l) {
            // A process known only through its ORB events is never attached
            // to as a native debuggee here: the answer is 0, nothing to wait for.
            auto* req = reinterpret_cast<OrbAttachRequest*>(l);
            req->answer = 0;
            req->handled.Set();
        });
    }
    resume();
}

OrbEvThread::~OrbEvThread() {
    // Every reporter still waiting goes on, so the library can end its calls.
    stopping_ = true;
    readyForNewEvent.Set();
    handledDbgEv.Set();
    {
        std::lock_guard<std::mutex> g(serverLock_);
        for (auto& st : serverThreads_) st->resumeExecution.Set();
    }
    {
        std::lock_guard<std::mutex> g(libLock_);
        if (lib_) {
            std::string err;
            if (auto* stop = lib_->Function<OrbEventShutdownFn>(kOrbEventShutdown, err)) stop();
        }
    }
    shutdown();
    if (session) {
        // Its processes stay with the session; nothing of theirs is held any more.
        CircList::Iter it(session->procs);
        while (ListLink* l = it.next()) {
            auto* p = static_cast<IProc*>(l);
            if (p->procType_ != DbkPType_ORB) continue;
            auto* op = static_cast<OrbProc*>(p);
            if (op->evThread != this) continue;
            op->evThread = nullptr;
            op->currServerThread = nullptr;
        }
        // Messages still queued for this thread find nothing to do.
        session->setMessageHandler(DBK_EV_ORB_MESSAGE, [](uintptr_t, uintptr_t) {});
        session->setMessageHandler(DBK_EV_OLE_RPC_ATTACH, [](uintptr_t, uintptr_t) {});
    }
}

void OrbEvThread::threadMain(DbgEvThread* self) {
    auto* t = static_cast<OrbEvThread*>(self);
    DBK_LOG("IDbk::dbgEvThreadMain(%s)", t->name.c_str());
    t->running = 1;
    std::string err;
    OrbEventListenFn* listen = nullptr;
    {
        std::lock_guard<std::mutex> g(t->libLock_);
        t->lib_ = platform::DynamicLibrary::Load(t->libraryPath_, err);
        if (!t->lib_) {
            DBK_LOG("could not load or dll err %s\n", err.c_str());
            DBK_ASSERT_TEXT("This->hOrbEvDll");
            return;
        }
        listen = t->lib_->Function<OrbEventListenFn>(kOrbEventListen, err);
        if (!listen) {
            DBK_ASSERT_TEXT("runFunc");
            t->lib_.reset();
            return;
        }
    }
    if (t->stopping_) return;
    t->listenResult_ = listen(0, 0, t);
    DBK_LOG(" orbEventListen rc = %d\n", t->listenResult_);
    t->listenEnded_ = true;
    std::lock_guard<std::mutex> g(t->libLock_);
    t->lib_.reset();
}

bool OrbEvThread::waitOrStop(platform::Event& e) {
    while (!e.Wait(30))
        if (stopping_) return false;
    return !stopping_;
}

uint32_t OrbEvThread::serverThreadCount() {
    std::lock_guard<std::mutex> g(serverLock_);
    return uint32_t(serverThreads_.size());
}

void OrbEvThread::newInterceptor(uint32_t pid, uint32_t tid, const char* host, uint32_t isRemote) {
    DBK_LOGCAT(cat::ORB, "OrbEvThread::newInterceptor pid %d tid %d host %s isRemote %d", int(pid), int(tid),
               host ? host : "", int(isRemote));
    platform::CriticalSectionLocker g(cs_);
    platform::Event attachComplete(true, false);
    OrbAttachRequest req{pid, host, &attachComplete, isRemote};
    // The window's answer is awaited as a sent message's would be.
    if (!session || !session->postMessage(DBK_EV_OLE_RPC_ATTACH, pid, reinterpret_cast<uintptr_t>(&req))) return;
    if (!waitOrStop(req.handled)) return;
    if (req.answer) {
        DBK_LOGCAT(cat::ORB, "OrbEvThread::newInterceptor wait for attachComplete 0x%x", unsigned(req.answer));
        waitOrStop(attachComplete);
    }
}

void OrbEvThread::newEvent(uint32_t pid, uint32_t tid, const char* host, const OrbEvent* ev) {
    if (!ev || stopping_) return;
    platform::CriticalSectionLocker g(cs_);
    DBK_LOGCAT(cat::ORB, "OrbEvThread::newEvent from %s pid 0x%x tid 0x%x %s", host ? host : "", pid, tid,
               orbEventName(ev->kind));
    DBK_LOGCAT(cat::ORB, " WaitFor readyForNewEvent");
    if (!waitOrStop(readyForNewEvent)) return;
    readyForNewEvent.Reset();

    // The server thread stands for the library's calling thread.
    const uint32_t self = platform::CurrentThreadId();
    OrbServerThread* st = nullptr;
    {
        std::lock_guard<std::mutex> lg(serverLock_);
        for (auto& s : serverThreads_)
            if (s->threadId == self) st = s.get();
        if (!st) {
            serverThreads_.push_back(std::make_unique<OrbServerThread>());
            st = serverThreads_.back().get();
            st->threadId = self;
        }
    }
    ++eventCounter;
    delivered.pid = pid;
    delivered.tid = tid;
    delivered.code = 64;
    delivered.serverThread = st;
    delivered.ev = *ev;
    handledDbgEv.Reset();
    st->resumeExecution.Reset();

    if (!session || !session->postMessage(DBK_EV_ORB_MESSAGE, ++sequence_, reinterpret_cast<uintptr_t>(this))) {
        // No window takes the event: the reporting process is not held for it.
        DBK_LOGCAT(cat::ORB, "PostMessageFailed err : %d", 0);
        readyForNewEvent.Set();
        return;
    }
    DBK_LOGCAT(cat::ORB, "%s WaitFor handledDbgEvEv", name.c_str());
    if (!waitOrStop(handledDbgEv)) return;
    // The continue values the IDE thread recorded (the reporting process's).
    if (session) session->continueParms.apply(this);
    DBK_LOGCAT(cat::ORB, "%s WaitFor resumeExecution", name.c_str());
    waitOrStop(st->resumeExecution);
}

void OrbEvThread::log(const char* text) { DBK_LOGCAT(cat::ORB, "%s", text ? text : ""); }

void OrbEvThread::releaseServerThread(OrbServerThread* st) {
    if (st) st->resumeExecution.Set();
}

std::string OrbEvThread::objectRef() {
    for (int i = 0; i < 200 && !stopping_; ++i) {
        {
            std::lock_guard<std::mutex> g(libLock_);
            std::string err;
            if (lib_)
                if (auto* ref = lib_->Function<const char*()>(kOrbEventObjRef, err)) {
                    const char* text = ref();
                    if (text && *text) return text;
                }
        }
        if (listenEnded_) break;
        platform::SleepMs(10);
    }
    return {};
}

void OrbEvThread::onEventMessage() {
    if (!session) return;
    orbHandleEvent(session, this);
}

}  // namespace dbk
