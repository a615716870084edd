// The interfaces of the bridge between IDE objects and Java objects in a hosted
// VM: the call stack, the VM portal, the dispatch interfaces of both directions
// and the hosted VM. Their operations keep the slot order the natives and the
// generated bridges rely on.
#pragma once

#include <jni.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Com.h"

namespace bridge {

using platform::ComPtr;
using platform::Guid;
using platform::IInterface;

// A failure of the bridge ("JavaPort: ..." texts, Java exceptions, JNI codes).
class BridgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The texts of the bridge's failures.
namespace texts {
inline constexpr const char* kPrefix = "JavaPort: ";
inline constexpr const char* kParameterMismatch = "interface parameter mismatch";
inline constexpr const char* kGuidMismatch = "GUID mismatch";
inline constexpr const char* kBufferOverrun = "byte transfer buffer overrun";
inline constexpr const char* kUnsupportedGuid = "Unsupported GUID";
inline constexpr const char* kUnsupportedMethod = "Unsupported method name %s";
inline constexpr const char* kStaleHandle = "stale or unknown handle";
inline constexpr const char* kReadError = "Stream read error";
}  // namespace texts

// The typed byte buffer of one bridged call (format in README.md).
struct IJavaCallStack : IInterface {
    static constexpr Guid IID = platform::MakeGuid("{ED4DFBFD-8496-11D2-AE89-00C04FB17609}");
    virtual void PushInt(int32_t value) = 0;
    virtual void PushDouble(double value) = 0;
    virtual void PushWideString(std::u16string_view text) = 0;
    virtual void PushString(const char* text) = 0;  // null is the empty text
    virtual void PushInterface(IInterface* ref, const Guid& iid) = 0;
    virtual void PushObject(jobject object, jclass cls) = 0;
    virtual void PushBytes(const void* data, int32_t length) = 0;
    virtual int32_t PopInt() = 0;
    virtual double PopDouble() = 0;
    virtual std::u16string PopWideString() = 0;
    virtual const char* PopString() = 0;  // valid until the next PopString or Clear
    virtual void PeekGUID(uint8_t out[16]) = 0;
    virtual void PopInterface(const Guid& iid, ComPtr<IInterface>& out) = 0;
    virtual jobject PopObject() = 0;  // a global reference the stack keeps until Clear
    virtual int32_t PeekBytesLength() = 0;
    virtual void PopBytes(void* data, int32_t capacity) = 0;
    virtual void Clear() = 0;
    virtual void CallFailed() = 0;
    virtual jobject GetJavaStack() = 0;
    virtual bool IsCallFailed() = 0;
};

// The one object through which the bridge touches a hosted VM.
struct IVMPortal : IInterface {
    static constexpr Guid IID = platform::MakeGuid("{5E0B6A41-7C1D-4F0B-9A53-2B6E8C1F4D70}");
    virtual jobject CreateJavaObject(const std::string& className) = 0;                    // global
    virtual jobject CreateJavaObjectWithInt(const std::string& className, int32_t value) = 0;  // global
    virtual jobject CreateJavaObjectWithObject(const std::string& className, jobject arg) = 0;  // global
    virtual jobject CreateStackProxy(IJavaCallStack* stack) = 0;                           // global
    virtual void FindWrapper(jobject object, ComPtr<IInterface>& out) = 0;
    virtual std::string ClassNameOf(jobject classObject) = 0;
    virtual void Invoke(jobject dispatcher, int32_t method, IJavaCallStack* stack) = 0;
    virtual int32_t IdOfName(jobject dispatcher, const std::string& name) = 0;
    virtual jobject NewGlobalRef(jobject object) = 0;
    virtual void DeleteGlobalRef(jobject ref) = 0;
    virtual ComPtr<IJavaCallStack> GetStack() = 0;
    virtual void ReleaseStack(IJavaCallStack* stack) = 0;
    virtual std::string Description() = 0;
    virtual void Shutdown() = 0;
};

// How Java reaches an IDE object.
struct IComDispatch : IInterface {
    static constexpr Guid IID = platform::MakeGuid("{A20E7860-88D3-11D2-BDAE-002078159BC5}");
    virtual int32_t IdOfName(const std::string& name) = 0;
    virtual void Invoke(int32_t method, IJavaCallStack* stack) = 0;
    virtual ComPtr<IJavaCallStack> NewCallStack() = 0;
    virtual void ClearCallStack(IJavaCallStack* stack) = 0;
};

// An IDE-side object that stands for a Java object.
struct IJavaObject : IInterface {
    static constexpr Guid IID = platform::MakeGuid("{361116CA-2A09-11D0-9E72-00A02457621F}");
    virtual jobject JavaObject() = 0;
};

// A Java dispatcher object (X_JavaDispatch) seen from the IDE.
struct IJavaDispatch : IInterface {
    static constexpr Guid IID = platform::MakeGuid("{9C3F2E18-51A4-4B7D-8E06-D4A1B2C3E5F7}");
    virtual int32_t IdOfName(const std::string& name) = 0;
    virtual void Invoke(int32_t method, IJavaCallStack* stack) = 0;
};

// A hosted Java VM.
struct IJniVM : IInterface {
    static constexpr Guid IID = platform::MakeGuid("{B2276CC2-296F-11D0-9E72-00A02457621F}");
    // Creates an object of the class (slashes or dots) and wraps it as interface iid.
    virtual void CreateObject(const std::u16string& className, const Guid& iid, ComPtr<IInterface>& out,
                              int32_t flag) = 0;
    virtual JNIEnv* AttachThread() = 0;
    virtual void DetachThread() = 0;
    virtual bool GetEnv(JNIEnv*& env, jint version) = 0;
    // true when the thread was attached already; false: the caller calls DetachThread when done.
    virtual bool EnsureAttached(JNIEnv*& env) = 0;
    virtual void ShutdownPortal() = 0;
    virtual std::string DllName() = 0;
    // The VM's portal (not counted by the caller; lives as long as the VM).
    virtual IVMPortal* Portal() = 0;
};

// The IDE object with the interface T, or an error naming what it lacks.
template <class T>
ComPtr<T> CastTo(IInterface* object) {
    ComPtr<T> out;
    if (!object || platform::FAILED(object->QueryInterface(T::IID, out.PutVoid())))
        throw BridgeError("Interface not supported");
    return out;
}

}  // namespace bridge
