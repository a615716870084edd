// Project files under injected faults: a failed save keeps the old .jpr
// whole and says so; Save All saves every other modified project and names
// the one that failed.
#include <gtest/gtest.h>

#include <filesystem>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/util/PathForm.h"
#include "platform/testing/SaveFaults.h"
#include "platform/testing/TempDir.h"

using namespace ide::ants;
using namespace platform::testing;
namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary directory and hill. tmp is declared before hill, so the hill
// is destroyed while the directory still exists.
class ProjectFaults : public ::testing::Test {
protected:
    platform::testfiles::TempDir tmp{"tw_prj_fault"};
    TAntHill hill;
    void SetUp() override {
        fs::create_directories(tmp / "prog");
        hill.SetProgramDirectory(In("prog"));
        // The failures are provoked, so their messages are swallowed here; the tests read the
        // reason from the exception.
        hill.Hooks().ShowError = [](const std::string&) {};
    }
    std::string In(const std::string& rel) { return ide::ToInternalPath(tmp.path) + "\\" + rel; }
    // Returns the project with one use counted, which the caller must give back with DecUsage, or
    // null when the node is not a project.
    TAnt_Project* Open(const std::string& rel) {
        auto* p = dynamic_cast<TAnt_Project*>(hill.Factory().GetAnt("file:///" + In(rel)));
        if (p) p->IncUsage();
        return p;
    }
};

TEST_F(ProjectFaults, SaveKeepsTheOldFileOrWritesTheNewOneWhole) {
    fs::create_directories(tmp / "p");
    const fs::path file = tmp / "p" / "Hello.jpr";
    const std::string old = FileBytes(fs::path(TW_ANTS_TESTDATA) / "Hello.jpr");
    std::ofstream(file, std::ios::binary) << old;
    TAnt_Project* p = Open("p\\Hello.jpr");
    ASSERT_NE(p, nullptr);
    // Loads the file again and then changes the setting, so the project has something to save
    // whatever the attempt before left in memory.
    auto change = [&] {
        p->Load();
        p->SetSetting("OutPath", In("p\\elsewhere"));
    };
    change();
    p->Save();
    SaveUnderTest t;
    t.target = file;
    t.oldBytes = old;
    t.newBytes = FileBytes(file);
    // If both versions had the same bytes, a kept old file could not be told from a new one.
    ASSERT_NE(t.newBytes, old);
    t.reset = change;
    // Turns the exception into the result and error text that the checker expects.
    t.save = [&](std::string& error) {
        try {
            p->Save();
            return true;
        } catch (const EProjectFileError& e) {
            error = e.Reason();
            return false;
        }
    };
    CheckSaveUnderFaults(t);
    p->DecUsage();
}

TEST_F(ProjectFaults, SaveAllSavesTheOthersAndNamesTheOneThatFailed) {
    TAnt_Project* a = Open("A.jpr");
    TAnt_Project* b = Open("B.jpr");
    TAnt_Project* c = Open("C.jpr");
    for (TAnt_Project* p : {a, b, c}) p->SetSetting("OutPath", In("out"));
    SetFault(FaultOp::Rename, "B.jpr", FaultMode::Fail, ENOSPC);
    // Stays empty if SaveAll does not throw, and the search for "B.jpr" below then fails.
    std::string error;
    try {
        hill.Factory().SaveAll();
    } catch (const EAntError& e) {
        error = e.what();
    }
    ClearFault();
    EXPECT_NE(error.find("B.jpr"), std::string::npos) << error;
    EXPECT_EQ(error.find("A.jpr"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(tmp / "A.jpr"));
    EXPECT_TRUE(fs::exists(tmp / "C.jpr"));
    // B.jpr was never on disk before, so a failed save must leave no file of that name.
    EXPECT_FALSE(fs::exists(tmp / "B.jpr"));
    EXPECT_FALSE(a->isModified());
    EXPECT_TRUE(b->isModified());  // still to be saved
    EXPECT_FALSE(c->isModified());
    for (TAnt_Project* p : {a, b, c}) p->DecUsage();
}

}  // namespace
