/*
 * Adds dialog helpers on top of Form and Control: a bevel line, shaped and frameless windows,
 * centering, tab order, text drawing and error boxes. Most are free functions that reach the Qt
 * widget behind the control and act on it directly. Text drawing and measuring share one font
 * builder so that their results agree. The close query is an event filter attached to the form's
 * widget, which decides on each close event whether it goes through.
 */
#include "ui/Dialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPolygon>
#include <QRegion>
#include <QScreen>

#include "Bridge.h"

namespace ui {

namespace {
// A pixelHeight of zero or less keeps the font's own size; italic replaces the font's own setting
// either way.
QFont FontAt(const Font& font, int pixelHeight, bool italic) {
    QFont f = ToQFont(font);
    if (pixelHeight > 0) f.setPixelSize(pixelHeight);
    f.setItalic(italic);
    return f;
}
}  // namespace

Bevel::Bevel(Control* parent) : Control(parent) {}
// Draws a shadow line with a white line beside it, which looks like a groove. The longer side
// picks the direction: 100 by 2 is horizontal, at y 0 and 1; 2 by 100 is vertical.
void Bevel::Paint(Canvas& canvas, const Rect&) {
    int w = ClientWidth(), h = ClientHeight();
    canvas.pen = Pen{SystemColor(SysColor::BtnShadow)};
    if (w >= h) {
        canvas.MoveTo(0, 0);
        canvas.LineTo(w, 0);
        canvas.pen = Pen{Color(0xFFFFFF)};
        canvas.MoveTo(0, 1);
        canvas.LineTo(w, 1);
    } else {
        canvas.MoveTo(0, 0);
        canvas.LineTo(0, h);
        canvas.pen = Pen{Color(0xFFFFFF)};
        canvas.MoveTo(1, 0);
        canvas.LineTo(1, h);
    }
}

// The shape is the union of all rectangles and the polygon. Pixels outside it are neither shown
// nor clickable.
void SetWindowShape(Form& form, const std::vector<Rect>& rects, const std::vector<Point>& polygon) {
    QRegion region;
    for (const Rect& r : rects) region += QRegion(r.left, r.top, r.Width(), r.Height());
    if (!polygon.empty()) {
        QPolygon p;
        for (const Point& pt : polygon) p << QPoint(pt.x, pt.y);
        region += QRegion(p);
    }
    form.outerWidget()->setMask(region);
}

void SetTabOrder(const std::vector<Control*>& controls) {
    // Qt links widgets in pairs, and the pairs must be given in order: A, B, C becomes A-B, then
    // B-C. Starting at 1 makes an empty or one-element list do nothing.
    for (size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1]->outerWidget(), controls[i]->outerWidget());
}

void SetFrameless(Form& form) {
    QWidget* w = form.outerWidget();
    // This replaces all earlier window flags, and Qt hides a visible widget when its flags change,
    // so the form must be shown afterwards.
    w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
}

void CenterOnScreen(Form& form) {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return;
    QRect g = s->availableGeometry();
    QWidget* w = form.outerWidget();
    // The available area leaves out taskbars and may not start at 0, hence the added offset. A 400
    // wide form in an area 1920 wide from 0 lands at x 760.
    w->move(g.left() + (g.width() - w->width()) / 2, g.top() + (g.height() - w->height()) / 2);
}

void DrawTextInRect(Canvas& canvas, const Rect& r, const std::string& text, TextAlign align, int pixelHeight,
                    bool italic) {
    QPainter& p = *canvas.impl()->painter;
    // The canvas painter is shared, so the clip, font and pen set here must be undone by the
    // restore below.
    p.save();
    QRect q(r.left, r.top, r.Width(), r.Height());
    p.setClipRect(q);
    p.setFont(FontAt(canvas.font, pixelHeight, italic));
    p.setPen(ToQColor(canvas.font.color));
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    flags |= align == TextAlign::Left ? Qt::AlignLeft : align == TextAlign::Right ? Qt::AlignRight : Qt::AlignHCenter;
    p.drawText(q, flags, QString::fromStdString(text));
    p.restore();
}

int TextWidthAt(const Font& font, int pixelHeight, const std::string& text, bool italic) {
    return QFontMetrics(FontAt(font, pixelHeight, italic)).horizontalAdvance(QString::fromStdString(text));
}

bool IsWindowEnabled(Control& c) { return c.outerWidget()->isEnabled(); }
bool IsMinimized(Form& form) { return form.outerWidget()->isMinimized(); }
void ShowNormal(Form& form) { form.outerWidget()->showNormal(); }
void ShowMaximized(Form& form) { form.outerWidget()->showMaximized(); }

namespace {
class CloseQueryFilter : public QObject {
public:
    CloseQueryFilter(QObject* parent, std::function<bool()> q) : QObject(parent), query(std::move(q)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // An empty query lets the window close. When the query answers false, the event is ignored
        // and also kept from the widget's own close handling.
        if (e->type() == QEvent::Close && query && !query()) {
            e->ignore();
            return true;
        }
        return false;
    }
    std::function<bool()> query;
};
}  // namespace

void SetCloseQuery(Form& form, std::function<bool()> query) {
    QWidget* w = form.outerWidget();
    for (QObject* child : w->children())
        if (auto* f = dynamic_cast<CloseQueryFilter*>(child)) {
            // Swapping the query in the existing filter keeps one filter per form; a second one
            // would ask the older question as well.
            f->query = std::move(query);
            return;
        }
    // The widget is the filter's parent and deletes it.
    w->installEventFilter(new CloseQueryFilter(w, std::move(query)));
}

void ShowErrorBox(const std::string& caption, const std::string& text) {
    // If the message handler takes the text, no box appears and nothing blocks.
    if (RouteToMessageHandler(text)) return;
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

// Paints before returning, unlike InvalidateRect, which waits for the event loop.
void RepaintNow(Control& control, const Rect& r) { control.clientWidget()->repaint(r.left, r.top, r.Width(), r.Height()); }

}  // namespace ui
