// TJavaCallStack: the typed byte buffer of one bridged call, shared by the
// caller and the callee (the wire format is in README.md). The 32-bit words of
// interface and Java-object items are handles (Handles.h), never addresses.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ide/bridge/Interfaces.h"

namespace bridge {

// The tags of the items.
enum Tag : uint8_t {
    kTagInt = 0,
    kTagDouble = 1,
    kTagWideString = 2,
    kTagString = 3,
    kTagInterface = 4,
    kTagObject = 5,
    kTagBytes = 6,
    kTagCallFailed = 7,
};

class TJavaCallStack final : public IJavaCallStack {
public:
    // portal may be null for a stack that never carries Java objects.
    explicit TJavaCallStack(IVMPortal* portal);
    static ComPtr<TJavaCallStack> Create(IVMPortal* portal) { return ComPtr<TJavaCallStack>(new TJavaCallStack(portal)); }

    platform::HRESULT QueryInterface(const Guid& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    void PushInt(int32_t value) override;
    void PushDouble(double value) override;
    void PushWideString(std::u16string_view text) override;
    void PushString(const char* text) override;
    void PushInterface(IInterface* ref, const Guid& iid) override;
    void PushObject(jobject object, jclass cls) override;
    void PushBytes(const void* data, int32_t length) override;
    int32_t PopInt() override;
    double PopDouble() override;
    std::u16string PopWideString() override;
    const char* PopString() override;
    void PeekGUID(uint8_t out[16]) override;
    void PopInterface(const Guid& iid, ComPtr<IInterface>& out) override;
    jobject PopObject() override;
    int32_t PeekBytesLength() override;
    void PopBytes(void* data, int32_t capacity) override;
    void Clear() override;
    void CallFailed() override;
    jobject GetJavaStack() override;
    bool IsCallFailed() override;

    // The handle by which the Java side names this stack.
    uint32_t Handle() const { return handle_; }
    // Writes bytes as they stand (a reader of the format, or a test, that builds items itself).
    void WriteRaw(const void* data, std::size_t n) { Write(data, n); }
    // The bytes written so far (for tests and tracing).
    const std::vector<uint8_t>& Bytes() const { return buffer_; }
    int32_t ReadPosition() const { return read_; }
    int32_t WritePosition() const { return write_; }

    // The live stack that a handle names, with a reference for the caller; null
    // for a stale or unknown handle.
    static ComPtr<IJavaCallStack> FromHandle(uint32_t handle);

private:
    ~TJavaCallStack();
    void Write(const void* data, std::size_t n);
    void Read(void* data, std::size_t n);
    uint8_t PeekTag();
    void Expect(uint8_t tag, bool withPrefix);
    uint32_t ReadWord();
    void WriteWord(uint32_t v) { Write(&v, 4); }  // host order is little-endian here
    bool TryAddRef();

    std::atomic<uint32_t> refs_{0};
    ComPtr<IVMPortal> portal_;
    uint32_t handle_ = 0;
    jobject javaStack_ = nullptr;
    int32_t write_ = 0;
    int32_t read_ = 0;
    std::vector<uint8_t> buffer_;
    std::string lastString_;
    std::vector<uint32_t> pushedInterfaces_;  // handles in InterfaceHandles()
    std::vector<std::pair<uint32_t, jobject>> pushedRefs_;  // handles in JavaRefHandles()
};

static_assert(std::endian::native == std::endian::little, "the call stack is written in host order");

}  // namespace bridge
