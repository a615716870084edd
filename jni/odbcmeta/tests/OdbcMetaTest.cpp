// The ODBC data-source natives called from Java on the installed VM, against
// the installed unixODBC with SQLite data sources configured in a temporary
// ODBCSYSINI and ODBCINI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/testing/TempDir.h"
#include "testing/JvmHost.h"

namespace {

namespace fs = std::filesystem;
using platform::testfiles::WriteFile;

const char* kClass = "com/corvane/dq/sql/metadata/NativeMetaData";
const std::string kName31 = "Exactly31CharactersLongDsnName_";
// Longer than the 255 a length byte can hold, so this text has to be cut.
const std::string kLongDriver(300, 'd');

// The first path that exists wins. With neither present, the returned message itself lands in
// odbcinst.ini as the Driver value, where it can be read as a hint.
std::string SqliteDriver() {
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"})
        if (fs::exists(p)) return p;
    return "libsqlite3odbc.so (not installed: scripts/setup installs libsqliteodbc)";
}

// The data sources of this test program, configured once for the process
// (the driver manager reads the two variables when it is called).
struct OdbcConfig {
    platform::testfiles::TempDir dir{"odbcmeta"};
    OdbcConfig() {
        WriteFile(dir / "odbcinst.ini", "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" + SqliteDriver() + "\n");
        // The Driver value is what the listing delivers as the description: "SQLite3", nothing for
        // NoDriver, 300 bytes for LongDriver. The tests count calls to reach a source, so the
        // order of these sections matters.
        WriteFile(dir / "odbc.ini",
                  "[SysDb]\nDriver=SQLite3\nDatabase=" + (dir / "sys.db").string() + "\n\n"
                  "[" + kName31 + "]\nDriver=SQLite3\nDatabase=" + (dir / "n.db").string() + "\n\n"
                  "[NoDriver]\nDriver=\n\n"
                  "[LongDriver]\nDriver=" + kLongDriver + "\n");
        WriteFile(dir / "user.ini", "[UserDb]\nDriver=SQLite3\nDatabase=" + (dir / "u.db").string() + "\n");
        ::setenv("ODBCSYSINI", dir.path.c_str(), 1);
        ::setenv("ODBCINI", (dir / "user.ini").c_str(), 1);
    }
};

class OdbcMeta : public ::testing::Test {
protected:
    // The local static is built on the first call and shared by all tests, so the files and both
    // variables are set up once.
    static OdbcConfig& Config() {
        static OdbcConfig config;
        return config;
    }

    void SetUp() override {
        // Comes first, so that the variables are in place before the driver manager is called.
        Config();
        vm = &jnitest::JvmHost::Get(TW_ODBCMETA_CLASSES);
        env = vm->Env();
        // A failed assertion here ends the set-up and keeps the test body from running without an
        // ODBC environment.
        ASSERT_EQ(vm->CallStaticString(kClass, "list", {TW_ODBCMETA, "2", "2"}).find("no environment"), std::string::npos);
        cls = vm->FindClass(kClass);
        // AllocObject makes the instance without running a constructor; the natives ignore the
        // object they are called on.
        object = env->AllocObject(cls);
        getEnv = env->GetMethodID(cls, "getOdbcEnv", "()I");
        freeEnv = env->GetMethodID(cls, "freeOdbcEnv", "(I)I");
        getSource = env->GetMethodID(cls, "getOdbcDataSource", "(IZ[B[B)Z");
    }

    int NewEnv() {
        int h = env->CallIntMethod(object, getEnv);
        // Check follows the JNI call directly because a pending Java exception must be dealt with
        // before most other JNI calls. It surfaces as a std::runtime_error, which the test with
        // null arrays relies on.
        vm->Check("getOdbcEnv");
        return h;
    }
    int FreeEnv(int h) {
        int rc = env->CallIntMethod(object, freeEnv, h);
        vm->Check("freeOdbcEnv");
        return rc;
    }
    bool Next(int h, bool first, jbyteArray name, jbyteArray description) {
        bool delivered = env->CallBooleanMethod(object, getSource, h, first, name, description);
        vm->Check("getOdbcDataSource");
        return delivered;
    }
    // Copies the whole array, length byte included. Unsigned elements let a length byte of 255
    // read as 255 and not as -1.
    std::vector<unsigned char> Bytes(jbyteArray a) {
        std::vector<unsigned char> v(static_cast<std::size_t>(env->GetArrayLength(a)));
        if (!v.empty()) env->GetByteArrayRegion(a, 0, static_cast<jsize>(v.size()), reinterpret_cast<jbyte*>(v.data()));
        return v;
    }
    // Trusts the length byte: with 6 in byte 0 the text is bytes 1 to 6. The array needs at least
    // one byte.
    std::string Text(jbyteArray a) {
        auto v = Bytes(a);
        return std::string(v.begin() + 1, v.begin() + 1 + v[0]);
    }

