// The COM-like interface layer (see ../shared/design.md, "COM"): GUIDs, HRESULTs,
// the IUnknown equivalent, a smart pointer and a reference-counting helper.
// Method order and results are kept; there is no __stdcall. Class factories,
// their registration and in-process servers (shared libraries loaded by absolute
// path) come later on top of this.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace platform {

// ---- GUID ----------------------------------------------------------------

// A GUID with the Win32 layout (16 bytes: Data1 .. Data4, host byte order).
struct Guid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    // Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (braces optional, hex digits
    // in either case); nothing when the text is not a GUID.
    static constexpr std::optional<Guid> Parse(std::string_view text);
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case (as StringFromGUID2).
    std::string ToString() const;
    constexpr bool IsNull() const { return *this == Guid{}; }

    friend constexpr bool operator==(const Guid& a, const Guid& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
    friend constexpr std::strong_ordering operator<=>(const Guid& a, const Guid& b) {
        if (auto c = a.Data1 <=> b.Data1; c != 0) return c;
        if (auto c = a.Data2 <=> b.Data2; c != 0) return c;
        if (auto c = a.Data3 <=> b.Data3; c != 0) return c;
        for (int i = 0; i < 8; ++i)
            if (auto c = a.Data4[i] <=> b.Data4[i]; c != 0) return c;
        return std::strong_ordering::equal;
    }
};
static_assert(sizeof(Guid) == 16, "Guid keeps the Win32 layout");

using IID = Guid;
using CLSID = Guid;

namespace detail {
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

constexpr std::optional<Guid> Guid::Parse(std::string_view t) {
    if (t.size() == 38) {
        if (t.front() != '{' || t.back() != '}') return std::nullopt;
        t = t.substr(1, 36);
    }
    if (t.size() != 36) return std::nullopt;
    if (t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return std::nullopt;
    uint8_t b[16] = {};
    int n = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) { ++i; continue; }
        int hi = detail::HexValue(t[i]), lo = detail::HexValue(t[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        b[n++] = static_cast<uint8_t>(hi * 16 + lo);
        i += 2;
    }
    Guid g;
    g.Data1 = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    g.Data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
    g.Data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
    return g;
}

// A GUID from a literal; a bad literal fails to compile in a constant expression
// and throws std::invalid_argument at run time.
constexpr Guid MakeGuid(std::string_view text) {
    auto g = Guid::Parse(text);
    if (!g) throw std::invalid_argument("not a GUID");
    return *g;
}

struct GuidHash {
    std::size_t operator()(const Guid& g) const noexcept {
        uint64_t a, b;
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        return std::hash<uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};

// ---- HRESULT -------------------------------------------------------------

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// "0x80004002 (E_NOINTERFACE)" for the known values, else "0x........".
std::string HResultText(HRESULT hr);

// ---- IInterface ----------------------------------------------------------

// The IUnknown equivalent. Every interface derives from it (directly or through
// another interface) and declares `static constexpr Guid IID`. An interface that
// derives from another may say `using Base = IParent;` so that ComObject answers
// QueryInterface for the parent's IID too.
struct IInterface {
    static constexpr Guid IID = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};  // IID_IUnknown

    // Sets *object to the interface `iid` (AddRef'd) and answers S_OK, or sets it to
    // null and answers E_NOINTERFACE (E_POINTER when object is null).
    virtual HRESULT QueryInterface(const Guid& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IInterface() = default;
};

// ---- ComPtr --------------------------------------------------------------

// Holds one reference to an interface: AddRef on copy, Release on destruction.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference (AddRef) to p.
    ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    ComPtr(const ComPtr& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& o) : p_(o.Get()) { if (p_) p_->AddRef(); }
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& o) { ComPtr(o).Swap(*this); return *this; }
    ComPtr& operator=(ComPtr&& o) noexcept { ComPtr(std::move(o)).Swap(*this); return *this; }
    ComPtr& operator=(T* p) { ComPtr(p).Swap(*this); return *this; }
    ComPtr& operator=(std::nullptr_t) { Reset(); return *this; }

    // Takes over a reference the caller already owns (no AddRef).
    static ComPtr Adopt(T* p) { ComPtr c; c.p_ = p; return c; }
    void Attach(T* p) { Reset(); p_ = p; }
    // Gives up the reference without Release.
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset() { if (T* p = std::exchange(p_, nullptr)) p->Release(); }
    void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held and answers the slot.
    T** Put() { Reset(); return &p_; }
    void** PutVoid() { Reset(); return reinterpret_cast<void**>(&p_); }

    // QueryInterface for U into `out`.
    template <class U>
    HRESULT As(ComPtr<U>& out) const {
        if (!p_) { out.Reset(); return E_POINTER; }
        return p_->QueryInterface(U::IID, out.PutVoid());
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

// ---- Reference counting --------------------------------------------------

// An atomic reference count. The count starts at 0; a ComPtr taking the new
// object brings it to 1. Decrement answers the new count.
class RefCounted {
public:
    uint32_t IncrementRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t DecrementRef() { return refs_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    uint32_t RefCount() const { return refs_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> refs_{0};
};

namespace detail {
template <class I, class = void>
struct InterfaceBase { using type = void; };
template <class I>
struct InterfaceBase<I, std::void_t<typename I::Base>> { using type = typename I::Base; };

// Finds iid in I or its declared bases; answers the pointer converted from self.
template <class I, class Self>
bool QueryChain(Self* self, const Guid& iid, void** object) {
    if (iid == I::IID) {
        *object = static_cast<I*>(self);
        return true;
    }
    using B = typename InterfaceBase<I>::type;
    if constexpr (!std::is_void_v<B> && !std::is_same_v<B, IInterface>)
        return QueryChain<B>(static_cast<I*>(self), iid, object);
    else
        return false;
}
}  // namespace detail

// Implements IInterface for a class exposing the interfaces I...:
//   class Foo : public ComObject<IFoo, IBar> { ... };
// QueryInterface answers each listed interface (and the Base chain each declares)
// and IInterface (through the first listed one). The last Release deletes the object.
template <class... I>
class ComObject : public I... {
    static_assert(sizeof...(I) > 0, "list at least one interface");

public:
    HRESULT QueryInterface(const Guid& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IInterface::IID) {
            *object = static_cast<IInterface*>(static_cast<First*>(this));
        } else if (!(detail::QueryChain<I>(this, iid, object) || ...)) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return refs_.IncrementRef(); }
    uint32_t Release() override {
        uint32_t n = refs_.DecrementRef();
        if (n == 0) delete this;
        return n;
    }
    uint32_t RefCount() const { return refs_.RefCount(); }

protected:
    ComObject() = default;
    ~ComObject() override = default;

private:
    using First = std::tuple_element_t<0, std::tuple<I...>>;
    RefCounted refs_;
};

// Creates a ComObject-derived T and answers the first reference to it.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace platform

template <>
struct std::hash<platform::Guid> {
    std::size_t operator()(const platform::Guid& g) const noexcept { return platform::GuidHash()(g); }
};
