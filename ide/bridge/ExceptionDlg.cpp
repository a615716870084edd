/*
 * Presents the text of a failed Java call in a dialog from which it can be copied or saved to a
 * file. ReportJavaFailure shows the dialog at once on the main thread or posts it there from
 * another one, then throws to end the failed operation. The callbacks given to
 * SetExceptionDialogShell decide whether Save Work can be used, and they are asked again at each
 * click. g_showing points to the dialog shown last and is put back when that dialog closes.
 */
#include "ide/bridge/ExceptionDlg.h"

#include <cstdio>
#include <fstream>

#include "ide/common/ShellServices.h"
#include "ui/Application.h"
#include "ide/util/PathForm.h"
#include "platform/Abort.h"
#include "platform/Dispatcher.h"

namespace bridge {

namespace {
constexpr const char* kBugPage = "tarnwick.invalid/bugs/submit";
TJavaExceptionDlg* g_showing = nullptr;
ExceptionDialogShell g_shell;

// Without a startingUp callback the IDE counts as started.
bool StartingUp() { return g_shell.startingUp && g_shell.startingUp(); }
}  // namespace

// Fills each line greedily. With room for five characters of equal width, "aa bb cc" gives "aa bb"
// and "cc". A word wider than the label is not split but gets a line of its own, and an empty
// caption gives no lines.
std::vector<std::string> TWrapLabel::Lines(int width) const {
    std::vector<std::string> lines;
    std::string line, word;
    // The added space makes the loop flush the last word.
    std::string text = Caption() + " ";
    for (char c : text) {
        if (c != ' ') {
            word += c;
            continue;
        }
        std::string candidate = line.empty() ? word : line + " " + word;
        // An empty line always takes the word, or an overlong first word would push an empty line
        // ahead of itself.
        if (!line.empty() && ui::TextWidth(GetFont(), candidate) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

int TWrapLabel::WrappedHeight(int width) const {
    return static_cast<int>(Lines(width).size()) * (ui::TextHeight(GetFont(), "Wg") + 1);
}

void TWrapLabel::Paint(ui::Canvas& canvas, const ui::Rect&) {
    canvas.brush = ui::Brush{color, ui::BrushStyle::Solid};
    canvas.FillRect({0, 0, ClientWidth(), ClientHeight()});
    // The row height must stay the same as in WrappedHeight, or the painted text would no longer
    // fit the measured height.
    int y = 0, h = ui::TextHeight(GetFont(), "Wg") + 1;
    for (const std::string& line : Lines(ClientWidth())) {
        canvas.TextOut(0, y, line);
        y += h;
    }
}

TJavaExceptionDlg::TJavaExceptionDlg() : label(this), link(this), copyButton(this), saveButton(this),
      saveWorkButton(this), closeButton(this), memo_(this) {
    SetCaption("Tarnwick Internal Exception");
    color = 0xF0F0F0;
    label.color = color;
    label.SetCaption("Please add the text below to a bug report, submitted from the bug form at:");
    link.AddItem(kBugPage);
    link.OnItemClick = [](ui::ListBox& l, int index) {
        std::string url = l.Items()[static_cast<std::size_t>(index)];
        if (url.find("http://") == std::string::npos) url = "http://" + url;
        std::string error;
        if (!ui::OpenUrl(url, error)) ui::ShowErrorMessage(error);
    };
    memo_.SetReadOnly(true);
    memo_.OnKeyDown = [this](ui::Control&, uint16_t& key, ui::ShiftState) {
        if (key == ui::keys::Escape) Close();
    };
    copyButton.SetCaption("&Copy");
    saveButton.SetCaption("&Save...");
    saveWorkButton.SetCaption("Save &Work");
    closeButton.SetCaption("Close");
    // Stays disabled until Copy or Save has been clicked; enableSaveWork then turns it on if the
    // IDE has started and a saveAll callback is set.
    saveWorkButton.SetEnabled(false);
    auto enableSaveWork = [this] {
        if (!StartingUp() && g_shell.saveAll) saveWorkButton.SetEnabled(true);
    };
    copyButton.OnClick = [this, enableSaveWork](ui::Button&) {
        ui::clipboard::SetText(memo_.Text());
        enableSaveWork();
    };
    saveButton.OnClick = [this, enableSaveWork](ui::Button&) {
        ui::SaveFileRequest r{"Save Exception Log", "twexcept.log", "Exception Log (*.log)|*.log", ""};
        if (ide::IShellServices* s = ide::ShellServices()) r.directory = ide::ToNativePath(s->ProgramDirectory());
        std::string path;
        if (ui::PromptForSaveFile(r, path)) {
            // Binary mode writes the "\r\n" unchanged; text mode on Windows would turn it into
            // "\r\r\n".
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            for (const std::string& line : memo_.Lines()) out << line << "\r\n";
            if (!out) ui::ShowErrorMessage("Cannot write '" + path + "'.");
        }
        // Reached after a cancelled prompt or a failed write as well, so neither keeps Save Work
        // disabled.
        enableSaveWork();
    };
    saveWorkButton.OnClick = [this](ui::Button&) {
        // Checked again because the shell's state may have changed since the button was enabled.
        if (StartingUp() || !g_shell.saveAll) return;
        // The form stays on top of other windows, so it is hidden first to keep it from covering
        // anything saveAll opens.
        Hide();
        g_shell.saveAll();
        Close();
    };
    closeButton.OnClick = [this](ui::Button&) { Close(); };
    SetBounds(0, 0, 332, 270);
    ui::SetMinimumSize(*this, 332, 140);
    ui::SetStayOnTop(*this, true);
    Layout();
    for (ui::Control* c : std::initializer_list<ui::Control*>{&label, &link, &memo_, &copyButton, &saveButton,
                                                             &saveWorkButton, &closeButton})
        c->Show();
}

TJavaExceptionDlg::~TJavaExceptionDlg() {
    // ShowJavaExceptionDialog has already moved g_showing on before its delete; this covers a
    // dialog destroyed in another way.
    if (g_showing == this) g_showing = nullptr;
}

void TJavaExceptionDlg::SetText(const std::string& text) { memo_.SetText(text); }

TJavaExceptionDlg* TJavaExceptionDlg::Showing() { return g_showing; }

void TJavaExceptionDlg::Resized() { Layout(); }

void TJavaExceptionDlg::KeyDown(uint16_t& key, ui::ShiftState shift) {
    if (key == ui::keys::Escape) Close();
    Control::KeyDown(key, shift);
}

void TJavaExceptionDlg::Layout() {
    int w = ClientWidth(), h = ClientHeight();
    // The label's wrapped height follows the width; the list takes the rest of the top panel.
    int labelHeight = std::min(label.WrappedHeight(w - 6), 40);
    label.SetBounds(3, 3, w - 6, labelHeight);
    // The cap of 40 on the label leaves the link at least 16 pixels: it then runs from 45 to 61,
    // just above the memo at 64.
    link.SetBounds(3, 3 + labelHeight + 2, w - 6, 64 - labelHeight - 8);
    int buttonsTop = h - 30;
    // At a client height of 270 the buttons start at 240 and the memo gets 172. The minimum of 10
    // keeps the height positive on a very low form.
    memo_.SetBounds(3, 64, w - 6, std::max(10, buttonsTop - 64 - 4));
    // Four buttons with gaps of 4: a client width of 332 gives (332 - 6 - 12) / 4 = 78 each, at 3,
    // 85, 167 and 249.
    int bw = (w - 6 - 3 * 4) / 4;
    ui::Button* buttons[] = {&copyButton, &saveButton, &saveWorkButton, &closeButton};
    for (int i = 0; i < 4; ++i) buttons[i]->SetBounds(3 + i * (bw + 4), buttonsTop, bw, 25);
}

void SetExceptionDialogShell(ExceptionDialogShell shell) { g_shell = std::move(shell); }

void ShowJavaExceptionDialog(const std::string& text) {
    if (!ui::ApplicationExists()) {
        // A program without windows: the failure still reaches a person.
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    auto* dlg = new TJavaExceptionDlg;  // frees itself when closed
    dlg->SetText(text);
    // A dialog can open while another is still modal; restoring the previous pointer makes Showing
    // answer the outer one again.
    TJavaExceptionDlg* previous = g_showing;
    g_showing = dlg;
    ui::ShowModal(*dlg);
    g_showing = previous;
    delete dlg;
}

void ReportJavaFailure(const std::string& text) {
    platform::Dispatcher* d = platform::MainDispatcher();
    // With no main dispatcher the text is shown directly on the calling thread. The posted lambda
    // copies text, since the caller's string may be gone by the time it runs.
    if (!d || d->IsMainThread())
        ShowJavaExceptionDialog(text);
    else
        d->Post([text] { ShowJavaExceptionDialog(text); });
    // On the main thread this comes after the dialog has closed; on another thread it follows the
    // Post without waiting for the dialog.
    throw platform::SilentAbort();
}

}  // namespace bridge
