// A temporary directory as the current one, a fresh compiler state and zone,
// and runs of the make tool's driver in this process over sources written
// there, as twmake would run them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/frontend/make/Make.h"
#include "compiler/frontend/native/BG.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Object.h"
#include "compiler/util/SystemProperties.h"

#ifndef TW_JDK_STUBS
#define TW_JDK_STUBS ""
#endif

namespace compiler::nativetest {

namespace fs = std::filesystem;

class NativeFixture : public ::testing::Test {
protected:
    fs::path dir;
    fs::path previousCwd;
    Zone zone;
    Zone* previousZone = nullptr;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tw_native_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        previousCwd = fs::current_path();
        fs::current_path(dir);
        previousZone = Zone::setCurrent(&zone);
        resetCompilerState();
        native::BG::reset();
        SystemProperties::set("sun.boot.class.path", TW_JDK_STUBS);
        SystemProperties::set("java.class.path", ".");
    }

    void TearDown() override {
        Zone::setCurrent(previousZone);
        for (const char* key : {"sun.boot.class.path", "java.class.path"}) SystemProperties::clear(key);
        fs::current_path(previousCwd);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static bool haveStubs() { return std::string(TW_JDK_STUBS).size() > 0 && fs::exists(TW_JDK_STUBS); }

    void write(const fs::path& rel, const std::string& text) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << text;
    }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // One run of the make tool's driver; its standard output in `out`. An
    // error that escapes the driver gives the status 99.
    int make(const std::vector<std::string>& args, std::string& out) {
        resetCompilerState();
        ::testing::internal::CaptureStdout();
        int status;
        try {
            status = Make::main(args);
        } catch (...) {
            status = 99;
        }
        out = ::testing::internal::GetCapturedStdout();
        return status;
    }
};

}  // namespace compiler::nativetest
