/*
 * Splits each object into a public face and an inner unknown. The public QueryInterface, AddRef
 * and Release forward to the controlling unknown, which is the outer object of an aggregate or
 * else the inner unknown itself. The inner one holds the count, asks the owner's findInterface for
 * interfaces and destroys the owner when the count reaches zero. The count starts at 1, so the
 * creator already holds a reference and must release it.
 */
#include "ComImpl.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "DbkTrace.h"

namespace dbk {

namespace {
constexpr char UNK2[4] = {'U', 'N', 'K', '?'};

// Demangled class names, kept for the life of the module.
const char* demangled(const std::type_info& ti) {
    static std::mutex lock;
    static std::unordered_map<const std::type_info*, std::string> names;
    std::lock_guard<std::mutex> g(lock);
    // The returned text stays valid after the lock is dropped: entries are not erased, and a
    // rehash of an unordered_map does not move its elements.
    auto it = names.find(&ti);
    if (it == names.end()) {
        int status = 0;
        char* d = abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status);
        // The string copies the text, so the buffer can be freed afterwards; when demangling fails
        // the raw type name is kept.
        it = names.emplace(&ti, status == 0 && d ? d : ti.name()).first;
        std::free(d);
    }
    return it->second.c_str();
}
}  // namespace

ComImpl::ComImpl(IInterface* outer)
    : unknown_(this), controlling_(outer ? outer : static_cast<IInterface*>(&unknown_)) {}

ComImpl::~ComImpl() = default;

HRESULT ComImpl::QueryInterface(const Guid& iid, void** object) {
    return controlling_->QueryInterface(iid, object);
}
uint32_t ComImpl::AddRef() { return controlling_->AddRef(); }
uint32_t ComImpl::Release() { return controlling_->Release(); }

void ComImpl::destroy() { delete this; }

IInterface* ComImpl::findInterface(const Guid&) { return nullptr; }

const char* ComImpl::className() const { return demangled(typeid(*this)); }

HRESULT ComImpl::Unknown::QueryInterface(const Guid& iid, void** object) {
    if (!object) return platform::E_POINTER;
    IInterface* found = nullptr;
    // The identity request is answered with the inner unknown, not with the public face, which
    // would send an aggregate's outer object back to itself.
    if (iid == IInterface::IID) found = this;
    else found = owner->findInterface(iid);
    if (found) found->AddRef();
    *object = found;
    if (dbkLoggingFlag) {
        dbkLogCat(cat::COM,
                  "ComImpl::Unknown::QueryInterface: "
                  "%08x-%04hx-%04hx-%02hx%02hx-%02hx%02hx%02hx%02hx%02hx%02hx [%s]: %p",
                  iid.Data1, iid.Data2, iid.Data3, (unsigned short)iid.Data4[0],
                  (unsigned short)iid.Data4[1], (unsigned short)iid.Data4[2],
                  (unsigned short)iid.Data4[3], (unsigned short)iid.Data4[4],
                  (unsigned short)iid.Data4[5], (unsigned short)iid.Data4[6],
                  (unsigned short)iid.Data4[7], iidName(&iid), static_cast<void*>(found));
    }
    return found ? platform::S_OK : platform::E_NOINTERFACE;
}

uint32_t ComImpl::Unknown::AddRef() {
    if (dbkLoggingFlag)
        dbkLogCat(cat::COM, "ComImpl::Unknown::AddRef: %p [%s]: %lu",
                  dynamic_cast<void*>(owner), owner->className(), (unsigned long)refc.load());
    return refc.fetch_add(1) + 1;
}

uint32_t ComImpl::Unknown::Release() {
    if (dbkLoggingFlag)
        dbkLogCat(cat::COM, "ComImpl::Unknown::Release: %p [%s]: %lu",
                  dynamic_cast<void*>(owner), owner->className(), (unsigned long)refc.load());
    const uint32_t n = refc.fetch_sub(1) - 1;
    if (n == 0) {
        // The mark is changed before the destructor runs, because ~Unknown asserts it; deleting an
        // object other than through its last Release trips that check.
        std::memcpy(magic, UNK2, sizeof magic);
        // This unknown is a member of the owner and dies with it, so from here on just the local n
        // may be used.
        owner->destroy();
    }
    return n;
}

ComImpl::Unknown::~Unknown() {
    // Runs inside ~ComImpl: the owner is a ComImpl by now, so the class name
    // is taken from the static type.
    if (dbkLoggingFlag)
        dbkLogCat(cat::COM, "ComImpl::Unknown::~Unknown: %p [%s]: %lu", static_cast<void*>(owner),
                  "ComImpl", (unsigned long)refc.load());
    if (!(std::memcmp(magic, UNK2, sizeof(magic)) == 0))
        dbkAssertFailed("memcmp(magic, UNK2, sizeof(magic)) == 0", "comimpl", 43);
    if (!(refc == 0)) dbkAssertFailed("refc == 0", "comimpl", 44);
}

void ReleaseDbkIntf(IInterface* intf) {
    if (!intf) {
        DBK_ASSERT_TEXT("Unrecognized interface passed to ReleaseDbkIntf!");
        return;
    }
    if (auto* obj = dynamic_cast<DbkReleasable*>(intf)) obj->DbkRelease();
}

}  // namespace dbk
