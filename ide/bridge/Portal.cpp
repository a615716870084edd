/*
 * Carries out the portal's JNI work and moves main-thread Java calls onto helper threads. An
 * operation opens a JniScope for the environment and calls Check after JNI steps, so a Java
 * exception leaves as a C++ one. Invoke goes straight to InvokeHere on other threads; on the main
 * thread it takes a thread from the cache and waits in Carry while Run makes the call. Carry and
 * Run share plain fields, ordered by the work_ and done_ events instead of a lock. Shutdown joins
 * the idle threads and empties the stack pool.
 */
#include "ide/bridge/Portal.h"

#include <algorithm>

#include "ide/bridge/CallStack.h"
#include "ide/bridge/Jni.h"
#include "platform/Dispatcher.h"

namespace bridge {

namespace {
constexpr const char* kStackProxyClass = "com/corvane/javaport/JavaCallStackProxy";

// FindClass wants slashes: java.lang.String becomes java/lang/String, and a name already slashed
// passes unchanged.
std::string Slashed(std::string name) {
    std::replace(name.begin(), name.end(), '.', '/');
    return name;
}

bool OnMainThread() {
    platform::Dispatcher* d = platform::MainDispatcher();
    return d && d->IsMainThread();
}
}  // namespace

// ---- JniScope ------------------------------------------------------------------------

JniScope::JniScope(IJniVM* vm) : vm_(vm) {
    wasAttached_ = vm_->EnsureAttached(env_);
    framed_ = env_->PushLocalFrame(32) == 0;
    // The destructor does not run for an object whose constructor throws, so the attachment is
    // undone here.
    if (!framed_) {
        env_->ExceptionClear();
        if (!wasAttached_) vm_->DetachThread();
        throw EJNIException(JNI_ENOMEM);
    }
}

JniScope::~JniScope() {
    // The frame goes before the attachment, because env_ is unusable after a detach. Local
    // references made in the scope die here, so a result must leave as a global reference.
    if (framed_) env_->PopLocalFrame(nullptr);
    if (!wasAttached_) vm_->DetachThread();
}

void JniScope::Check() const {
    if (!env_->ExceptionCheck()) return;
    // Fetched before the clear, which would lose it. The clear must precede the calls below, since
    // most JNI functions may not run with an exception pending.
    jthrowable t = env_->ExceptionOccurred();
    env_->ExceptionDescribe();
    env_->ExceptionClear();
    std::string text = "Java exception";
    if (t) {
        jclass cls = env_->GetObjectClass(t);
        jmethodID toString = env_->GetMethodID(cls, "toString", "()Ljava/lang/String;");
        if (toString) {
            // toString is Java code and may throw itself; that second exception is dropped and the
            // default text stays.
            auto s = static_cast<jstring>(env_->CallObjectMethod(t, toString));
            if (env_->ExceptionCheck())
                env_->ExceptionClear();
            else if (s)
                text = JniGetUtf8(env_, s);
            if (s) env_->DeleteLocalRef(s);
        } else {
            env_->ExceptionClear();
        }
        env_->DeleteLocalRef(cls);
        env_->DeleteLocalRef(t);
    }
    throw JavaException(text);
}

// ---- TQuilFunkyThread -------------------------------------------------------------------

TQuilFunkyThread::TQuilFunkyThread(TJniVMPortal* portal) : portal_(portal), thread_([this] { Run(); }) {}

TQuilFunkyThread::~TQuilFunkyThread() {
    ClearWork();
    quit_.Set();
    if (thread_.joinable()) thread_.join();
}

void TQuilFunkyThread::ClearWork() {
    dispatcher_ = nullptr;
    method_ = 0;
    stack_.Reset();
}

// dispatcher is used on another thread, so it must be a global reference; a local one is valid
// only on the thread that made it. The fields are filled before work_ is set, and failure_ is read
// only after done_.
void TQuilFunkyThread::Carry(jobject dispatcher, int32_t method, IJavaCallStack* stack) {
    dispatcher_ = dispatcher;
    method_ = method;
    stack_ = stack;
    failure_ = nullptr;
    work_.Set();
    WaitForHandlePumping(done_);
    if (std::exception_ptr f = std::exchange(failure_, nullptr)) std::rethrow_exception(f);
}

void TQuilFunkyThread::Run() {
    IJniVM* vm = portal_->VM();
    JNIEnv* env = nullptr;
    // Stays true when attaching throws, so the end of Run detaches only what was attached here.
    // The attachment lasts for the thread's life, which spares InvokeHere's JniScope an attach per
    // call.
    bool wasAttached = true;
    std::exception_ptr attachFailure;
    try {
        wasAttached = vm->EnsureAttached(env);
    } catch (...) {
        attachFailure = std::current_exception();
    }
    platform::Event* events[] = {&work_, &quit_};
    while (!terminated_) {
        int which = platform::WaitForAny(events);
        if (which == 0) {
            try {
                // The failure goes back to the waiting caller; this thread stays usable.
                if (attachFailure) std::rethrow_exception(attachFailure);
                portal_->InvokeHere(dispatcher_, method_, stack_.Get());
            } catch (...) {
                failure_ = std::current_exception();
            }
            // Must precede done_: once that is set the caller may start the next Carry, and a
            // later clear would wipe its fields.
            ClearWork();
            done_.Set();
        } else if (which == 1) {
            terminated_ = true;
        }
    }
    ClearWork();
    done_.Set();
    if (!wasAttached) vm->DetachThread();
}

// ---- TQuilFunkyThreadCache -------------------------------------------------------------

std::unique_ptr<TQuilFunkyThread> TQuilFunkyThreadCache::Take() {
    // A nested main-thread call, served while an outer one waits, finds the outer thread taken and
    // gets another, so the cache grows with the nesting depth.
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.empty()) return std::make_unique<TQuilFunkyThread>(portal_);
    auto t = std::move(idle_.front());
    idle_.erase(idle_.begin());
    return t;
}

