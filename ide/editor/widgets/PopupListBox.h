// The member list of code completion: a frameless top-level list that floats
// at the caret while the editor keeps the keyboard focus. The editor passes
// it the keys it claims (Enter, Escape, the navigation keys) and the typed
// characters; typing goes on filtering it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ide/editor/completion/SymbolRec.h"
#include "ui/Form.h"

namespace ide::editor {

class TPopupListBox : public ui::Form {
public:
    using Entry = std::pair<std::string, completion::SymbolPtr>;
    TPopupListBox();

    // Shows the entries below the caret's screen point (above it near the
    // bottom of the work area), the first entry that starts with the prefix
    // matched.
    void Show(std::vector<Entry> entries, const std::string& prefix, ui::Point caretScreen, int lineHeight);
    // Hides the list; with acceptance the accept callback gets the key.
    void CloseList(bool accept, char key);
    // The matched entry (with a prefix) or the selected one (without), with a
    // remembered terminating character appended; empty when none.
    std::pair<std::string, completion::SymbolPtr> GetSelection() const;
    bool HasSelection() const;

    // The editor's hooks. A typed character: true when the list consumed it.
    bool ListKeyFilter(char key);
    // A key the list claims (Enter, Escape, Page Up/Down, Home, End, Up, Down).
    bool ClaimKey(uint16_t key);
    void PrefixChanged(const std::string& prefix);
    // The caret's column: outside start..end closes the list.
    void CaretCheck(int column);

    std::function<void(TPopupListBox&, char key)> OnAccept;
    std::function<void(TPopupListBox&)> OnClosed;

    int startColumn = 0, endColumn = 0;
    std::string ownerType;  // entries of this type are drawn bold

    const std::vector<Entry>& Entries() const { return entries_; }
    int MatchedIndex() const { return matched_; }
    int SelectedIndex() const { return selected_; }
    const std::string& Prefix() const { return prefix_; }
    char Terminator() const { return terminator_; }
    int ItemHeight() const { return itemHeight_; }
    int TopIndex() const { return top_; }

    void Paint(ui::Canvas& canvas, const ui::Rect& dirty) override;
    void MouseDown(ui::MouseButton button, ui::ShiftState shift, int x, int y) override;
    void DblClick() override;
    // The entries' names (what the list holds), blank-separated.
    std::string ShownText() const override;

    // The display kind of an entry: 0 package, 1 type, 2 field, 3 variable,
    // 4 method, 5 void method, 6 constructor.
    static int DisplayKind(const completion::TSymbolRec* rec);

private:
    void SelectPrefixMatch();
    void Select(int index, bool byList);
    void DrawEntry(ui::Canvas& canvas, int index, const ui::Rect& row);
    int VisibleRows() const;

    std::vector<Entry> entries_;
    std::string prefix_;
    int matched_ = -1, selected_ = -1, top_ = 0;
    int itemHeight_ = 16;
    char terminator_ = 0;
    bool closed_ = false;
};

}  // namespace ide::editor
