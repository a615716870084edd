/*
 * Keeps the items of a bridged call in one byte buffer with separate write and read positions:
 * pushes append a tag and its payload, pops check the tag and move forward in the same order.
 * Interfaces and Java objects are entered in process-wide handle tables and only their handles are
 * written. The stack remembers what it entered, and Clear or the destructor takes it out and drops
 * the references. Results can follow the arguments in the same buffer, because reading never
 * removes bytes.
 */
#include "ide/bridge/CallStack.h"

#include <algorithm>
#include <cstring>

#include "ide/bridge/Dispatch.h"
#include "ide/bridge/Handles.h"
#include "ide/util/TextConv.h"

namespace bridge {

namespace {
[[noreturn]] void Fail(const char* text, bool withPrefix) {
    throw BridgeError(withPrefix ? std::string(texts::kPrefix) + text : std::string(text));
}
}  // namespace

// The reference count is still 0 here, so FromHandle refuses the new handle until the first
// AddRef.
TJavaCallStack::TJavaCallStack(IVMPortal* portal) : portal_(portal) { handle_ = StackHandles().Add(this); }

// Both steps swallow exceptions, since one that left a destructor would end the process. They are
// guarded separately so that a failure in the first does not skip Clear.
TJavaCallStack::~TJavaCallStack() {
    if (javaStack_ && portal_) {
        try {
            portal_->DeleteGlobalRef(javaStack_);
        } catch (...) {
        }
    }
    try {
        Clear();
    } catch (...) {
    }
}

platform::HRESULT TJavaCallStack::QueryInterface(const Guid& iid, void** object) {
    if (!object) return platform::E_POINTER;
    *object = nullptr;
    if (iid != IJavaCallStack::IID && iid != IInterface::IID) return platform::E_NOINTERFACE;
    *object = static_cast<IJavaCallStack*>(this);
    AddRef();
    return platform::S_OK;
}

uint32_t TJavaCallStack::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t TJavaCallStack::Release() {
    uint32_t n = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) {
        // From here on FromHandle refuses the stack (TryAddRef fails at 0).
        StackHandles().Remove(handle_);
        delete this;
    }
    return n;
}

