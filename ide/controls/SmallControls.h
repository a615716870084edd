// Small controls of the IDE's forms: TTWEdit (an edit that can drive a
// history combo box: Up and Down move the box's selection, Return and Escape
// close its open list, while the edit keeps the focus) and TNotebook (named
// pages, one shown at a time, OnPageChanged only on a real change).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Choices.h"
#include "ui/Control.h"
#include "ui/Form.h"

namespace ide::controls {

class TTWEdit : public ui::Edit {
public:
    explicit TTWEdit(ui::Control* parent) : ui::Edit(parent) {}
    // The combo box the edit's Up, Down, Return and Escape go to (null: none).
    ui::ComboBox* ComboBoxControl = nullptr;
    void KeyDown(uint16_t& key, ui::ShiftState shift) override;
};

class TNotebook : public ui::Control {
public:
    // 150 by 150 with one page "Default", shown.
    explicit TNotebook(ui::Control* parent);
    ~TNotebook() override;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    ui::Control& Page(int index) { return *pages_[index].page; }
    const std::string& PageName(int index) const { return pages_[index].name; }
    // A new last page (hidden until it becomes the current one).
    ui::Control& AddPage(const std::string& name);
    // Frees the page; the notebook then shows page 0.
    void DeletePage(int index);
    // Exchanges two pages (the current page stays the one shown).
    void ExchangePages(int a, int b);
    // Frees every page; the index becomes -1.
    void ClearPages();

    // Ignores the current index and indexes outside the pages; shows the new
    // page, hides the old one, then fires OnPageChanged.
    void SetPageIndex(int index);
    int PageIndex() const { return index_; }
    void SetActivePage(const std::string& name);
    std::string ActivePage() const;
    std::function<void(TNotebook&)> OnPageChanged;

    void Resized() override;

private:
    struct Entry {
        std::string name;
        std::unique_ptr<ui::Control> page;
    };
    std::vector<Entry> pages_;
    int index_ = -1;
};

}  // namespace ide::controls
