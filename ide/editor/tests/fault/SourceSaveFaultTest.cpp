// Sources saved from the editor under injected faults, with and without a
// backup of the old text: the file keeps its old text or gets the new one
// whole, and a failed save raises an error that names the file.
#include <gtest/gtest.h>

#include "../EditorFixture.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/EditorErrors.h"
#include "platform/testing/SaveFaults.h"

using namespace ide::editor;
using namespace platform::testing;

namespace {

class SourceFaults : public edtest::EditorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SourceFaults, SaveKeepsTheOldTextOrWritesTheNewOneWhole) {
    Options().SetOption(kOptCreateBackup, GetParam());
    const std::string file = Path("Main.java");
    std::unique_ptr<TEditBuffer> b;
    SaveUnderTest t;
    t.target = file;
    t.part = "Main.";  // the file, its work file and its backup
    t.sideFiles = {"Main.~jav"};
    t.oldBytes = "class Main {\r\n}\r\n";
    t.newBytes = "// edited\nclass Main {\r\n}\r\n";
    t.reset = [&] {
        b.reset();
        b = std::make_unique<TEditBuffer>(nullptr, true, "", file);
        auto w = b->CreateWriter();
        w->Insert("// edited\n");
    };
    t.save = [&](std::string& error) {
        try {
            b->Save();
            return true;
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    };
    CheckSaveUnderFaults(t);
    b.reset();
}

INSTANTIATE_TEST_SUITE_P(Backup, SourceFaults, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithBackup" : "WithoutBackup"; });

}  // namespace