// Takes a reference only while the count is above 0, so a stack already on its way to deletion is
// not revived. A failed exchange reloads n, and the loop then tests the new value.
bool TJavaCallStack::TryAddRef() {
    uint32_t n = refs_.load(std::memory_order_relaxed);
    while (n != 0)
        if (refs_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
    return false;
}

ComPtr<IJavaCallStack> TJavaCallStack::FromHandle(uint32_t handle) {
    TJavaCallStack* found = nullptr;
    StackHandles().Visit(handle, [&](void* v) {
        auto* s = static_cast<TJavaCallStack*>(v);
        if (s->TryAddRef()) found = s;
    });
    // The visit has already taken the reference, so Adopt takes it over without adding another.
    return ComPtr<IJavaCallStack>::Adopt(found);
}

// ---- raw buffer ---------------------------------------------------------------

void TJavaCallStack::Write(const void* data, std::size_t n) {
    std::size_t at = static_cast<std::size_t>(write_);
    // The end of the data is write_, not the vector's size, and all reads are checked against
    // write_.
    if (buffer_.size() < at + n) buffer_.resize(at + n);
    if (n) std::memcpy(buffer_.data() + at, data, n);
    write_ = static_cast<int32_t>(at + n);
}

void TJavaCallStack::Read(void* data, std::size_t n) {
    // Never read past what was written.
    if (static_cast<std::size_t>(read_) + n > static_cast<std::size_t>(write_)) throw BridgeError(texts::kReadError);
    if (n) std::memcpy(data, buffer_.data() + read_, n);
    read_ += static_cast<int32_t>(n);
}

uint8_t TJavaCallStack::PeekTag() {
    if (read_ >= write_) throw BridgeError(texts::kReadError);
    return buffer_[read_];
}

void TJavaCallStack::Expect(uint8_t tag, bool withPrefix) {
    // The tag is consumed only when it matches, so after a mismatch the item can still be popped
    // as another type.
    if (PeekTag() != tag) Fail(texts::kParameterMismatch, withPrefix);
    ++read_;
}

uint32_t TJavaCallStack::ReadWord() {
    uint32_t v;
    Read(&v, 4);
    return v;
}

// ---- pushes -------------------------------------------------------------------

void TJavaCallStack::PushInt(int32_t value) {
    uint8_t tag = kTagInt;
    Write(&tag, 1);
    Write(&value, 4);
}

void TJavaCallStack::PushDouble(double value) {
    uint8_t tag = kTagDouble;
    Write(&tag, 1);
    Write(&value, 8);
}

void TJavaCallStack::PushWideString(std::u16string_view text) {
    uint8_t tag = kTagWideString;
    Write(&tag, 1);
    // The text travels as a complete bytes item behind its own tag, low byte first, with the
    // length in bytes. "A" becomes 02 06 02 00 00 00 41 00.
    std::vector<uint8_t> bytes(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    PushBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TJavaCallStack::PushString(const char* text) {
    uint8_t tag = kTagString;
    Write(&tag, 1);
    // A null pointer is written as an empty string, and the terminating zero is not part of the
    // item.
    std::size_t n = text ? std::strlen(text) : 0;
    PushBytes(text, static_cast<int32_t>(n));
}

void TJavaCallStack::PushInterface(IInterface* ref, const Guid& iid) {
    uint32_t handle = 0;
    if (ref) {
        // This reference belongs to the table entry and keeps the object alive until Clear removes
        // the handle. A null interface is written as handle 0 and needs no cleanup.
        ref->AddRef();
        handle = InterfaceHandles().Add(ref);
        pushedInterfaces_.push_back(handle);
    }
    uint8_t tag = kTagInterface;
    Write(&tag, 1);
    Write(&iid, 16);
    WriteWord(handle);
}

void TJavaCallStack::PushObject(jobject object, jclass cls) {
    uint32_t clsHandle = 0, objHandle = 0;
    if (object) {
        // Global references can only be made through the portal. A null object needs none, and its
        // class is then written as 0 too.
        if (!portal_) throw BridgeError(std::string(texts::kPrefix) + "no VM for a Java object");
        if (cls) {
            jobject c = portal_->NewGlobalRef(cls);
            clsHandle = JavaRefHandles().Add(c);
            pushedRefs_.push_back({clsHandle, c});
        }
        jobject o = portal_->NewGlobalRef(object);
        objHandle = JavaRefHandles().Add(o);
        pushedRefs_.push_back({objHandle, o});
    }
    uint8_t tag = kTagObject;
    Write(&tag, 1);
    WriteWord(clsHandle);
    WriteWord(objHandle);
}

void TJavaCallStack::PushBytes(const void* data, int32_t length) {
    uint8_t tag = kTagBytes;
    Write(&tag, 1);
    Write(&length, 4);
    // A length of zero or less writes the header alone, which PopBytes consumes as an empty item.
    if (length > 0) Write(data, static_cast<std::size_t>(length));
}

// ---- pops ---------------------------------------------------------------------

int32_t TJavaCallStack::PopInt() {
    Expect(kTagInt, true);
    int32_t v;
    Read(&v, 4);
    return v;
}

double TJavaCallStack::PopDouble() {
    Expect(kTagDouble, true);
    double v;
    Read(&v, 8);
    return v;
}

std::u16string TJavaCallStack::PopWideString() {
    uint8_t tag = PeekTag();
    // Either string form is accepted: the narrow one is popped by PopString and converted, and
    // PopString does the reverse for a wide one.
    if (tag == kTagString) return ide::Utf8ToWide(PopString());
    if (tag != kTagWideString) Fail(texts::kParameterMismatch, false);
    ++read_;
    // Only the outer tag has been consumed. The peek leaves the inner bytes item in place for
    // PopBytes to read whole.
    int32_t length = PeekBytesLength();
    std::u16string out;
    if (length > 0) {
        std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
        PopBytes(bytes.data(), length);
        // Two bytes make one unit, so an odd last byte is dropped: 5 bytes give 2 units.
        out.resize(static_cast<std::size_t>(length) / 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    } else {
        // Even an empty text has a five-byte header, which must be consumed to reach the next
        // item.
        PopBytes(nullptr, 0);
    }
    return out;
}

// The result points into lastString_, so it holds only until the next string pop that refills it
// or until Clear. Callers that need the text longer must copy it.
const char* TJavaCallStack::PopString() {
    uint8_t tag = PeekTag();
    if (tag == kTagWideString) {
        lastString_ = ide::WideToUtf8(PopWideString());
        return lastString_.c_str();
    }
    if (tag != kTagString) Fail(texts::kParameterMismatch, false);
    ++read_;
    int32_t length = PeekBytesLength();
    lastString_.assign(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    PopBytes(lastString_.data(), static_cast<int32_t>(lastString_.size()));
    return lastString_.c_str();
}

void TJavaCallStack::PeekGUID(uint8_t out[16]) {
    if (static_cast<std::size_t>(read_) + 16 > static_cast<std::size_t>(write_)) throw BridgeError(texts::kReadError);
    std::memcpy(out, buffer_.data() + read_, 16);
}

void TJavaCallStack::PopInterface(const Guid& iid, ComPtr<IInterface>& out) {
    out.Reset();
    uint8_t tag = PeekTag();
    if (tag == kTagInterface) {
        int32_t start = read_;
        ++read_;
        Guid g;
        Read(&g, 16);
        if (g != iid) {
            // Going back to the tag lets the caller pop the same item again with another interface
            // id.
            read_ = start;
            Fail(texts::kGuidMismatch, true);
        }
        uint32_t handle = ReadWord();
        if (handle == 0) return;
        IInterface* found = nullptr;
        InterfaceHandles().Visit(handle, [&](void* v) {
            found = static_cast<IInterface*>(v);
            found->AddRef();  // the table's entry holds a reference, so this one is safe
        });
        if (!found) {
            read_ = start;
            Fail(texts::kStaleHandle, true);
        }
        out = ComPtr<IInterface>::Adopt(found);
        return;
    }
    if (tag != kTagObject) Fail(texts::kParameterMismatch, false);
    int32_t start = read_;
    ++read_;
    ReadWord();  // the class
    uint32_t objHandle = ReadWord();
    if (objHandle == 0) return;
    // Only Java references pushed on this very stack can be wrapped, because the wrapper takes
    // over the reference kept in this list.
    auto it = std::find_if(pushedRefs_.begin(), pushedRefs_.end(), [&](auto& p) { return p.first == objHandle; });
    if (it == pushedRefs_.end() || !portal_) {
        read_ = start;
        Fail(texts::kStaleHandle, true);
    }
    jobject object = it->second;
    // The new wrapper owns the global reference from here on.
    JavaRefHandles().Remove(objHandle);
    // Without the erase, Clear would delete a reference that the wrapper now owns. It also means
    // the same object handle cannot be popped a second time.
    pushedRefs_.erase(it);
    WrapJavaObject(portal_.Get(), object, iid, out);
}

// Answers a reference that the stack keeps in pushedRefs_, so the caller must not delete it, and
// it ends with Clear. An interface item is turned into a Java object on the way: a wrapper yields
// the object inside it, any other interface gets a proxy.
jobject TJavaCallStack::PopObject() {
    uint8_t tag = PeekTag();
    int32_t start = read_;
    if (tag == kTagObject) {
        ++read_;
        ReadWord();
        uint32_t objHandle = ReadWord();
        if (objHandle == 0) return nullptr;
        for (auto& [h, ref] : pushedRefs_)
            if (h == objHandle) return ref;
        read_ = start;
        Fail(texts::kStaleHandle, true);
    }
    if (tag != kTagInterface) Fail(texts::kParameterMismatch, false);
    ++read_;
    Guid iid;
    Read(&iid, 16);
    uint32_t handle = ReadWord();
    if (handle == 0) return nullptr;
    ComPtr<IInterface> ref;
    InterfaceHandles().Visit(handle, [&](void* v) { ref = static_cast<IInterface*>(v); });
    if (!ref) {
        read_ = start;
        Fail(texts::kStaleHandle, true);
    }
    if (!portal_) throw BridgeError(std::string(texts::kPrefix) + "no VM for a Java object");
    ComPtr<IJavaObject> javaObject;
    if (platform::SUCCEEDED(ref->QueryInterface(IJavaObject::IID, javaObject.PutVoid()))) {
        // A wrapper of a Java object: Java gets the object itself, kept until Clear.
        jobject g = portal_->NewGlobalRef(javaObject->JavaObject());
        pushedRefs_.push_back({JavaRefHandles().Add(g), g});
        return g;
    }
    // An IDE object: an X_ComDispatch for it, whose extra reference the Java proxy owns.
    ComPtr<IComDispatch> dispatch = TComDispatchFactory::Create(ref.Get(), iid, portal_.Get());
    // Detach passes the dispatch's reference to the table entry, from which the Java proxy is to
    // give it back.
    uint32_t dispatchHandle = DispatchHandles().Add(dispatch.Detach());
    jobject g = TComDispatchProxyFactory::Create(dispatchHandle, iid, portal_.Get());
    if (!g) {
        // With no proxy to give the reference back, it has to be taken out and released here.
        if (void* d = DispatchHandles().Remove(dispatchHandle)) static_cast<IComDispatch*>(d)->Release();
        throw BridgeError(std::string(texts::kPrefix) + texts::kUnsupportedGuid);
    }
    pushedRefs_.push_back({JavaRefHandles().Add(g), g});
    return g;
}

// Answers the length of the bytes item that comes next and leaves the read position alone, so a
// caller can size its buffer before PopBytes.
int32_t TJavaCallStack::PeekBytesLength() {
    int32_t start = read_;
    Expect(kTagBytes, true);
    int32_t length;
    try {
        Read(&length, 4);
    } catch (...) {
        read_ = start;
        throw;
    }
    read_ = start;
    return length;
}

void TJavaCallStack::PopBytes(void* data, int32_t capacity) {
    int32_t start = read_;
    Expect(kTagBytes, true);
    int32_t length;
    Read(&length, 4);
    if (capacity < length) {
        // The item stays unread, so the caller can try again with a larger buffer.
        read_ = start;
        Fail(texts::kBufferOverrun, true);
    }
    if (length > 0) {
        // The length comes from the buffer and may claim more than was written, so it is checked
        // before the copy.
        if (static_cast<std::size_t>(read_) + static_cast<std::size_t>(length) > static_cast<std::size_t>(write_)) {
            read_ = start;
            throw BridgeError(texts::kReadError);
        }
        if (capacity > 0 && data) std::memcpy(data, buffer_.data() + read_, static_cast<std::size_t>(length));
        read_ += length;
    }
}

// ---- state --------------------------------------------------------------------

void TJavaCallStack::Clear() {
    buffer_.clear();
    write_ = read_ = 0;
    lastString_.clear();
    std::vector<std::pair<uint32_t, jobject>> refs;
    // The list is emptied before the references are dropped, so a call that comes back into this
    // stack meanwhile does not find and drop them twice. The interfaces below are handled alike.
    refs.swap(pushedRefs_);
    for (auto& [h, ref] : refs) {
        // The handle goes first, so that it never names a reference already deleted.
        JavaRefHandles().Remove(h);
        if (portal_) portal_->DeleteGlobalRef(ref);
    }
    std::vector<uint32_t> interfaces;
    interfaces.swap(pushedInterfaces_);
    for (uint32_t h : interfaces)
        if (void* v = InterfaceHandles().Remove(h)) static_cast<IInterface*>(v)->Release();
}

void TJavaCallStack::CallFailed() {
    // Drops arguments and partial results, so the failure tag becomes the first byte. The caller
    // may push a message after it.
    Clear();
    uint8_t tag = kTagCallFailed;
    Write(&tag, 1);
}

jobject TJavaCallStack::GetJavaStack() {
    // The proxy is made on first use and survives Clear. The destructor deletes it.
    if (!javaStack_) {
        if (!portal_) throw BridgeError(std::string(texts::kPrefix) + "no VM for the call stack");
        javaStack_ = portal_->CreateStackProxy(this);
    }
    return javaStack_;
}

bool TJavaCallStack::IsCallFailed() {
    // An empty stack counts as success. The tag is consumed only when it is the failure tag, so
    // otherwise the first result is still there to pop.
    if (read_ == write_) return false;
    if (buffer_[read_] != kTagCallFailed) return false;
    ++read_;
    return true;
}

}  // namespace bridge
