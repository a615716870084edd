// TSearchEdit: the type-ahead popup of the tree. It shows " Search for:" and the
// typed text, builds a mask of the text followed by "*" and asks its owner to
// find a row (OnSearch). Up and Down search backwards and onwards; Escape and
// Enter close it; so does a click elsewhere.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ide/util/Mask.h"
#include "ui/Form.h"

namespace ide {

class TSearchEdit : public ui::Form {
public:
    using SearchEvent = std::function<void(TSearchEdit& sender, const AnsiMask& mask, int direction, bool cont)>;

    // Placed with its top-left at the owner's client point (5, 5 - height).
    TSearchEdit(ui::Control& owner, SearchEvent onSearch, const std::string& text);
    ~TSearchEdit() override;

    ui::Edit& Edit1() { return edit_; }
    ui::Label& Label1() { return label_; }
    const AnsiMask* Mask() const { return mask_.get(); }
    bool Closed() const { return closed_; }

private:
    void TextChanged();
    ui::Label label_;
    ui::Edit edit_;
    SearchEvent onSearch_;
    std::unique_ptr<AnsiMask> mask_;
    bool closed_ = false;
};

}  // namespace ide
