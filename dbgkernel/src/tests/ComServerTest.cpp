// The kernel module as a host sees it: registered in the registry store,
// loaded by absolute path, its entry points' results, the factory, and the
// live and lock counts going back to zero.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <platform/ComServer.h>
#include <platform/DynamicLibrary.h>
#include <platform/Registry.h>

#include "DbkIntf.h"
#include "IdeDouble.h"

using namespace platform;
namespace reg = platform::registry;

namespace {

// The same identifier appears as text in the registration test. The first three fields print as
// they stand and the eight bytes follow as 885D-00C04FB17199, so a change here must be repeated in
// that string.
constexpr Guid kSession = {0xD0A074B3, 0xD28E, 0x11D2, {0x88, 0x5D, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
constexpr Guid kAux = {0x4FFFFFCA, 0xFE77, 0x11D2, {0x83, 0x9F, 0x00, 0xC0, 0x4F, 0x6B, 0xC7, 0x36}};
// An interface that neither the class factory nor the session object offers; it drives the
// no-interface answers at both levels.
constexpr Guid kDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const std::string kHkcr = reg::kClassesRoot;

class ComServerTest : public testing::Test {
protected:
    // The store is redirected to a scratch file before the module is loaded, so registrations made
    // by a test stay in that file. The process id in the directory name keeps test programs
    // running side by side apart.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("dbkcom-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        setenv("TW_REGISTRY_FILE", (dir_ / "registry").c_str(), 1);
        std::string err;
        lib_ = DynamicLibrary::Load(CRVDBK42_PATH, err);
        ASSERT_TRUE(lib_) << err;
        // The pointers lead into the loaded library and are good only while lib_ holds it. lib_ is
        // a member and so outlives TearDown, which still calls canUnload_.
        get_ = lib_->Function<DllGetClassObjectFn>("DllGetClassObject", err);
        canUnload_ = lib_->Function<DllCanUnloadNowFn>("DllCanUnloadNow", err);
        reg_ = lib_->Function<HRESULT()>("DllRegisterServer", err);
        unreg_ = lib_->Function<HRESULT()>("DllUnregisterServer", err);
        ASSERT_TRUE(get_ && canUnload_ && reg_ && unreg_);
    }
    // Each test ends with a leak check: an object or server lock left behind makes the module
    // answer something other than S_OK. A forgotten factory does not show here, because factories
    // are not counted.
    void TearDown() override {
        EXPECT_EQ(canUnload_(), S_OK);
        unsetenv("TW_REGISTRY_FILE");
        std::filesystem::remove_all(dir_);
    }
    std::string value(const std::string& key) {
        std::string v;
        return reg::GetValue(kHkcr + "\\" + key, "", v) == REG_OK ? v : "<none>";
    }
    // The caller gets one reference and must release it. A failure is only recorded, since a fatal
    // gtest assertion cannot be used in a function that returns a value.
    IClassFactory* factory(const Guid& clsid) {
        IClassFactory* f = nullptr;
        EXPECT_EQ(get_(clsid, IClassFactory::IID, reinterpret_cast<void**>(&f)), S_OK);
        return f;
    }
    std::filesystem::path dir_;
    std::unique_ptr<DynamicLibrary> lib_;
    DllGetClassObjectFn* get_ = nullptr;
    DllCanUnloadNowFn* canUnload_ = nullptr;
    HRESULT (*reg_)() = nullptr;
    HRESULT (*unreg_)() = nullptr;
};

TEST_F(ComServerTest, ClassObjectResults) {
    // Seeded with a non-null value so that a pointer left alone can be told from one set to null.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(get_(Guid{1, 2, 3, {}}, IClassFactory::IID, &p), HRESULT(0x80040111u));
    EXPECT_EQ(get_(kSession, kDispatch, &p), HRESULT(0x80004002u));
    EXPECT_EQ(p, reinterpret_cast<void*>(1));  // untouched

    IClassFactory* f = factory(kSession);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(canUnload_(), S_OK);  // a factory is no live object
    // CreateInstance differs from DllGetClassObject on failure: it clears the result pointer,
    // which the seed makes visible.
    void* obj = reinterpret_cast<void*>(1);
    // The factory merely serves as a non-null outer object here; the call is expected to be
    // refused for having one at all.
    IInterface* outer = reinterpret_cast<IInterface*>(f);
    EXPECT_EQ(f->CreateInstance(outer, dbk::IDbkSession::IID, &obj), HRESULT(0x80040110u));
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(f->CreateInstance(nullptr, kDispatch, &obj), E_NOINTERFACE);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(canUnload_(), S_OK);  // the failed lookup freed the object

    f->LockServer(1);
    EXPECT_EQ(canUnload_(), S_FALSE);
    f->LockServer(0);
    EXPECT_EQ(canUnload_(), S_OK);
    f->Release();
}

// The order matters: the auxiliary class refuses while no session exists, then succeeds through
// the same factory once one does. The failed attempt must leave a null pointer.
TEST_F(ComServerTest, AuxiliaryObjectNeedsASession) {
    IClassFactory* fa = factory(kAux);
    void* aux = nullptr;
    EXPECT_TRUE(FAILED(fa->CreateInstance(nullptr, dbk::IDbkAux::IID, &aux)));
    EXPECT_EQ(aux, nullptr);

    IClassFactory* fs = factory(kSession);
    dbk::IDbkSession* s = nullptr;
    ASSERT_EQ(fs->CreateInstance(nullptr, dbk::IDbkSession::IID, reinterpret_cast<void**>(&s)), S_OK);
    EXPECT_EQ(canUnload_(), S_FALSE);
    ASSERT_EQ(fa->CreateInstance(nullptr, dbk::IDbkAux::IID, &aux), S_OK);
    static_cast<dbk::IDbkAux*>(aux)->setBlockProcEvents(1);
    // The block is taken back before the object goes, so the session is released with events
    // unblocked.
    static_cast<dbk::IDbkAux*>(aux)->setBlockProcEvents(0);
    static_cast<dbk::IDbkAux*>(aux)->Release();
    s->Release();  // never started or destructed: releasing ends it
    EXPECT_EQ(canUnload_(), S_OK);
    fa->Release();
    fs->Release();
}

TEST_F(ComServerTest, RegisterTwiceUnregisterTwice) {
    // The second round runs over the keys of the first and must leave the same values and still
    // three subkeys: InprocServer32, ProgID and VersionIndependentProgID.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reg_(), S_OK);
        const std::string s = "CLSID\\{D0A074B3-D28E-11D2-885D-00C04FB17199}";
        EXPECT_EQ(value(s), "Corvane debugger kernel  session (root) interface");
        EXPECT_EQ(value(s + "\\InprocServer32"), std::filesystem::canonical(CRVDBK42_PATH).string());
        EXPECT_EQ(value(s + "\\ProgID"), "Corvane.Dbk.1");
        EXPECT_EQ(value(s + "\\VersionIndependentProgID"), "Corvane.Dbk");
        EXPECT_EQ(value("Corvane.Dbk\\CurVer"), "Corvane.Dbk.1");
        EXPECT_EQ(value("Corvane.Dbk.1\\CLSID"), "{D0A074B3-D28E-11D2-885D-00C04FB17199}");
        EXPECT_EQ(value("Corvane.DbkAux\\CurVer"), "Corvane.DbkUax.1");
        EXPECT_EQ(value("Corvane.DbkUax.1"), "Corvane debugger kernel auxiliary (internal) interface");
        EXPECT_EQ(reg::SubKeys(kHkcr + "\\" + s).size(), 3u);
    }

    // Created by class identifier through the store.
    std::string err;
    // Here the class is found through the path just registered, not through lib_.
    dbk::IDbkSession* s = nullptr;
    ASSERT_EQ(CoCreateInstance(kSession, nullptr, dbk::IDbkSession::IID, reinterpret_cast<void**>(&s), err), S_OK)
        << err;
    dbk::DbkRc rc;
    s->destruct(&rc);
    EXPECT_TRUE(rc.isOk());
    s->Release();
    EXPECT_EQ(CoFreeUnusedLibraries(), 0);

    // The second round finds the keys already gone and must still succeed.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(unreg_(), S_OK);
        EXPECT_FALSE(reg::KeyExists(kHkcr + "\\Corvane.Dbk"));
        EXPECT_FALSE(reg::KeyExists(kHkcr + "\\CLSID\\{4FFFFFCA-FE77-11D2-839F-00C04F6BC736}"));
    }
    EXPECT_EQ(CoCreateInstance(kSession, nullptr, dbk::IDbkSession::IID, reinterpret_cast<void**>(&s), err),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ComServerTest, RegistrationReportsAStoreItCannotWrite) {
    // No directory can be created below /proc/self, so the store cannot be written. Registration
    // has to report that, while unregistration treats the absent store as nothing to remove.
    setenv("TW_REGISTRY_FILE", "/proc/self/no-such-dir/registry", 1);
    EXPECT_TRUE(FAILED(reg_()));
    EXPECT_EQ(unreg_(), S_OK);  // nothing there: not found is accepted
}

// Java programs through the module: by default on the JDK 1.2 path; with
// the Java back-end option (12) at 3 on the old VM host's path (an evaluator
// of kind 3), which the module installed with the host beside the program.
TEST_F(ComServerTest, TheModuleStartsJavaProgramsOnTheBackEndTheOptionNames) {
    IClassFactory* fs = factory(kSession);
    // With 0 the option is never set and the default path is taken; with 3 option 12 is set to 3
    // after start and before the process is created.
    for (const uint32_t kind : {0u, 3u}) {
        dbk::IDbkSession* s = nullptr;
        ASSERT_EQ(fs->CreateInstance(nullptr, dbk::IDbkSession::IID, reinterpret_cast<void**>(&s)), S_OK);
        // Declared inside the loop, so each round has an empty log. The session is destructed and
        // released before the round ends, while the callback objects still exist.
        dbktest::IdeDouble ide;
        s->start(&ide.session);
        dbk::DbkRc rc;
        if (kind) {
            dbk::DbkOpt o;
            o.id = 12;
            o.value = kind;
            s->setOpt(&o, &rc);
        }
        dbk::DbkProcId_t id = 0;
        // A file that is no class: the start is refused after the evaluator was made.
        const std::string path = (dir_ / "Broken.class").string();
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before createProcess reads it.
        std::ofstream(path) << "no class";
        s->createProcess(&id, &ide.proc, 0, path.c_str(), "", nullptr, nullptr, &rc);
        EXPECT_EQ(rc.code(), 24u) << kind;
        // Both rounds fail with code 24, so the log tells them apart: the entry must be present
        // for 3 and absent for 0.
        EXPECT_EQ(ide.log.has("ntfyEvaluatorDelta(3,1)"), kind == 3) << kind;
        s->destruct(&rc);
        s->Release();
    }
    fs->Release();
}

}  // namespace
