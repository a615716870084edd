// String lists whose per-entry objects are reference-counted interfaces, each
// held by a wrapper that the list owns; a holder of one interface; and the
// node-URL interface's identifier with its two name tables.
#pragma once

#include <array>
#include <string_view>

#include "ide/util/StringList.h"
#include "platform/Com.h"

namespace ide {

using platform::ComPtr;
using platform::IInterface;

// One counted interface reference, so that an object slot can hold it.
class InterfaceWrapper : public Object {
public:
    explicit InterfaceWrapper(IInterface* iface) : iface_(iface) {}
    IInterface* Interface() const { return iface_.Get(); }

private:
    ComPtr<IInterface> iface_;
};

// The interface of a wrapper (a new reference); null for a null object.
// Any object that is not a wrapper is an assertion failure.
ComPtr<IInterface> InterfaceOfWrapper(Object* object);

// The interface-holding behaviour, shared by both list kinds.
template <class Base>
class InterfaceListOf : public Base {
public:
    ~InterfaceListOf() override { Clear(); }

    ComPtr<IInterface> GetInterface(int index) const {
        InterfaceWrapper* w = RawWrapper(index);
        return w ? ComPtr<IInterface>(w->Interface()) : nullptr;
    }
    void PutInterface(int index, IInterface* iface) { PutObject(index, iface ? new InterfaceWrapper(iface) : nullptr); }
    int AddInterface(std::string_view text, IInterface* iface) {
        return AddObject(text, iface ? new InterfaceWrapper(iface) : nullptr);
    }

    // A NEW wrapper for the entry's interface (the caller owns it), or null.
    Object* GetObject(int index) const override {
        InterfaceWrapper* w = RawWrapper(index);
        return w && w->Interface() ? new InterfaceWrapper(w->Interface()) : nullptr;
    }
    void PutObject(int index, Object* object) override {
        Base::CheckIndex(index);
        CheckWrapper(object);
        Base::Changing();
        delete Base::RawObject(index);
        Base::SetRawObject(index, object);
        Base::Changed();
    }
    int AddObject(std::string_view text, Object* object) override {
        CheckWrapper(object);
        try {
            int i = Base::AddObject(text, object);
            // A sorted list that ignores duplicates may not have taken the wrapper.
            if (object && (i >= Base::Count() || Base::RawObject(i) != object)) delete object;
            return i;
        } catch (...) {
            delete object;
            throw;
        }
    }
    void Delete(int index) override {
        Base::CheckIndex(index);
        Base::Changing();
        delete Base::RawObject(index);
        Base::RawDelete(index);
        Base::Changed();
    }
    void Clear() override {
        if (Base::Count() == 0) return;
        Base::Changing();
        for (int i = 0; i < Base::Count(); ++i) delete Base::RawObject(i);
        Base::RawClear();
        Base::Changed();
    }
    void Assign(const StringList& source) override {
        CheckSameClass(source);
        Base::Assign(source);
    }
    void AddStrings(const StringList& source) override {
        CheckSameClass(source);
        Base::AddStrings(source);
    }

private:
    InterfaceWrapper* RawWrapper(int index) const {
        Base::CheckIndex(index);
        return static_cast<InterfaceWrapper*>(Base::RawObject(index));
    }
    static void CheckWrapper(Object* object);
    void CheckSameClass(const StringList& source) const;
};

// Case-insensitive, as the plain string list.
class InterfaceStringList : public InterfaceListOf<StringList> {};
// Case-sensitive sorted order and search.
class SensitiveInterfaceStringList : public InterfaceListOf<SensitiveStringList> {};

// The parsed form of a node URL (implemented with the project model).
struct IURL : IInterface {
    static constexpr platform::Guid IID = platform::MakeGuid("{895AA969-7B24-11D2-AE7E-00C04FB17609}");
};

// Protocol names; the position is the protocol's number.
inline constexpr std::array<std::string_view, 4> kUrlProtocolNames = {"ftp", "http", "moxet", "file"};
// Token names; the position is the token's number.
inline constexpr std::array<std::string_view, 27> kUrlTokenNames = {
    "command", "withparm", "#",       "filename",   "project",    "container", "user",
    "password", "host",    "port",    "java",       "idl",        "package",   "class",
    "method",  "member",   "poly",    "error",      "implements", "imports",   "importtopackage",
    "supertoclass", "workset", "system", "folder",  "accessor",   "search"};

}  // namespace ide