    jnitest::JvmHost* vm = nullptr;
    JNIEnv* env = nullptr;
    jclass cls = nullptr;
    jobject object = nullptr;
    jmethodID getEnv = nullptr, freeEnv = nullptr, getSource = nullptr;
};

TEST_F(OdbcMeta, JavaListsTheDataSourcesThatOdbcinstLists) {
    platform::ProcessOptions o;
    o.program = "odbcinst";
    o.arguments = {"-q", "-s"};
    o.stdoutMode = platform::StreamMode::Pipe;
    std::string error, out;
    auto p = platform::Process::Start(o, error);
    ASSERT_TRUE(p) << error;
    ASSERT_TRUE(p->Communicate({}, &out, nullptr, error)) << error;
    ASSERT_EQ(p->Wait()->Code(), 0);
    std::string expected;
    // Keeps the lines in brackets and strips these: "[SysDb]" has 7 characters, so substr(1, 5)
    // gives "SysDb". A last line without a newline is taken up to the end of the output.
    for (std::size_t start = 0; start < out.size();) {
        std::size_t end = out.find('\n', start);
        std::string line = out.substr(start, end - start);
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') expected += line.substr(1, line.size() - 2) + "\n";
        start = end == std::string::npos ? out.size() : end + 1;
    }
    // Proves that the tool reads the configured files, and pins the order, user source first, that
    // the other tests step through.
    ASSERT_EQ(expected, "UserDb\nSysDb\n" + kName31 + "\nNoDriver\nLongDriver\n");

    // 33 bytes fit the longest name exactly: length byte, 31 characters and NUL.
    std::string listed = vm->CallStaticString(kClass, "list", {TW_ODBCMETA, "33", "300"});
    std::string names;
    // Each listed line is name|description; the part before the bar is kept.
    for (std::size_t start = 0; start < listed.size();) {
        std::size_t end = listed.find('\n', start);
        names += listed.substr(start, listed.find('|', start) - start) + "\n";
        start = end + 1;
    }
    EXPECT_EQ(names, expected);
    EXPECT_NE(listed.find("UserDb|SQLite3\nSysDb|SQLite3\n"), std::string::npos) << listed;
}

TEST_F(OdbcMeta, TextsAreCutToTheirRoomAndTheLengthByteAlwaysHoldsTheLength) {
    struct Case {
        jsize nameBytes, descriptionBytes;
        std::string name, description;  // of the third source, kName31 on the long driver
    };
    int h = NewEnv();
    ASSERT_NE(h, 0);
    // Name room: the array less its length byte, NUL included.
    for (const auto& c : std::vector<Case>{{33, 9, kName31, "SQLite3"}, {32, 8, kName31.substr(0, 30), "SQLite"},
                                           {2, 2, "", ""}}) {
        // An array of 32 has a room of 31 and so holds 30 characters, one less than the name. A
        // description array of 8 holds 6, which turns "SQLite3" into "SQLite". An array of 2 has
        // room for the NUL alone.
        SCOPED_TRACE(c.nameBytes);
        jbyteArray name = env->NewByteArray(c.nameBytes), description = env->NewByteArray(c.descriptionBytes);
        // One first and two next calls pass UserDb and SysDb and arrive at the third source.
        ASSERT_TRUE(Next(h, true, name, description));
        ASSERT_TRUE(Next(h, false, name, description));
        ASSERT_TRUE(Next(h, false, name, description));
        EXPECT_EQ(Text(name), c.name);
        EXPECT_EQ(Text(description), c.description);
        EXPECT_EQ(Bytes(name)[1 + c.name.size()], 0);
    }
    // A text of 256 bytes or more: 255 bytes, so that the length byte is true.
    jbyteArray name = env->NewByteArray(64), description = env->NewByteArray(400);
    ASSERT_TRUE(Next(h, true, name, description));
    // Four more calls lead to LongDriver, the fifth and last source.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(h, false, name, description));
    EXPECT_EQ(Text(name), "LongDriver");
    EXPECT_EQ(Bytes(description)[0], 255);
    EXPECT_EQ(Text(description), kLongDriver.substr(0, 255));
    // Byte 0 is the length and bytes 1 to 255 are the text, which puts the NUL at 256.
    EXPECT_EQ(Bytes(description)[256], 0);
    // After the last source: false, and the arrays keep their text and lengths.
    EXPECT_FALSE(Next(h, false, name, description));
    // The native stores both areas even when no source is delivered; the text survives because it
    // was copied in before the call.
    EXPECT_EQ(Text(name), "LongDriver");
    EXPECT_EQ(Text(description), kLongDriver.substr(0, 255));
    EXPECT_EQ(FreeEnv(h), 0);
}

TEST_F(OdbcMeta, AnEmptyDescriptionGivesLengthZeroAndANul) {
    int h = NewEnv();
    jbyteArray name = env->NewByteArray(33), description = env->NewByteArray(33);
    // The fill, and the "SQLite3" that earlier sources leave over it, make sure that the zeros
    // checked below were written by the call for NoDriver.
    std::vector<jbyte> junk(33, 'x');
    env->SetByteArrayRegion(description, 0, 33, junk.data());
    bool found = false;
    for (bool first = true; Next(h, first, name, description); first = false)
        if (Text(name) == "NoDriver") {
            found = true;
            EXPECT_EQ(Bytes(description)[0], 0);
            EXPECT_EQ(Bytes(description)[1], 0);
            break;
        }
    EXPECT_TRUE(found);
    FreeEnv(h);
}

TEST_F(OdbcMeta, TinyAndNullArraysAreHandledWithinTheirBounds) {
    int h = NewEnv();
    // Length 0 has no room at all, length 1 only the length byte: the source is
    // still taken, nothing is written out of bounds.
    jbyteArray empty = env->NewByteArray(0), one = env->NewByteArray(1);
    // A nonzero start value shows that the length byte really gets written.
    std::vector<jbyte> seven = {7};
    env->SetByteArrayRegion(one, 0, 1, seven.data());
    EXPECT_TRUE(Next(h, true, empty, one));
    EXPECT_EQ(Bytes(one)[0], 0);
    EXPECT_TRUE(Next(h, false, one, empty));
    jbyteArray name = env->NewByteArray(33);
    EXPECT_TRUE(Next(h, false, name, empty));
    EXPECT_EQ(Text(name), kName31) << "the listing went on one source per call";

    // One null at a time, so each array's own check in the native has to raise the
    // NullPointerException.
    for (auto [n, d] : {std::pair<jbyteArray, jbyteArray>{nullptr, name}, {name, nullptr}}) {
        EXPECT_THROW(Next(h, true, n, d), std::runtime_error);
    }
    FreeEnv(h);
}

TEST_F(OdbcMeta, HandlesAreNumbersOfATableAndUnknownOnesAreRefused) {
    int a = NewEnv(), b = NewEnv();
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    jbyteArray name = env->NewByteArray(33), description = env->NewByteArray(33);
    EXPECT_TRUE(Next(a, true, name, description));
    EXPECT_TRUE(Next(b, true, name, description));
    EXPECT_EQ(FreeEnv(a), 0);
    // The value of SQL_INVALID_HANDLE, which freeOdbcEnv returns for a number the table does not
    // know.
    const int kInvalidHandle = -2;
    // A freed number, the 0 that reports failure, a negative one, the largest int, which Add
    // refuses to hand out, and one not reached yet.
    for (int bad : {a, 0, -1, 0x7fffffff, b + 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(FreeEnv(bad), kInvalidHandle);
        EXPECT_FALSE(Next(bad, true, name, description));
    }
    // Also shows that each environment keeps its own place in the listing: b goes on to its second
    // source although a was freed.
    EXPECT_TRUE(Next(b, false, name, description)) << "the other handle is untouched";
    EXPECT_EQ(FreeEnv(b), 0);
    // Removing a does not turn the counter back, so c gets a fresh number even if the driver
    // manager returns the same address again.
    int c = NewEnv();
    EXPECT_NE(c, a) << "numbers are not reused";
    FreeEnv(c);
}

}  // namespace
