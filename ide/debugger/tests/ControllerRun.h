// The controller over the real back end (the kernel client, the kernel
// module and the debug agent in JDK 17) on the sample program built by
// twcomp: a host that keeps the log and the error boxes, a browser that
// opens the file of a stop in an editor buffer, and the fixture that makes
// the model, the editors and the controller.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/debugger/DebugGlobal.h"
#include "ide/debugger/api/DebugBackEnds.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EkCommands.h"
#include "ide/util/PathForm.h"
#include "platform/Dispatcher.h"
#include "platform/Process.h"
#include "platform/Time.h"

namespace ctlrun {

using namespace ide::debugger;
namespace fs = std::filesystem;

inline const std::string kClasses = TW_SAMPLE_CLASSES;
inline const std::string kSources = std::string(TW_SAMPLES_DIR) + "/src";

class KernelHost : public IDebugHost {
public:
    ide::ants::TAntHill* hill = nullptr;
    std::string workDir;
    std::vector<std::string> log, errors;
    IDebugBrowser* browser = nullptr;
    // A new browser window for a view (empty: none opens).
    std::function<IDebugBrowser*(const std::string& url)> openBrowser;
    ide::ants::TAntHill* Hill() override { return hill; }
    IDebugBrowser* ActiveBrowser() override { return browser; }
    IDebugBrowser* OpenBrowser(const std::string& url) override { return openBrowser ? openBrowser(url) : nullptr; }
    void WriteLog(const std::string&, const std::string& line) override { log.push_back(line); }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> questions;  // every Yes/No question (answered No)
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        return false;
    }
    std::string WorkingDirectory() override { return ide::ToInternalPath(workDir); }
    platform::Environment ChildEnvironment() override {
        platform::Environment env = platform::Environment::Current();
        env.Unset("CLASSPATH");
        // The agent built with the sanitizers needs their run-times in the VM.
        if (std::string(TW_SANITIZER_PRELOAD).size()) {
            env.Set("LD_PRELOAD", TW_SANITIZER_PRELOAD);
            env.Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
        } else {
            env.Unset("LD_PRELOAD");
        }
        return env;
    }
    // The IDE's class-name resolver, over the sample's sources.
    std::string ResolveClassName(const std::string& name) override {
        std::string rel = name;
        for (char& c : rel)
            if (c == '.') c = '/';
        fs::path p = fs::path(kSources) / (rel + ".java");
        return fs::exists(p) ? ide::ToInternalPath(p.string()) + "$$" + name : std::string();
    }
    bool Contains(const std::string& text) const {
        for (const auto& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// The browser window's part in a stop: the file of the stop position is
// opened in an editor (its node held as long as the browser lives).
class KernelBrowser : public IDebugBrowser {
public:
    ide::ants::TAntHill* hill = nullptr;
    std::vector<ide::ants::TAnt*>* held = nullptr;
    ide::ants::TAnt_Project* project = nullptr;
    ide::ants::TAnt_Project* Project() override { return project; }
    ide::ants::TAnt* CurrentNode() override { return nullptr; }
    bool DebugOrWatchTabActive() override { return false; }
    bool Closing() override { return false; }
    std::vector<std::pair<std::string, int>> shown;  // every file and line asked to show
    ide::ants::TAnt* ShowSourceLine(const std::string& fileName, int line) override {
        shown.emplace_back(fileName, line);
        auto* n = dynamic_cast<ide::ants::TAnt_TextFile*>(hill->Factory().GetAnt(ide::ToNativePath(fileName)));
        if (!n) return nullptr;
        n->IncUsage();
        held->push_back(n);
        n->GetEditBuffer();
        return n;
    }
    bool CursorLocation(std::string&, int&) override { return false; }
    std::string CursorWord() override { return {}; }
    TDebugProcess* Process() override { return nullptr; }
    void SelectProcess(TDebugProcess*) override {}
    void ShowStatus(const std::string&) override {}
};

class KernelRun : public ::testing::Test {
public:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tw-dbgrun-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        setenv("TW_REGISTRY_FILE", (dir / "registry").c_str(), 1);
        platform::SetMainDispatcher(&loop);
        ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
        ide::editor::EditorsAddRef();
        ide::ants::RegisterFileNodes();
        hill = std::make_unique<ide::ants::TAntHill>();
        host.hill = hill.get();
        host.workDir = dir.string();
        browser.hill = hill.get();
        browser.held = &held;
        host.browser = &browser;
        auto jdk = std::make_unique<ide::ants::TJdk>();
        jdk->Name = "JDK \"17\"";
        jdk->ParseVersion();
        ide::ants::Jdks().push_back(std::move(jdk));
        hill->Defaults().DefaultJdk = "JDK \"17\"";
        hill->DefaultPaths().SetOutPath(ide::ToInternalPath(kClasses));
        global = std::make_unique<TDebugGlobal>(host);
        global->SetLogOptions(770 | (1 << 2) | (1 << 3));
        ide::ants::SetDebugController(global.get());
    }
    void TearDown() override {
        if (TDebugProcess* p = global ? global->GetActiveProcess() : nullptr) p->Reset();
        ide::ants::SetDebugController(nullptr);
        global.reset();
        for (auto* n : held) n->DecUsage();
        held.clear();
        hill.reset();
        ide::ants::Jdks().clear();
        ide::editor::EditorsRelease();
        platform::SetMainDispatcher(nullptr);
        unsetenv("TW_REGISTRY_FILE");
        fs::remove_all(dir);
    }
    ide::ants::TAnt_JavaFile* Source(const std::string& rel) {
        auto* n = dynamic_cast<ide::ants::TAnt_JavaFile*>(hill->Factory().GetAnt(kSources + "/" + rel));
        n->IncUsage();
        held.push_back(n);
        n->GetEditBuffer();
        return n;
    }
    bool RunUntil(const std::function<bool()>& done, int ms = 60000) {
        uint64_t end = platform::MonotonicMs() + uint64_t(ms);
        while (!done()) {
            if (platform::MonotonicMs() > end) return false;
            loop.RunFor(10);
        }
        return true;
    }
    static int Mark(ide::ants::TAnt_TextFile* f) { return f->Buffer() ? f->Buffer()->ExecPoint() : -1; }
    TDebugProcess* Start() {
        if (!global->GetCurrentDebugProcess()) global->NewProcess(&browser, nullptr);
        return global->StartDebugProcess(ide::ToInternalPath(kClasses + "/sample/calc/Main.class"), nullptr,
                                         [this] { ended = true; }, nullptr);
    }

    platform::LoopDispatcher loop;
    KernelHost host;
    KernelBrowser browser;
    std::unique_ptr<ide::ants::TAntHill> hill;
    std::unique_ptr<TDebugGlobal> global;
    std::vector<ide::ants::TAnt*> held;
    fs::path dir;
    bool ended = false;
};

}  // namespace ctlrun
