/*
 * Implements bitmaps, image lists and the drawing canvas on QImage and QPainter. A canvas draws
 * with a painter of its own on a Bitmap, or with one lent by a paint event. Its pen, brush and
 * font fields are plain values converted at each drawing call, so a change to them shows from the
 * next call on. Measuring and drawing text share ToQFont, which keeps their sizes in step.
 */
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include "Bridge.h"

namespace ui {

// Takes 0xRRGGBB apart: 0x336699 gives red 0x33, green 0x66 and blue 0x99. FromQColor reverses
// this and drops any transparency.
QColor ToQColor(Color c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }
Color FromQColor(const QColor& c) { return (Color(c.red()) << 16) | (Color(c.green()) << 8) | Color(c.blue()); }

// Starts from the application's font, so an empty family or a size of 0 or less keeps the default.
QFont ToQFont(const Font& f) {
    QFont q = QGuiApplication::font();
    if (!f.family.empty()) q.setFamily(QString::fromStdString(f.family));
    if (f.pointSize > 0) q.setPointSize(f.pointSize);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    return q;
}

Color SystemColor(SysColor role) {
    QPalette p = QGuiApplication::palette();
    switch (role) {
        case SysColor::Window: return FromQColor(p.color(QPalette::Base));
        case SysColor::WindowText: return FromQColor(p.color(QPalette::Text));
        case SysColor::Control: return FromQColor(p.color(QPalette::Button));
        case SysColor::Highlight: return FromQColor(p.color(QPalette::Highlight));
        case SysColor::HighlightText: return FromQColor(p.color(QPalette::HighlightedText));
        case SysColor::BtnShadow: return FromQColor(p.color(QPalette::Mid));
        case SysColor::BtnText: return FromQColor(p.color(QPalette::ButtonText));
        // darker(110) divides the brightness by 1.1, giving a shade slightly below the window
        // colour.
        case SysColor::Menu: return FromQColor(p.color(QPalette::Window).darker(110));
        case SysColor::MenuText: return FromQColor(p.color(QPalette::WindowText));
        case SysColor::InfoBk: return FromQColor(p.color(QPalette::ToolTipBase));
        case SysColor::InfoText: return FromQColor(p.color(QPalette::ToolTipText));
    }
    return 0;
}


Bitmap::Bitmap(int w, int h) : impl_(new Impl) { SetSize(w, h); }
Bitmap::~Bitmap() = default;
// QImage shares its pixels until one side writes, so copying is cheap and the copies still change
// independently.
Bitmap::Bitmap(const Bitmap& o) : impl_(new Impl(*o.impl_)) {}
Bitmap& Bitmap::operator=(const Bitmap& o) {
    *impl_ = *o.impl_;
    return *this;
}
void Bitmap::SetSize(int w, int h) {
    // The same size keeps the picture. Any other size discards it and starts again in white;
    // negative sizes count as 0.
    if (w == Width() && h == Height() && !impl_->image.isNull()) return;
    impl_->image = QImage(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
    impl_->image.fill(Qt::white);
}
int Bitmap::Width() const { return impl_->image.width(); }
int Bitmap::Height() const { return impl_->image.height(); }
// The mask removes the top byte, which is not part of a Color. The position must lie inside the
// image.
Color Bitmap::Pixel(int x, int y) const { return impl_->image.pixel(x, y) & 0xFFFFFF; }
void Bitmap::Fill(Color c) { impl_->image.fill(ToQColor(c)); }
bool Bitmap::SavePng(const std::string& path) const { return impl_->image.save(QString::fromStdString(path), "PNG"); }

// The list stores its own copy; the result is the index that DrawImage takes.
int ImageList::Add(const Bitmap& image) {
    images_.push_back(image);
    return Count() - 1;
}

// The painter stays active on the bitmap's image as long as the canvas lives, so the bitmap must
// outlive the canvas and must not be resized meanwhile.
Canvas::Canvas(Bitmap& target) : impl_(new Impl{nullptr, std::make_unique<QPainter>(&target.impl()->image)}) {
    impl_->painter = impl_->owned.get();
}
Canvas::Canvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Canvas::~Canvas() = default;

namespace {
void ApplyPen(QPainter& p, const Pen& pen) {
    if (pen.style == PenStyle::Clear) {
        p.setPen(Qt::NoPen);
        return;
    }
    QPen q(ToQColor(pen.color));
    q.setWidth(pen.width);
    q.setStyle(pen.style == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
    p.setPen(q);
}
}  // namespace

void Canvas::FillRect(const Rect& r) {
    if (brush.style == BrushStyle::Clear) return;
    impl_->painter->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(brush.color));
}

void Canvas::Rectangle(const Rect& r) {
    FillRect(r);
    ApplyPen(*impl_->painter, pen);
    impl_->painter->setBrush(Qt::NoBrush);
    // Qt's outline reaches one pixel beyond the given width and height, hence the 1 taken off:
    // with a one-pixel pen, a Rect from 0 to 10 is outlined on columns 0 and 9.
    if (pen.style != PenStyle::Clear) impl_->painter->drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
}

void Canvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

void Canvas::LineTo(int x, int y) {
    ApplyPen(*impl_->painter, pen);
    // End point excluded: draw to one pixel short along the main direction.
    int dx = (x > penX_) - (x < penX_), dy = (y > penY_) - (y < penY_);
    // From (0,0) to (5,0) dx is 1, so pixels 0 to 4 are drawn. The pen position still becomes 5,
    // and a following line starts there without drawing a pixel twice.
    if (x != penX_ || y != penY_) impl_->painter->drawLine(penX_, penY_, x - dx, y - dy);
    MoveTo(x, y);
}

void Canvas::SetPixel(int x, int y, Color c) {
    impl_->painter->setPen(ToQColor(c));
    impl_->painter->drawPoint(x, y);
}

void Canvas::DottedLine(int x1, int y1, int x2, int y2) {
    int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
    if (dx == 0 && dy == 0) return;
    QPolygon points;
    // Sets every second pixel and leaves out the end: from 0 to 6 gives 0, 2, 4.
    for (int x = x1, y = y1; x != x2 || y != y2; x += 2 * dx, y += 2 * dy) {
        points << QPoint(x, y);
        // With an odd distance the step of 2 would jump over the end and never meet it. From 0 to
        // 5 the loop stops here at 4, since 4 + 1 is the end.
        if ((dx && (x + dx == x2)) || (dy && (y + dy == y2))) break;
    }
    // Only the pen's colour is used; its width and style have no effect on these dots.
    impl_->painter->setPen(ToQColor(pen.color));
    impl_->painter->drawPoints(points);
}

void Canvas::TextOut(int x, int y, const std::string& text) {
    QPainter& p = *impl_->painter;
    QFont f = ToQFont(font);
    p.setFont(f);
    QFontMetrics m(f);
    QString s = QString::fromStdString(text);
    if (brush.style == BrushStyle::Solid)
        p.fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()), ToQColor(brush.color));
    p.setPen(ToQColor(font.color));
    // Callers give the top of the text, but drawText wants the baseline, so the ascent is added.
    p.drawText(x, y + m.ascent(), s);
}

