// Shared helpers of the shell's tests: the Qt application with its
// main-thread dispatcher, temporary directories, files.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Dispatcher.h"
#include "ui/Application.h"

namespace ide::app::testing {

inline void EnsureApplication() {
    static bool done = [] {
        ui::InitApplication();
        static ui::QtDispatcher dispatcher;
        platform::SetMainDispatcher(&dispatcher);
        return true;
    }();
    (void)done;
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "tw-app-XXXXXX").string();
        path_ = ::mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace ide::app::testing
