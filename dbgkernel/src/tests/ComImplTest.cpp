// The COM object base: counting, interface lookup, aggregation, destruction
// checks and ReleaseDbkIntf.
#include "ComImpl.h"
#include "TraceFixture.h"

using namespace dbk;
using platform::E_NOINTERFACE;
using platform::S_OK;

namespace {

// Minimal interface for the lookups. Its IID gives findInterface something to match, and foo()
// returning 42 shows that the pointer handed back really is the IFoo part.
struct IFoo : IInterface {
    static constexpr Guid IID = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
    virtual int foo() = 0;
};

// Both counters outlive a single test, and other tests destroy Foo objects too, so a test that
// compares them must zero them first.
int g_destroyed = 0;
int g_released = 0;

class Foo : public ComImpl, public IFoo, public DbkReleasable {
public:
    explicit Foo(IInterface* outer = nullptr) : ComImpl(outer) {}
    ~Foo() override { ++g_destroyed; }
    // Functions of the same name in the sibling base ComImpl do not implement the virtuals that
    // come through IFoo, so these three forward explicitly. A call through an IFoo pointer then
    // reaches the same count.
    HRESULT QueryInterface(const Guid& iid, void** o) override { return ComImpl::QueryInterface(iid, o); }
    uint32_t AddRef() override { return ComImpl::AddRef(); }
    uint32_t Release() override { return ComImpl::Release(); }
    IInterface* findInterface(const Guid& iid) override {
        // The cast adjusts the address to the IFoo subobject. Callers get it back as void* and
        // cast it straight to IFoo*, so returning any other base's address would break them.
        return iid == IFoo::IID ? static_cast<IFoo*>(this) : nullptr;
    }
    int foo() override { return 42; }
    void DbkRelease() override {
        ++g_released;
        // This can drop the last reference and destroy the object, so no member may be used after
        // it.
        Release();
    }
};

// A controlling unknown that only counts.
struct Outer : IInterface {
    // Refuses everything, even IFoo. A refusal seen through Foo therefore proves that the query
    // was forwarded here, since Foo itself would have found IFoo.
    HRESULT QueryInterface(const Guid&, void** o) override {
        *o = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    uint32_t refs = 1;
};

// The fixed count of 1 means Release never reaches zero and nothing tries to free an instance
// living on the stack.
struct NotKernel : IInterface {
    HRESULT QueryInterface(const Guid&, void** o) override {
        *o = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

}  // namespace

using ComImplTest = dbktest::TraceDir;

TEST_F(ComImplTest, CountsAndFindsInterfaces) {
    g_destroyed = 0;
    Foo* f = new Foo;
    EXPECT_EQ(f->refCount(), 1u);

    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->QueryInterface(IFoo::IID, &p), S_OK);
    EXPECT_EQ(static_cast<IFoo*>(p)->foo(), 42);
    EXPECT_EQ(f->refCount(), 2u);
    static_cast<IFoo*>(p)->Release();

