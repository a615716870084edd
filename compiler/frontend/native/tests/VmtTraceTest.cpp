// VMT trace files: the instance-field names of each object type, compared
// with the file of the earlier run; a clash is a compile error (and the make
// tool's status -1), never the end of the process, and the earlier file
// stays. The files go to the native output directory.
#include <gtest/gtest.h>

#include "NativeTestSupport.h"
#include "compiler/frontend/native/recording/RecordingBE.h"
#include "compiler/frontend/tool/StdClassFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"

namespace compiler::nativetest {
namespace {

using native::BG;
using native::recording::Recorder;

class VmtTraceTest : public NativeFixture {
protected:
    void SetUp() override {
        NativeFixture::SetUp();
        Recorder::get().reset();
    }
    std::string out;
};

TEST_F(VmtTraceTest, ClassHierarchySameAndClash) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    write("src/p/Base.java", "package p; public class Base { int a; static int s; final int k = 1; }\n");
    write("src/p/A.java", "package p; public class A extends Base { int b; long c; }\n");
    std::vector<std::string> args = {"-native", "-checkvmt", "-rebuild", "-d", "classes", "-sourcepath", "src",
                                     "src/p/Base.java", "src/p/A.java"};
    ASSERT_EQ(make(args, out), 0) << out;
    // Own instance fields in member order (newest first), CR LF after each;
    // static fields and constants are no instance fields.
    EXPECT_EQ(read(dir / "p_A.vmt"), "c\r\nb\r\n");
    EXPECT_EQ(read(dir / "p_Base.vmt"), "a\r\n");
    EXPECT_TRUE(fs::exists(dir / "java_lang_Object.vmt"));
    EXPECT_EQ(read(dir / "java_lang_Object.vmt"), "");
    EXPECT_NE(out.find("allocating vmt\ncreating vmt file: p_A\n"), std::string::npos) << out;
    EXPECT_NE(out.find("closing vmt file: p_A.vmt\n"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "p_A"));

    // The same fields again: the run goes on and the file is replaced.
    ASSERT_EQ(make(args, out), 0) << out;
    EXPECT_EQ(read(dir / "p_A.vmt"), "c\r\nb\r\n");
    EXPECT_FALSE(fs::exists(dir / "p_A"));

    // A field more: the clash is reported, the earlier file stays and the new
    // one is left beside it; the make tool ends with -1.
    write("src/p/A.java", "package p; public class A extends Base { int b; long c; char d; }\n");
    EXPECT_EQ(make(args, out), -1) << out;
    EXPECT_NE(out.find("\n\n !!! PANIC: VMT CLASH !!! \n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("VMT clash: ./p_A.vmt"), std::string::npos) << out;
    EXPECT_EQ(read(dir / "p_A.vmt"), "c\r\nb\r\n");
    EXPECT_EQ(read(dir / "p_A"), "d\r\nc\r\nb\r\n");
}

// The gateway's VMT operations by themselves, with a native output directory.
TEST_F(VmtTraceTest, FilesGoToTheNativeOutputDirectory) {
    Proj* p = compiler::make<Proj>(compiler::make<StdClassFile>());
    p->switches->checkVMT = true;
    p->nativeOutdir = Name::fromString("natout");
    fs::create_directories(dir / "natout");
    auto name = [](const std::string& s) { return ByteArray(s.begin(), s.end()); };
    auto oneType = [&](const std::vector<std::string>& fields) {
        ::testing::internal::CaptureStdout();
        int32_t t = BG::genObjectType(0, 0);
        int32_t s = BG::genSym(18, 0, 0, 0, t, 0, nullptr, name("T"), 1);
        BG::setSymbol(t, s);
        for (const auto& f : fields) BG::vmtLog(t, BG::genSym(13, 2, 0, 0, 0, 8, nullptr, name(f), static_cast<int32_t>(f.size())));
        std::string what;
        try {
            BG::addVMT(t);
        } catch (const native::VMTClash& e) {
            what = e.what();
        }
        std::string printed = ::testing::internal::GetCapturedStdout();
        return what.empty() ? printed : what;
    };
    EXPECT_EQ(oneType({"x", "y"}), "allocating vmt\ncreating vmt file: T\nclosing vmt file: T.vmt\n");
    EXPECT_EQ(read(dir / "natout" / "T.vmt"), "x\r\ny\r\n");
    EXPECT_FALSE(fs::exists(dir / "T.vmt"));
    EXPECT_EQ(oneType({"x", "y"}), "allocating vmt\ncreating vmt file: T\nclosing vmt file: T.vmt\n");
    EXPECT_EQ(oneType({"y", "x"}), "VMT clash: natout/T.vmt");
    EXPECT_TRUE(BG::vmtClashed);
    EXPECT_EQ(read(dir / "natout" / "T.vmt"), "x\r\ny\r\n");
    // A type without fields gives an empty file like any other.
    fs::remove(dir / "natout" / "T.vmt");
    EXPECT_EQ(oneType({}), "allocating vmt\ncreating vmt file: T\nclosing vmt file: T.vmt\n");
    EXPECT_EQ(read(dir / "natout" / "T.vmt"), "");
    // An earlier "file" that cannot be read cannot be shown to agree.
    fs::remove(dir / "natout" / "T.vmt");
    fs::create_directories(dir / "natout" / "T.vmt");
    EXPECT_EQ(oneType({}), "VMT clash: natout/T.vmt");
    EXPECT_TRUE(fs::is_directory(dir / "natout" / "T.vmt"));
    // A type symbol for a type without a record names no file.
    ::testing::internal::CaptureStdout();
    BG::setSymbol(12345, BG::genSym(18, 0, 0, 0, 0, 0, nullptr, name("U"), 1));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "creating vmt file: U\n");
    EXPECT_EQ(BG::vmts.count(12345), 0u);
}

}  // namespace
}  // namespace compiler::nativetest
