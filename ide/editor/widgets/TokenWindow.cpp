/*
 * Lays out and paints the parameter hint. SetTokens splits the lists into tokens, Measure works
 * out the widths, the wraps and the window size, and Paint walks that same layout, so the two must
 * agree on the text and the row heights. The setters measure again when their value changes,
 * unless BeginUpdate holds this back until the matching EndUpdate. ShowAt places the window with
 * the size Measure left behind, so the lists have to be set before it.
 */
#include "ide/editor/widgets/TokenWindow.h"

#include <algorithm>

#include "ide/editor/EdKernel.h"
#include "ide/editor/EditorOptions.h"
#include "ui/AppEvents.h"

namespace ide::editor {

namespace {
constexpr const char* kNoParameters = "<no parameters>";
constexpr ui::Color kGrey = 0x808080;
}  // namespace

TTokenWindow::TTokenWindow() : ui::Form(Style::Hint) {
    color = ui::SystemColor(ui::SysColor::InfoBk);
    if (Binding().editorOptions) {
        font_.family = Binding().editorOptions->GetFont().Name();
        font_.pointSize = Binding().editorOptions->GetFont().Size();
    }
    font_.color = ui::SystemColor(ui::SysColor::InfoText);
    SetFont(font_);
    // Must come before Measure, which compares against maxWidth_; the member has no initial value
    // of its own.
    maxWidth_ = ui::ScreenWorkArea().Width() / 2;
    Measure();
}

void TTokenWindow::SetTokens(const std::vector<std::string>& lists) {
    rows_.clear();
    for (const std::string& s : lists) {
        TTokenPair p;
        size_t at = 0;
        while (at < s.size()) {
            // Empty pieces are dropped, so "int a\r\nint b" gives two tokens: the gap between \r
            // and \n has no length. An empty string still adds a row, drawn as kNoParameters.
            size_t end = s.find_first_of("\r\n", at);
            if (end == std::string::npos) end = s.size();
            if (end > at) p.tokens.push_back(s.substr(at, end - at));
            at = end + 1;
        }
        rows_.push_back(std::move(p));
    }
    Measure();
}

void TTokenWindow::SetItemIndex(int i) {
    if (i != itemIndex_) itemIndex_ = i, Measure();
}
void TTokenWindow::SetMaxWidth(int w) {
    if (w != maxWidth_) maxWidth_ = w, Measure();
}
void TTokenWindow::SetMinWidth(int w) {
    if (w != minWidth_) minWidth_ = w, Measure();
}
void TTokenWindow::SetShadowStyle(TShadowStyle s) {
    if (s != shadow_) shadow_ = s, Measure();
}

void TTokenWindow::EndUpdate() {
    // Updates nest: only the call that brings the count back to zero measures, and a call without
    // a BeginUpdate does nothing.
    if (updating_ > 0 && --updating_ == 0) Measure();
}

int TTokenWindow::RowCount() const {
    int n = 0;
    for (const auto& r : rows_) {
        ++n;
        for (const auto& d : r.layout) n += d.wrap;
    }
    return n;
}

void TTokenWindow::Measure() {
    if (updating_ > 0) return;
    ui::Font bold = font_;
    bold.bold = true;
    lineHeight_ = ui::TextHeight(font_, " ") - 1;
    int width = ui::TextWidth(font_, kNoParameters);
    int widestExtra = 0, widestToken = 0;
    for (TTokenPair& r : rows_) {
        r.layout.assign(r.tokens.size(), {});
        int sum = 0;
        for (size_t i = 0; i < r.tokens.size(); ++i) {
            std::string text = r.tokens[i] + (i + 1 < r.tokens.size() ? ", " : "");
            TTokenData& d = r.layout[i];
            d.plainWidth = ui::TextWidth(font_, text);
            d.boldWidth = ui::TextWidth(bold, text);
            // The test on sum keeps the first token of a row from wrapping, however wide it is.
            // With maxWidth_ 100 and widths 60, 50 and 30, the second token wraps (110 > 100) and
            // the third joins it, which makes the widest row 80.
            if (sum > 0 && sum + d.plainWidth > maxWidth_) {
                d.wrap = true;
                sum = 0;
            }
            sum += d.plainWidth;
            width = std::max(width, sum);
            // At most one token of a list is bold, so the window gets room for one plain-to-bold
            // difference, that of the widest token.
            if (d.plainWidth > widestToken) {
                widestToken = d.plainWidth;
                widestExtra = d.boldWidth - d.plainWidth;
            }
        }
    }
    width_ = width + widestExtra + 4;
    // Two extra pixels per list match Paint, which moves y by one before the separator and one
    // after it.
    height_ = RowCount() * lineHeight_ + 2 * static_cast<int>(rows_.size());
    ui::Rect b = BoundsRect();
    SetBounds(b.left, b.top, width_, std::max(height_, 1));
    Invalidate();
}

void TTokenWindow::Paint(ui::Canvas& c, const ui::Rect&) {
    if (updating_ > 0) return;
    c.brush = {color, ui::BrushStyle::Solid};
    c.FillRect({0, 0, ClientWidth(), ClientHeight()});
    ui::Font bold = font_;
    bold.bold = true;
    int y = 0;
    for (size_t n = 0; n < rows_.size(); ++n) {
        const TTokenPair& r = rows_[n];
        // The cast matters: itemIndex_ may be -1, and compared as unsigned it would turn every
        // list grey. At -1 no list is grey; at 0 only the lists without parameters are.
        ui::Color ink = static_cast<int>(r.tokens.size()) > itemIndex_ ? font_.color : kGrey;
        c.brush = {color, ui::BrushStyle::Solid};  // opaque text on the window colour
        int x = 0;
        if (r.tokens.empty()) {
            c.font = font_;
            c.font.color = ink;
            c.TextOut(0, y, kNoParameters);
        }
        for (size_t i = 0; i < r.tokens.size(); ++i) {
            const TTokenData& d = r.layout[i];
            if (d.wrap) {
                x = 0;
                y += lineHeight_;
            }
            c.font = static_cast<int>(i) == itemIndex_ ? bold : font_;
            c.font.color = ink;
            c.TextOut(x, y, r.tokens[i] + (i + 1 < r.tokens.size() ? ", " : ""));
            x += static_cast<int>(i) == itemIndex_ ? d.boldWidth : d.plainWidth;
        }
        y += lineHeight_ + 1;
        if (n + 1 < rows_.size()) {
            c.brush = {kGrey, ui::BrushStyle::Solid};
            c.FillRect({0, y, ClientWidth(), y + 1});
        }
        y += 1;
    }
}

void TTokenWindow::KeyDown(uint16_t& key, ui::ShiftState shift) {
    ui::Form::KeyDown(key, shift);
    if (key == ui::keys::Escape) {
        key = 0;
        if (OnCancelMode) OnCancelMode(*this);
    }
}

void TTokenWindow::CancelMode(int wParam) {
    if (wParam == 1 && OnCancelMode) OnCancelMode(*this);
}

void TTokenWindow::ShowAt(ui::Point p) {
    ui::Rect work = ui::ScreenWorkArea();
    int h = height_;
    int top = p.y - h;
    if (p.y > work.bottom) {
        top = p.y - verticalSpacing - 2 * h;
        if (top + h > work.bottom) top = work.bottom - h;
    }
    int left = p.x;
    // Shifts the window left just enough: with the right edge at 1000, a width of 300 and p.x of
    // 800, left becomes 700.
    if (left + width_ > work.right) left = work.right - width_;
    SetBounds(std::max(0, left), std::max(0, top), width_, std::max(h, 1));
    Show();
}

}  // namespace ide::editor