    const Guid other = {0x99, 0, 0, {}};
    // A non-null start value makes the null check below meaningful: the failed lookup itself must
    // clear the output.
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(f->QueryInterface(other, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(f->refCount(), 1u);

    EXPECT_EQ(f->QueryInterface(IInterface::IID, &p), S_OK);
    EXPECT_EQ(p, f->innerUnknown());
    // The IUnknown query raised the count from 1 to 2, so this release returns 1 and leaves only
    // the creation reference.
    EXPECT_EQ(f->innerUnknown()->Release(), 1u);

    EXPECT_EQ(f->Release(), 0u);  // the last release destroys
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_TRUE(dbktest::boxes().empty());  // died through its last release: no report
}

TEST_F(ComImplTest, AggregatedObjectCountsOnItsController) {
    Outer outer;
    Foo* f = new Foo(&outer);
    EXPECT_EQ(f->controllingUnknown(), &outer);
    void* p = nullptr;
    // The inner unknown answers IUnknown with itself, counting itself.
    EXPECT_EQ(f->innerUnknown()->QueryInterface(IInterface::IID, &p), S_OK);
    EXPECT_EQ(p, f->innerUnknown());
    EXPECT_EQ(f->refCount(), 2u);
    EXPECT_EQ(outer.refs, 1u);
    // Any other interface is counted on the controller.
    EXPECT_EQ(f->innerUnknown()->QueryInterface(IFoo::IID, &p), S_OK);
    EXPECT_EQ(outer.refs, 2u);
    EXPECT_EQ(f->refCount(), 2u);
    // The public IUnknown forwards to the controller.
    f->AddRef();
    EXPECT_EQ(outer.refs, 3u);
    EXPECT_EQ(f->QueryInterface(IFoo::IID, &p), E_NOINTERFACE);  // the controller's answer
    f->innerUnknown()->Release();
    // The inner count goes 2, 1, 0 over these two releases, which ends the object. The
    // controller's count, still 3, plays no part in that.
    EXPECT_EQ(f->innerUnknown()->Release(), 0u);
}

TEST_F(ComImplTest, DeletingALiveObjectIsReportedTwice) {
    Foo* f = new Foo;
    // Deleting directly skips Release, so the count is still 1 when the destructor checks run, and
    // both of them fail.
    delete f;
    ASSERT_EQ(dbktest::boxes().size(), 2u);
    EXPECT_NE(dbktest::boxes()[0].find("\"memcmp(magic, UNK2, sizeof(magic)) == 0\"\nin comimpl at line 43"),
              std::string::npos);
    EXPECT_NE(dbktest::boxes()[1].find("\"refc == 0\"\nin comimpl at line 44"), std::string::npos);
}

TEST_F(ComImplTest, TracesEveryCall) {
    writeConfig("[options]\nEnabled=1\n");
    Foo* f = new Foo;
    char self[32];
    // Foo has several bases, so the ComImpl address can differ from other base addresses. The
    // trace prints the ComImpl one, hence the cast before formatting.
    std::snprintf(self, sizeof self, "%p", static_cast<void*>(static_cast<ComImpl*>(f)));
    char inner[32];
    std::snprintf(inner, sizeof inner, "%p", static_cast<void*>(f->innerUnknown()));
    void* p = nullptr;
    f->QueryInterface(IInterface::IID, &p);
    f->Release();
    f->Release();
    const std::vector<std::string> t = traceTexts();
    ASSERT_EQ(t.size(), 5u);
    // AddRef logs the count before raising it, and it runs before the query logs its own line.
    // Release also logs the old value, so the two releases below show 2 and then 1.
    EXPECT_EQ(t[0], "ComImpl::Unknown::AddRef: " + std::string(self) + " [(anonymous namespace)::Foo]: 1");
    EXPECT_EQ(t[1], "ComImpl::Unknown::QueryInterface: 00000000-0000-0000-c000-000000000046 "
                    "[IID_IUnknown]: " + std::string(inner));
    EXPECT_EQ(t[2], "ComImpl::Unknown::Release: " + std::string(self) + " [(anonymous namespace)::Foo]: 2");
    EXPECT_EQ(t[3], "ComImpl::Unknown::Release: " + std::string(self) + " [(anonymous namespace)::Foo]: 1");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(t[4].rfind("ComImpl::Unknown::~Unknown: ", 0), 0u);
    EXPECT_NE(trace().find("[CL=00000400]"), std::string::npos);
}

TEST_F(ComImplTest, ReleaseDbkIntf) {
    ReleaseDbkIntf(nullptr);
    ASSERT_EQ(dbktest::boxes().size(), 1u);
    EXPECT_NE(dbktest::boxes()[0].find("Unrecognized interface passed to ReleaseDbkIntf!"),
              std::string::npos);

    NotKernel other;
    ReleaseDbkIntf(&other);  // not a kernel object: ignored
    // Still 1, the box from the null call: an object that refuses the query adds no report.
    EXPECT_EQ(dbktest::boxes().size(), 1u);

    g_released = 0;
    g_destroyed = 0;
    Foo* f = new Foo;
    void* p = nullptr;
    f->QueryInterface(IFoo::IID, &p);  // the IDE's reference
    // Drops the creation reference, leaving the count at 1, held by p. ReleaseDbkIntf must then go
    // through DbkRelease once and destroy the object, which both counters confirm.
    f->Release();
    ReleaseDbkIntf(static_cast<IFoo*>(p));
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(g_destroyed, 1);
}
