// Loads the editor subsystem against the built kernel library.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditorOptions.h"

namespace edtest {

// Gives each editor test a loaded editor subsystem and an empty scratch directory of its own.
// SetUp names the kernel library's directory before it takes a reference on the editors, and
// TearDown clears the hooks before it gives that reference back. Tests build file names under the
// directory with Path().
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
        ide::editor::EditorsAddRef();
        dir_ = std::filesystem::temp_directory_path() /
               ("tw-editor-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        ide::editor::EditorHooks() = {};
        ide::editor::EditorsRelease();
        // A test may have taken rights away from the directory; without owner access remove_all
        // could not delete what is in it.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir_);
    }
    ide::editor::TEditorOptions& Options() { return *ide::editor::Binding().editorOptions; }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

}  // namespace edtest
