/*
 * Joins IDE objects and Java objects in both directions: an interface identifier is looked up in
 * one of four process-wide registries, and the entry found there builds the bridge object. A Java
 * object comes in through WrapJavaObject, which reuses an existing wrapper or creates a Java
 * dispatcher, hands it to a TJavaDispatch and puts an IDE-side proxy in front. Calls through such
 * a proxy borrow a stack from the portal, and a failure flagged on that stack goes to the
 * exception dialog. An identifier has to be registered before it is first used, because a failed
 * lookup ends in an error or null.
 */
#include "ide/bridge/Dispatch.h"

#include <mutex>
#include <utility>
#include <vector>

#include "ide/bridge/CallStack.h"
#include "ide/bridge/ExceptionDlg.h"
#include "ide/util/TextConv.h"

namespace bridge {

namespace {
std::string Prefixed(const std::string& text) { return texts::kPrefix + text; }

template <class Target>
class Registry {
public:
    // Does not look for duplicates: a second target for the same identifier is stored, but Find
    // keeps answering the first.
    void Add(const Guid& iid, Target target) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.emplace_back(iid, std::move(target));
    }
    // Copies the first matching target out under the lock.
    bool Find(const Guid& iid, Target& out) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& e : entries_)
            if (e.first == iid) {
                // A copy is needed because a later Add may reallocate entries_. It also lets the
                // caller run a creator after the mutex is released, so a creator may use the
                // registry itself.
                out = e.second;
                return true;
            }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<Guid, Target>> entries_;
};

template <class Target>
bool Lookup(Registry<Target>& r, const Guid& iid, Target& out) {
    return r.Find(iid, out);
}

// Built on first use, so a static initialiser in another source file can register before this
// file's own statics are set up.
Registry<ComDispatchCreator>& ComDispatches() {
    static Registry<ComDispatchCreator> r;
    return r;
}
Registry<JavaProxyCreator>& JavaProxies() {
    static Registry<JavaProxyCreator> r;
    return r;
}
Registry<std::string>& ComProxyClasses() {
    static Registry<std::string> r;
    return r;
}
Registry<std::string>& JavaDispatchClasses() {
    static Registry<std::string> r;
    return r;
}
}  // namespace

// ---- TComDispatch -----------------------------------------------------------------

TComDispatch::TComDispatch(IInterface* object, IVMPortal* portal) : portal_(portal), object_(object) {}

ComPtr<IJavaCallStack> TComDispatch::NewCallStack() { return ComPtr<IJavaCallStack>(TJavaCallStack::Create(portal_.Get()).Get()); }

void TComDispatch::ClearCallStack(IJavaCallStack* stack) {
    if (stack) stack->Clear();
}

// With names {"Open", "Close"}, "Close" answers 2. A miss throws, so 0 is never answered.
int32_t TComDispatch::LookUpName(const std::string& name, std::span<const char* const> names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == names[i]) return static_cast<int32_t>(i + 1);
    std::string text = texts::kUnsupportedMethod;
    // Plain replacement rather than printf formatting, so percent signs within name are kept
    // literally.
    text.replace(text.find("%s"), 2, name);
    throw BridgeError(Prefixed(text));
}

// ---- TJavaDispatch ----------------------------------------------------------------

TJavaDispatch::TJavaDispatch(IVMPortal* portal, jobject dispatcher, jobject object)
    : portal_(portal), dispatcher_(dispatcher), object_(object) {}

// An exception leaving a destructor would terminate the program, so a failing portal is ignored
// here.
TJavaDispatch::~TJavaDispatch() {
    try {
        if (dispatcher_) portal_->DeleteGlobalRef(dispatcher_);
        if (object_) portal_->DeleteGlobalRef(object_);
    } catch (...) {
    }
}

int32_t TJavaDispatch::IdOfName(const std::string& name) { return portal_->IdOfName(dispatcher_, name); }
void TJavaDispatch::Invoke(int32_t method, IJavaCallStack* stack) { portal_->Invoke(dispatcher_, method, stack); }

// ---- TJavaDispatchProxy -------------------------------------------------------------

TJavaDispatchProxy::TJavaDispatchProxy(IJavaDispatch* dispatch, IVMPortal* portal)
    : dispatch_(dispatch), portal_(portal) {}