void TQuilFunkyThreadCache::GiveBack(std::unique_ptr<TQuilFunkyThread> thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.insert(idle_.begin(), std::move(thread));
}

void TQuilFunkyThreadCache::Clear() {
    std::vector<std::unique_ptr<TQuilFunkyThread>> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the lock but joined after it, so a join does not block Take and
        // GiveBack.
        threads.swap(idle_);
    }
    while (!threads.empty()) threads.pop_back();  // last to first; each joins its thread
}

std::size_t TQuilFunkyThreadCache::Idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_.size();
}

// ---- TJniVMPortal -----------------------------------------------------------------------

TJniVMPortal::TJniVMPortal(IJniVM* vm) : vm_(vm), cache_(this) {}

TJniVMPortal::~TJniVMPortal() {
    try {
        Shutdown();
    } catch (...) {
    }
}

// The result is a global reference, which lives until it is deleted explicitly.
jobject TJniVMPortal::Construct(const std::string& className, const char* signature, std::initializer_list<JniArg> args) {
    JniScope s(vm_);
    jclass cls = JniFindClass(s.env(), Slashed(className));
    s.Check();
    // A failed lookup normally leaves an exception that Check reports; this covers a null without
    // one.
    if (!cls) throw JavaException("java.lang.NoClassDefFoundError: " + className);
    jmethodID ctor = JniGetMethodID(s.env(), cls, "<init>", signature);
    s.Check();
    jobject local = JniNewObject(s.env(), cls, ctor, args);
    s.Check();
    jobject global = s->NewGlobalRef(local);
    s.Check();
    return global;
}

jobject TJniVMPortal::CreateJavaObject(const std::string& className) { return Construct(className, "()V", {}); }

jobject TJniVMPortal::CreateJavaObjectWithInt(const std::string& className, int32_t value) {
    return Construct(className, "(I)V", {JniArg(value)});
}

jobject TJniVMPortal::CreateJavaObjectWithObject(const std::string& className, jobject arg) {
    // The signature is matched exactly: a constructor declared with String is not found, even when
    // arg is a string.
    return Construct(className, "(Ljava/lang/Object;)V", {JniArg(arg)});
}

jobject TJniVMPortal::CreateStackProxy(IJavaCallStack* stack) {
    auto* s = dynamic_cast<TJavaCallStack*>(stack);
    if (!s) throw BridgeError(std::string(texts::kPrefix) + "not a call stack of this process");
    JniScope scope(vm_);
    {
        std::lock_guard<std::mutex> lock(proxyMutex_);
        if (!stackProxyClass_) {
            jclass cls = JniFindClass(scope.env(), kStackProxyClass);
            scope.Check();
            jmethodID ctor = JniGetMethodID(scope.env(), cls, "<init>", "(I)V");
            scope.Check();
            // The global reference keeps the class loaded, which the cached constructor ID depends
            // on, and is valid on every thread.
            stackProxyClass_ = static_cast<jclass>(scope->NewGlobalRef(cls));
            stackProxyCtor_ = ctor;
        }
    }
    jobject local = JniNewObject(scope.env(), stackProxyClass_, stackProxyCtor_, {JniArg(static_cast<int32_t>(s->Handle()))});
    scope.Check();
    jobject global = scope->NewGlobalRef(local);
    scope.Check();
    return global;
}