// Unlike TextOut, this paints no background, whatever the brush.
void Canvas::TextRect(const Rect& r, const std::string& text, bool wordWrap) {
    QPainter& p = *impl_->painter;
    p.setFont(ToQFont(font));
    p.setPen(ToQColor(font.color));
    p.drawText(QRect(r.left, r.top, r.Width(), r.Height()), Qt::AlignLeft | Qt::AlignTop | (wordWrap ? Qt::TextWordWrap : 0),
               QString::fromStdString(text));
}

int Canvas::TextWidth(const std::string& text) { return ui::TextWidth(font, text); }
int Canvas::TextHeight(const std::string& text) { return ui::TextHeight(font, text); }

void Canvas::DrawFocusRect(const Rect& r) {
    QPainter& p = *impl_->painter;
    QPen q(ToQColor(0x000000));
    q.setStyle(Qt::DotLine);
    p.setPen(q);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
}

void Canvas::Draw(int x, int y, const Bitmap& b) { impl_->painter->drawImage(x, y, b.impl()->image); }

void Canvas::DrawImage(const ImageList& list, int index, int x, int y) {
    // An index outside the list draws nothing, so -1 can serve as no image.
    if (index >= 0 && index < list.Count()) Draw(x, y, list.Image(index));
}

int TextWidth(const Font& font, const std::string& text) {
    return QFontMetrics(ToQFont(font)).horizontalAdvance(QString::fromStdString(text));
}
// The height is that of one line in this font; the text does not affect it.
int TextHeight(const Font& font, const std::string& text) { return QFontMetrics(ToQFont(font)).height(); }

}  // namespace ui
