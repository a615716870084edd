// What every generated bridge stands on: the dispatch base through which Java
// calls IDE objects (TComDispatch), the IDE-side wrapper of a Java object
// (TJavaDispatch), the base of the proxies through which the IDE calls Java
// objects (TJavaDispatchProxy), and the four registries that pair an interface
// identifier with the classes of its bridge.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "ide/bridge/Interfaces.h"

namespace bridge {

// Base of every X_ComDispatch: lets Java call an IDE object.
class TComDispatch : public platform::ComObject<IComDispatch> {
public:
    TComDispatch(IInterface* object, IVMPortal* portal);
    ComPtr<IJavaCallStack> NewCallStack() override;
    void ClearCallStack(IJavaCallStack* stack) override;

protected:
    // The position (from 1) of name in names, compared exactly; "Unsupported method name".
    static int32_t LookUpName(const std::string& name, std::span<const char* const> names);
    ComPtr<IVMPortal> portal_;
    ComPtr<IInterface> object_;
};

// The IDE-side wrapper of a Java object and its Java dispatcher (X_JavaDispatch).
class TJavaDispatch final : public platform::ComObject<IJavaObject, IJavaDispatch> {
public:
    // Takes over both global references.
    TJavaDispatch(IVMPortal* portal, jobject dispatcher, jobject object);
    ~TJavaDispatch() override;
    jobject JavaObject() override { return object_; }
    int32_t IdOfName(const std::string& name) override;
    void Invoke(int32_t method, IJavaCallStack* stack) override;

private:
    ComPtr<IVMPortal> portal_;
    jobject dispatcher_;
    jobject object_;
};

// Base of every X_JavaProxy: the IDE calls a Java object.
class TJavaDispatchProxy {
public:
    TJavaDispatchProxy(IJavaDispatch* dispatch, IVMPortal* portal);
    virtual ~TJavaDispatchProxy() = default;

protected:
    // A cleared stack from the pool, handed back by its destructor in every case.
    class Call {
    public:
        explicit Call(TJavaDispatchProxy& proxy);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        IJavaCallStack* operator->() const { return stack_.Get(); }
        IJavaCallStack* Get() const { return stack_.Get(); }

    private:
        TJavaDispatchProxy& proxy_;
        ComPtr<IJavaCallStack> stack_;
    };
    // Makes the call; a failed Java call shows the exception dialog and ends the
    // operation with platform::SilentAbort.
    void Invoke(int32_t method, IJavaCallStack* stack);
    jobject ProxyJavaObject();

    ComPtr<IJavaDispatch> dispatch_;
    ComPtr<IVMPortal> portal_;
};

// ---- registries: entries in registration order, first match wins ----------------

using ComDispatchCreator = std::function<ComPtr<IComDispatch>(IInterface* object, IVMPortal* portal)>;
using JavaProxyCreator = std::function<ComPtr<IInterface>(IJavaDispatch* dispatch, IVMPortal* portal)>;

struct TComDispatchFactory {
    static void Register(const Guid& iid, ComDispatchCreator creator);
    // "JavaPort: Unsupported GUID" for an unknown identifier.
    static ComPtr<IComDispatch> Create(IInterface* object, const Guid& iid, IVMPortal* portal);
};
struct TJavaDispatchProxyFactory {
    static void Register(const Guid& iid, JavaProxyCreator creator);
    static ComPtr<IInterface> Create(IJavaDispatch* dispatch, const Guid& iid, IVMPortal* portal);
};
struct TComDispatchProxyFactory {
    static void Register(const Guid& iid, const std::string& javaClass);
    // A new X_ComProxy (global reference) around the dispatch handle; null when unknown.
    static jobject Create(uint32_t dispatchHandle, const Guid& iid, IVMPortal* portal);
};
struct TJavaDispatchFactory {
    static void Register(const Guid& iid, const std::string& javaClass);
    // Null when the identifier is unknown. Takes over the object's global reference
    // only when it answers a dispatcher.
    static ComPtr<IJavaDispatch> Create(jobject object, const Guid& iid, IVMPortal* portal);
};

// Wraps a Java object (a global reference, may be null; taken over) as interface iid:
// TJavaDispatch plus the interface's X_JavaProxy.
void WrapJavaObject(IVMPortal* portal, jobject object, const Guid& iid, ComPtr<IInterface>& out);

}  // namespace bridge