TJavaDispatchProxy::Call::Call(TJavaDispatchProxy& proxy) : proxy_(proxy), stack_(proxy.portal_->GetStack()) {}
// Also runs while the SilentAbort thrown by Invoke unwinds the caller. A second exception escaping
// at that point would terminate the program, hence the catch.
TJavaDispatchProxy::Call::~Call() {
    try {
        proxy_.portal_->ReleaseStack(stack_.Get());
    } catch (...) {
    }
}

// A failed call leaves its message on the stack as a wide string. ReportJavaFailure does not
// return, so code after Invoke can pop results knowing that the call succeeded.
void TJavaDispatchProxy::Invoke(int32_t method, IJavaCallStack* stack) {
    dispatch_->Invoke(method, stack);
    if (!stack->IsCallFailed()) return;
    std::string failure = ide::WideToUtf8(stack->PopWideString());
    ReportJavaFailure(portal_->Description() + " reported \r\n\r\n" + failure);
}

// The reference still belongs to the object behind dispatch_, so the caller must not delete it.
// Null when that object does not offer IJavaObject.
jobject TJavaDispatchProxy::ProxyJavaObject() {
    ComPtr<IJavaObject> o;
    if (platform::SUCCEEDED(dispatch_->QueryInterface(IJavaObject::IID, o.PutVoid()))) return o->JavaObject();
    return nullptr;
}

// ---- registries ----------------------------------------------------------------------

void TComDispatchFactory::Register(const Guid& iid, ComDispatchCreator creator) {
    ComDispatches().Add(iid, std::move(creator));
}
ComPtr<IComDispatch> TComDispatchFactory::Create(IInterface* object, const Guid& iid, IVMPortal* portal) {
    ComDispatchCreator c;
    if (!Lookup(ComDispatches(), iid, c)) throw BridgeError(Prefixed(texts::kUnsupportedGuid));
    return c(object, portal);
}

void TJavaDispatchProxyFactory::Register(const Guid& iid, JavaProxyCreator creator) {
    JavaProxies().Add(iid, std::move(creator));
}
ComPtr<IInterface> TJavaDispatchProxyFactory::Create(IJavaDispatch* dispatch, const Guid& iid, IVMPortal* portal) {
    JavaProxyCreator c;
    if (!Lookup(JavaProxies(), iid, c)) throw BridgeError(Prefixed(texts::kUnsupportedGuid));
    return c(dispatch, portal);
}

void TComDispatchProxyFactory::Register(const Guid& iid, const std::string& javaClass) {
    ComProxyClasses().Add(iid, javaClass);
}
// An unknown identifier leaves the handle registered, so after null the caller still has to
// dispose of it.
jobject TComDispatchProxyFactory::Create(uint32_t dispatchHandle, const Guid& iid, IVMPortal* portal) {
    std::string cls;
    if (!Lookup(ComProxyClasses(), iid, cls)) return nullptr;
    return portal->CreateJavaObjectWithInt(cls, static_cast<int32_t>(dispatchHandle));
}

void TJavaDispatchFactory::Register(const Guid& iid, const std::string& javaClass) {
    JavaDispatchClasses().Add(iid, javaClass);
}
ComPtr<IJavaDispatch> TJavaDispatchFactory::Create(jobject object, const Guid& iid, IVMPortal* portal) {
    std::string cls;
    if (!Lookup(JavaDispatchClasses(), iid, cls)) return nullptr;
    jobject dispatcher = portal->CreateJavaObjectWithObject(cls, object);
    return ComPtr<IJavaDispatch>(new TJavaDispatch(portal, dispatcher, object));
}

void WrapJavaObject(IVMPortal* portal, jobject object, const Guid& iid, ComPtr<IInterface>& out) {
    out.Reset();
    if (!object) return;
    portal->FindWrapper(object, out);
    if (out) return;
    ComPtr<IJavaDispatch> dispatch;
    try {
        dispatch = TJavaDispatchFactory::Create(object, iid, portal);
    } catch (...) {
        // No TJavaDispatch took the reference over, so it is still this function's to release.
        portal->DeleteGlobalRef(object);
        throw;
    }
    if (!dispatch) {
        portal->DeleteGlobalRef(object);
        throw BridgeError(Prefixed(texts::kUnsupportedGuid));
    }
    // The identifier needs an entry in the proxy registry too. If this throws, letting go of
    // dispatch destroys the TJavaDispatch, which deletes both global references, so no explicit
    // release is needed.
    out = TJavaDispatchProxyFactory::Create(dispatch.Get(), iid, portal);
}

}  // namespace bridge
