// The floating hint of code completion while a method call is typed: one
// row per candidate parameter list, the parameter at the current index in
// bold, lists without that parameter in grey, grey lines between lists.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Form.h"

namespace ide::editor {

enum class TShadowStyle { ssNone, ssLight, ssDark };

struct TTokenData {
    bool wrap = false;  // the token starts a new row
    int plainWidth = 0, boldWidth = 0;
};

struct TTokenPair {
    std::vector<std::string> tokens;
    std::vector<TTokenData> layout;
};

class TTokenWindow : public ui::Form {
public:
    TTokenWindow();
    // One string per parameter list, its parameters separated by line breaks.
    void SetTokens(const std::vector<std::string>& lists);
    void SetItemIndex(int index);
    int ItemIndex() const { return itemIndex_; }
    void SetMaxWidth(int width);
    void SetMinWidth(int width);
    void SetShadowStyle(TShadowStyle style);
    int verticalSpacing = 0;
    // Places the window above a screen point (below it when there is no room).
    void ShowAt(ui::Point screen);
    void BeginUpdate() { ++updating_; }
    void EndUpdate();
    const std::vector<TTokenPair>& Rows() const { return rows_; }
    int LineHeight() const { return lineHeight_; }
    int RowCount() const;
    std::function<void(TTokenWindow&)> OnCancelMode;

    void Paint(ui::Canvas& canvas, const ui::Rect& dirty) override;
    void KeyDown(uint16_t& key, ui::ShiftState shift) override;
    void CancelMode(int wParam);
    int ClientW() const { return width_; }
    int ClientH() const { return height_; }

private:
    void Measure();
    ui::Font font_;
    std::vector<TTokenPair> rows_;
    int itemIndex_ = -1, maxWidth_, minWidth_ = 0;
    TShadowStyle shadow_ = TShadowStyle::ssNone;
    int updating_ = 0, lineHeight_ = 0, width_ = 0, height_ = 0;
};

}  // namespace ide::editor
