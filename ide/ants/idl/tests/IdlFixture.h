// The IDL tests' fixture: the VM hosted with the bridge's classes, the IDL
// structure service, a project in a temporary tree, IDL nodes opened in it
// and the translator's messages as they arrive.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/idl/IdlFileNode.h"
#include "ide/ants/tests/TreeFixture.h"
#include "ide/bridge/JniVM.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"

namespace idltest {

using namespace ide::ants;

// The local static runs this once per process, whichever fixture calls first, as a process can
// host only one Java VM. The dispatcher is static too, because its address is handed out and must
// outlive the lambda.
inline bridge::IJniVM* TestVM() {
    static bridge::IJniVM* vm = [] {
        ui::InitApplication();
        static ui::QtDispatcher dispatcher;
        platform::SetMainDispatcher(&dispatcher);
        bridge::MainVmOptions o;
        o.properties = {{"Djava.class.path", TW_BRIDGE_JAR}};
        return bridge::StartMainVM(o);
    }();
    return vm;
}

struct Message {
    bool warning;
    std::string text;
    int line, column;
};

// Empties the text before inserting at 0, so no tail of a longer old text remains.
inline void SetText(TAnt_IDLFile* f, const std::string& text) {
    auto rw = f->createReaderWriter();
    rw->Delete(0, rw->GetSize());
    rw->Insert(0, text.data(), static_cast<int64_t>(text.size()));
}

// Each test gets its own project tree, hill, held nodes and message list; only the VM is shared
// between tests.
class IdlNodes : public ::testing::Test {
protected:
    void SetUp() override {
        TestVM();
        AcquireIdeIDLStructure();
        ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
        ide::editor::EditorsAddRef();
        RegisterFileNodes();
        RegisterIdlNodes();
        hill = std::make_unique<TAntHill>();
        t.Mkdir("out");
        t.Write("src/common.idl", "interface Common { void ping(); };\n");
        t.Write("P.jpr", ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n"
                         "#0=P.jpr\r\n"
                         "sys[0].OutPath=" + t.Internal("out") + "\r\n"
                         "sys[0].SourcePath=" + t.Internal("src") + "\r\n");
        project = dynamic_cast<TAnt_Project*>(hill->Factory().GetAnt("moxet:project//" + t.Internal("P.jpr")));
        // Holds the project for the whole test; TearDown gives this usage back.
        project->IncUsage();
        hill->Hooks().BrowserProject = [this] { return project; };
        // Keeps all of a message but the string in the unnamed parameter. The lambda captures the
        // fixture, so TearDown must clear the sink before the fixture goes.
        IdlMessageSink() = [this](bool w, const std::string& text, int line, const std::string&, int column) {
            messages.push_back({w, text, line, column});
        };
        IdlToolEnvironment().toolClassPath = TW_QZXTOOLS_JAR;
    }
    // Gives back the nodes' usages before the project's, and both before the hill is destroyed,
    // since the pointers come from its factory.
    void TearDown() override {
        for (TAnt* n : held) n->DecUsage();
        project->DecUsage();
        hill.reset();
        ide::editor::EditorsRelease();
        IdlMessageSink() = nullptr;
        ReleaseIdeIDLStructure();
    }
    // Writes the file, opens it as an IDL node and puts it under the project. The usage taken here
    // is given back by TearDown through held, so a test must not release it itself. If the factory
    // yields no IDL node, the test is marked failed but goes on with a null result.
    TAnt_IDLFile* Open(const std::string& rel, const std::string& text) {
        t.Write(rel, text);
        auto* f = dynamic_cast<TAnt_IDLFile*>(hill->Factory().GetAnt((t / rel).string()));
        EXPECT_NE(f, nullptr);
        if (!f) return nullptr;
        f->IncUsage();
        held.push_back(f);
        project->AddChildNode(f, false);
        return f;
    }
    // A null list gives the same result as an empty one.
    static std::vector<std::string> Names(const std::vector<TAnt*>* list) {
        std::vector<std::string> out;
        if (list)
            for (TAnt* n : *list) out.push_back(n->DisplayName());
        return out;
    }
    treefixture::Tree t;
    TDirectoryManager dirs;
    std::unique_ptr<TAntHill> hill;
    TAnt_Project* project = nullptr;
    std::vector<TAnt*> held;
    std::vector<Message> messages;
};

}  // namespace idltest
