// Fuzz target: project files (.jpr). They are edited by hand, merged by
// version control and written by older releases. A file that opens must save,
// and what was saved must open again and save to the same bytes; one that
// cannot be read is refused with an EAntError, never a crash.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/util/PathForm.h"

using namespace ide::ants;
namespace fs = std::filesystem;

namespace {
const fs::path& dir() {
    static fs::path d = [] {
        fs::path p = fs::temp_directory_path() / ("tw_project_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(p / "prog");
        return p;
    }();
    return d;
}
std::string in(const std::string& rel) { return ide::ToInternalPath(dir().string()) + "\\" + rel; }
std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

[[noreturn]] void fail(const char* what, const std::string& first, const std::string& second) {
    std::fprintf(stderr, "%s\n--- saved:\n%s\n--- saved again:\n%s\n", what, first.c_str(), second.c_str());
    std::abort();
}

// Opens f.jpr in a fresh model and saves it; false when it does not open.
bool openAndSave(std::string& saved) {
    TAntHill hill;
    hill.SetProgramDirectory(in("prog"));
    hill.Hooks().ShowError = [](const std::string&) {};
    try {
        auto* p = dynamic_cast<TAnt_Project*>(hill.Factory().GetAnt("file:///" + in("f.jpr")));
        if (!p) return false;
        p->IncUsage();
        try {
            p->Load();
            p->Save();
        } catch (...) {
            p->DecUsage();
            throw;
        }
        p->DecUsage();
    } catch (const EAntError&) {
        return false;
    }
    saved = readAll(dir() / "f.jpr");
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fs::remove_all(dir() / "f.jpr");
    for (auto& e : fs::directory_iterator(dir()))
        if (e.path().filename() != "prog") fs::remove_all(e.path());
    {
        std::ofstream out(dir() / "f.jpr", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::string first, second;
    if (!openAndSave(first)) return 0;
    if (!openAndSave(second)) fail("the saved file does not open again", first, "");
    if (second != first) fail("the saved file does not save to itself", first, second);
    return 0;
}