std::string TJniVMPortal::ClassNameOf(jobject classObject) {
    JniScope s(vm_);
    jclass cls = s->GetObjectClass(classObject);
    s.Check();
    // classObject must be a java.lang.Class, since getName is looked up on the argument's own
    // class. The answer is dotted, as in java.lang.String.
    jmethodID getName = JniGetMethodID(s.env(), cls, "getName", "()Ljava/lang/String;");
    s.Check();
    auto name = static_cast<jstring>(s->CallObjectMethodA(classObject, getName, nullptr));
    s.Check();
    return JniGetUtf8(s.env(), name);
}

void TJniVMPortal::InvokeHere(jobject dispatcher, int32_t method, IJavaCallStack* stack) {
    JniScope s(vm_);
    jobject javaStack = stack->GetJavaStack();
    jclass cls = s->GetObjectClass(dispatcher);
    s.Check();
    jmethodID invoke = JniGetMethodID(s.env(), cls, "invoke", "(ILcom/corvane/javaport/JavaCallStack;)V");
    s.Check();
    JniCallVoidMethod(s.env(), dispatcher, invoke, {JniArg(method), JniArg(javaStack)});
    s.Check();
}

void TJniVMPortal::Invoke(jobject dispatcher, int32_t method, IJavaCallStack* stack) {
    if (!OnMainThread()) return InvokeHere(dispatcher, method, stack);
    std::unique_ptr<TQuilFunkyThread> thread = cache_.Take();
    // Returns the thread to the cache also when Carry throws.
    struct GiveBack {
        TQuilFunkyThreadCache& cache;
        std::unique_ptr<TQuilFunkyThread>& thread;
        ~GiveBack() { cache.GiveBack(std::move(thread)); }
    } giveBack{cache_, thread};
    thread->Carry(dispatcher, method, stack);
}

int32_t TJniVMPortal::IdOfName(jobject dispatcher, const std::string& name) {
    JniScope s(vm_);
    jclass cls = s->GetObjectClass(dispatcher);
    s.Check();
    jmethodID idOfName = JniGetMethodID(s.env(), cls, "idOfName", "(Ljava/lang/String;)I");
    s.Check();
    // args keeps the Java string through the call and, declared after s, is destroyed while the
    // environment is still attached.
    JniValues args(s.env(), {JniArg(name)});
    jint id = s->CallIntMethodA(dispatcher, idOfName, args.Get());
    s.Check();
    return id;
}

jobject TJniVMPortal::NewGlobalRef(jobject object) {
    JniScope s(vm_);
    jobject g = s->NewGlobalRef(object);
    s.Check();
    return g;
}

void TJniVMPortal::DeleteGlobalRef(jobject ref) {
    if (!ref) return;
    JniScope s(vm_);
    s->DeleteGlobalRef(ref);
    s.Check();
}

ComPtr<IJavaCallStack> TJniVMPortal::GetStack() {
    std::lock_guard<std::mutex> lock(poolMutex_);
    if (pool_.empty()) return ComPtr<IJavaCallStack>(TJavaCallStack::Create(this).Get());
    ComPtr<IJavaCallStack> s = std::move(pool_.front());
    pool_.erase(pool_.begin());
    return s;
}

void TJniVMPortal::ReleaseStack(IJavaCallStack* stack) {
    if (!stack) return;
    // Cleared before it enters the pool, and outside the lock, so that the next GetStack does not
    // see the last call's contents.
    stack->Clear();
    std::lock_guard<std::mutex> lock(poolMutex_);
    if (!shutDown_) pool_.push_back(ComPtr<IJavaCallStack>(stack));
}

std::size_t TJniVMPortal::PooledStacks() const {
    std::lock_guard<std::mutex> lock(poolMutex_);
    return pool_.size();
}

std::string TJniVMPortal::Description() { return "Jnivane for " + vm_->DllName(); }

void TJniVMPortal::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(proxyMutex_);
        if (stackProxyClass_) {
            JniScope s(vm_);
            s->DeleteGlobalRef(stackProxyClass_);
            // Null makes a later CreateStackProxy look up the class and constructor afresh.
            stackProxyClass_ = nullptr;
        }
    }
    cache_.Clear();
    // Declared outside the block, so the stacks are released after poolMutex_ is free. shutDown_
    // is set under that lock, so no later ReleaseStack can refill the pool.
    std::vector<ComPtr<IJavaCallStack>> pool;
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        pool.swap(pool_);
        shutDown_ = true;
    }
}

}  // namespace bridge
