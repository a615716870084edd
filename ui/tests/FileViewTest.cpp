// The file view on a page of a tab control: keys typed into its name box
// (Return, Escape, Ctrl+Tab and Ctrl+Shift+Tab, which belong to the tabs),
// and the names it hands on (typed, quoted, relative or absolute).
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <filesystem>

#include "ui/Application.h"
#include "ui/FileView.h"
#include "ui/Form.h"
#include "ui/Menus.h"

namespace ui {
namespace {

TEST(FileView, KeysInTheNameBoxAndTheNamesItHandsOn) {
    InitApplication();
    Form form;
    TabControl tabs(&form);
    Control& files = tabs.AddPage("Files");
    tabs.AddPage("Packages");
    FileView view(&files);
    form.SetBounds(0, 0, 560, 420);
    tabs.SetBounds(0, 0, 560, 420);
    view.SetBounds(0, 0, 540, 380);
    std::string dir = std::filesystem::temp_directory_path().string();
    view.SetDirectory(dir);
    int accepted = 0, cancelled = 0;
    view.OnAccept = [&](FileView&) { ++accepted; };
    view.OnCancel = [&](FileView&) { ++cancelled; };
    form.Show();
    ProcessEvents();
    view.FocusFileName();
    QWidget* box = view.clientWidget()->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(box, nullptr);
    auto press = [&](int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, m);
        QApplication::sendEvent(box, &e);
    };
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs.PageIndex(), 1);
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tabs.PageIndex(), 0);
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(cancelled, 1);

    view.SetFileNameText("\"b.txt\" \"a b.java\"");
    EXPECT_EQ(view.SelectedFiles(), (std::vector<std::string>{dir + "/b.txt", dir + "/a b.java"}));
    view.SetFileNameText("/etc/hosts");
    EXPECT_EQ(view.SelectedFiles(), std::vector<std::string>{"/etc/hosts"});
    view.SetFileNameText("");
    EXPECT_TRUE(view.SelectedFiles().empty());
}

}  // namespace
}  // namespace ui
