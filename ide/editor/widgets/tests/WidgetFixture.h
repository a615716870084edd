// An editor window on a file of the test's directory, driven by real key
// events offscreen, with screenshots of what a user sees.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "EditorFixture.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ui/Application.h"

namespace edtest {

class WidgetTest : public EditorTest {
protected:
    void SetUp() override {
        ui::InitApplication();
        EditorTest::SetUp();
        Options().SetKeymap(0);
        ide::editor::KbdSelectKeymap(0);
    }
    void TearDown() override {
        window.reset();
        EditorTest::TearDown();
    }
    // Writes the file and opens it in a shown editor window with the focus.
    ide::editor::TEditControl& Open(const std::string& name, const std::string& text, int width = 560,
                                    int height = 300) {
        std::ofstream(Path(name), std::ios::binary) << text;
        window.reset(ide::editor::OpenEditorWindow(Path(name)));
        window->SetBounds(50, 50, width, height);
        window->Activate();
        window->Editor().SetFocus();
        ui::ProcessEvents();
        return window->Editor();
    }
    std::string Text() {
        auto r = window->Buffer()->CreateReader();
        return std::string(r->Text().begin(), r->Text().end());
    }
    void Key(uint16_t key, ui::ShiftState shift = 0) { ui::input::PressKey(window->Editor(), key, shift); }
    void Type(const std::string& s) {
        for (char c : s) {
            if (c == '\n')
                ui::input::PressKey(window->Editor(), ui::keys::Return);
            else
                ui::input::TypeChar(window->Editor(), c);
        }
    }
    ui::Bitmap Shot(const std::string& name, ui::Control* what = nullptr) {
        ui::Bitmap b = (what ? *what : static_cast<ui::Control&>(window->Editor())).Grab();
        std::filesystem::create_directories(TW_SHOT_DIR);
        b.SavePng(std::string(TW_SHOT_DIR) + "/" + name + ".png");
        return b;
    }
    std::unique_ptr<ide::editor::TEditWindow> window;
};

}  // namespace edtest
