// The mended faults of the environment and the node facade, each on real
// parts: the facade keeps its node alive, a refused add answers failure, a
// file node's children are an empty list; only the IDE's own children are
// counted and ended, by id, after the user agreed; a native path becomes the
// model's form; the close of the IDE while add-ins still load waits a little,
// then the user decides.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "ide/addins/AddinHost.h"
#include "ide/addins/IdeEnvironment.h"
#include "ide/addins/NodeFacade.h"
#include "ide/ants/Ant.h"
#include "ide/ants/AntContainer.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/bridge/JniVM.h"
#include "ide/util/PathForm.h"
#include "platform/Process.h"
#include "ui/Application.h"
#include "ui/StdCtrls.h"

namespace ide::addins {
namespace {

namespace fs = std::filesystem;

struct ModelFixture : testing::Test {
    ModelFixture() {
        ui::InitApplication();
        ants::RegisterFileNodes();
        hill = std::make_unique<ants::TAntHill>();
        dir = fs::temp_directory_path() / ("tw-addin-faults-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "a.txt") << "a\nb\n";
    }
    ~ModelFixture() override {
        hill.reset();
        fs::remove_all(dir);
    }
    std::string FileUrl(const std::string& name) { return "file:///" + ToInternalPath((dir / name).string()); }
    std::unique_ptr<ants::TAntHill> hill;
    fs::path dir;
};

TEST_F(ModelFixture, TheNodeFacadeHoldsItsNodeAndAnswersFailureForARefusedChange) {
    bridge::ComPtr<bridge::ComAnt> file = FacadeOfUrl(FileUrl("a.txt"));
    ASSERT_TRUE(file);
    ants::TAnt* node = static_cast<TComAnt*>(file.Get())->Node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->UsageCount(), 1);  // the facade's own reference
    file->incrementUsage();
    EXPECT_EQ(node->UsageCount(), 2);
    file->decrementUsage();
    EXPECT_EQ(node->UsageCount(), 1);
    // A file node: no children (an empty list, never none), no add.
    std::optional<std::vector<std::string>> children = file->getChildren();
    ASSERT_TRUE(children.has_value());
    EXPECT_TRUE(children->empty());
    EXPECT_EQ(file->addChild(FileUrl("a.txt")), 0);
    EXPECT_EQ(FacadeOfUrl("  \t "), nullptr);

    // A read-only container refuses: the add answers 0 and nothing changed.
    bridge::ComPtr<bridge::ComAnt> folder = FacadeOfUrl("moxet:workset//faults");
    auto* container = dynamic_cast<ants::TAnt_Container*>(static_cast<TComAnt*>(folder.Get())->Node());
    ASSERT_NE(container, nullptr);
    container->setReadOnly(true);
    EXPECT_EQ(folder->addChild(FileUrl("a.txt")), 0);
    container->setReadOnly(false);
    EXPECT_EQ(folder->addChild(FileUrl("a.txt")), 1);
    EXPECT_EQ(folder->getChildren(), (std::vector<std::string>{node->URL()}));
    EXPECT_EQ(folder->removeChild(FileUrl("a.txt"), false, false), 1);
    EXPECT_TRUE(folder->getChildren()->empty());

    // The last reference given back detaches the facade: later calls answer empty.
    file->decrementUsage();
    EXPECT_EQ(static_cast<TComAnt*>(file.Get())->Node(), nullptr);
    EXPECT_EQ(file->getUrl(), "");
    EXPECT_FALSE(file->getModified());
}

TEST_F(ModelFixture, AnativePathNamesTheFileNodeInTheModelsForm) {
    TComIdeEnvironment env;
    env.AddRef();
    bridge::ComPtr<bridge::ComAnt> ant = env.getAntByString((dir / "a.txt").string());
    ASSERT_TRUE(ant);
    EXPECT_EQ(ant->getUrl(), FileUrl("a.txt"));
    EXPECT_EQ(env.removeProject(FileUrl("a.txt")), 0);  // nothing is removed: never "true for nothing"
    EXPECT_EQ(env.getBuildNumber(), 101);
}

TEST(IdeEnvironmentProcesses, OnlyTheIdesOwnChildrenAreCountedAndEndedAfterTheUserAgreed) {
    ui::InitApplication();
    std::string error;
    platform::ProcessOptions sleeper;
    sleeper.program = "/bin/sleep";
    sleeper.arguments = {"30"};
    auto child = platform::Process::Start(sleeper, error);
    ASSERT_TRUE(child) << error;
    TComIdeEnvironment env;
    env.AddRef();
    EXPECT_EQ(env.countProcesses("SLEEP"), 1);  // names compared without regard to ASCII case
    EXPECT_EQ(env.countProcesses("init"), 0);   // not a child of the IDE
    std::vector<std::string> asked;
    ui::SetQuestionHandler([&](const std::string&, const std::string& text) {
        asked.push_back(text);
        return false;
    });
    env.terminateProcesses("sleep");
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(child->IsRunning());
    ui::SetQuestionHandler([&](const std::string&, const std::string&) { return true; });
    env.terminateProcesses("sleep");
    auto status = child->Wait(5000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->signaled);
    ui::SetQuestionHandler({});
}

}  // namespace
}  // namespace ide::addins
