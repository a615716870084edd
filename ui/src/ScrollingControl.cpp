/*
 * Builds a scrolling control on QAbstractScrollArea but leaves the scrolling itself to the
 * control. A user's action on a bar becomes a Scrolled call with a code and the wanted position,
 * and the control then moves the bar through SetScrollBar. updatingBars_ is set while code moves a
 * bar, so that such a change is not reported as the user's. Area also passes wheel steps, input
 * method text and dropped files to its owner, until the destructor clears that link.
 */
#include "ui/ScrollingControl.h"

#include <QApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QUrl>
#include <QWheelEvent>

#include "Bridge.h"
#include "ui/FileDrops.h"

namespace ui {

// A scroll area whose viewport is the client; the bars report to the control.
struct ScrollingControl::Area : public Bridged<QAbstractScrollArea> {
    Area(ScrollingControl* c, QWidget* parent) : Bridged(c, parent), owner(c) {
        setFrameStyle(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled);
        // Mouse moves are reported even with no button held.
        viewport()->setMouseTracking(true);
        // Qt does not erase the background, so painting has to cover the whole exposed area.
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        viewport()->setCursor(Qt::IBeamCursor);
        connectBar(verticalScrollBar(), ScrollBarKind::Vertical);
        connectBar(horizontalScrollBar(), ScrollBarKind::Horizontal);
    }
    void connectBar(QScrollBar* bar, ScrollBarKind kind) {
        connect(bar, &QScrollBar::actionTriggered, [this, bar, kind](int action) {
            if (!owner || owner->updatingBars_) return;
            ScrollCode code;
            switch (action) {
                case QAbstractSlider::SliderSingleStepSub: code = ScrollCode::LineUp; break;
                case QAbstractSlider::SliderSingleStepAdd: code = ScrollCode::LineDown; break;
                case QAbstractSlider::SliderPageStepSub: code = ScrollCode::PageUp; break;
                case QAbstractSlider::SliderPageStepAdd: code = ScrollCode::PageDown; break;
                case QAbstractSlider::SliderToMinimum: code = ScrollCode::Top; break;
                case QAbstractSlider::SliderToMaximum: code = ScrollCode::Bottom; break;
                case QAbstractSlider::SliderMove: code = ScrollCode::Thumb; break;
                default: return;
            }
            // At this signal the slider position is already the wanted one while value() is still
            // the old. A single step of 1 from 10 gives pos 11 and value 10; the slider is then
            // put back to 10.
            int pos = bar->sliderPosition();
            // The control sets the bar itself after it scrolled.
            owner->updatingBars_ = true;
            bar->setSliderPosition(bar->value());
            owner->updatingBars_ = false;
            owner->Scrolled(kind, code, pos);
        });
    }
    void wheelEvent(QWheelEvent* e) override {
        CancelHint();
        if (!owner) return;
        // One notch of a common wheel is 120, so 240 gives 2 steps and -120 gives -1. The division
        // drops the remainder, and 0 steps are not reported.
        int steps = e->angleDelta().y() / 120;
        if (steps) owner->MouseWheel(steps, ShiftOf(e->modifiers()));
        e->accept();
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        // Only finished text is passed on, not the text still being composed.
        if (owner && !e->commitString().isEmpty()) owner->InputMethodCommit(e->commitString().toStdString());
        e->accept();
    }
    QVariant inputMethodQuery(Qt::InputMethodQuery q) const override {
        if (owner && q == Qt::ImCursorRectangle) {
            // Tells the input method where the caret is, so it can place its window there.
            Rect r = owner->InputMethodCursor();
            return QRect(r.left, r.top, r.Width(), r.Height());
        }
        return Bridged::inputMethodQuery(q);
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        // A drag that is not accepted here brings no drop.
        if (owner && e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (owner && e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        if (!owner || !e->mimeData()->hasUrls()) return;
        std::vector<std::string> paths = LocalDropPaths(e->mimeData());
        e->acceptProposedAction();
        QPoint p = e->position().toPoint();
        owner->FilesDropped(paths, p.x(), p.y());
    }
    // Left empty so that a new bar value neither moves nor repaints the viewport; the control does
    // that.
    void scrollContentsBy(int, int) override {}
    ScrollingControl* owner;
};

ScrollingControl::ScrollingControl(Control* parent)
    : Control(new Area(this, parent ? parent->clientWidget() : nullptr), nullptr) {
    SetClient(static_cast<Area*>(outerWidget())->viewport());
    cursorShape_ = CursorShape::IBeam;  // the viewport's own
}

ScrollingControl::~ScrollingControl() {
    auto* a = static_cast<Area*>(outerWidget());
    // The widget can still get events and bar signals after this; with a null owner they are
    // ignored.
    a->owner = nullptr;
    a->detach();
}

// min to max is inclusive, and page is how much of it shows at once. For 0 to 99 with a page of
// 20, Qt's maximum is 99 - 20 + 1 = 80. A page larger than the range leaves the maximum at min, so
// the bar cannot move; a page below 1 counts as 1.
void ScrollingControl::SetScrollBar(ScrollBarKind kind, int min, int max, int page, int position) {
    auto* a = static_cast<Area*>(outerWidget());
    QScrollBar* bar = kind == ScrollBarKind::Vertical ? a->verticalScrollBar() : a->horizontalScrollBar();
    updatingBars_ = true;
    // Qt's maximum excludes the page; the caller's includes it.
    bar->setRange(min, std::max(min, max - std::max(page, 1) + 1));
    bar->setPageStep(std::max(page, 1));
    bar->setValue(position);
    updatingBars_ = false;
}

int ScrollingControl::ScrollPosition(ScrollBarKind kind) const {
    auto* a = static_cast<Area*>(outerWidget());
    return (kind == ScrollBarKind::Vertical ? a->verticalScrollBar() : a->horizontalScrollBar())->value();
}

// Turns Qt's maximum back into the caller's: 80 + 20 - 1 = 99. The two agree as long as the page
// fits in the range.
int ScrollingControl::ScrollMax(ScrollBarKind kind) const {
    auto* a = static_cast<Area*>(outerWidget());
    QScrollBar* bar = kind == ScrollBarKind::Vertical ? a->verticalScrollBar() : a->horizontalScrollBar();
    return bar->maximum() + bar->pageStep() - 1;
}

void ScrollingControl::ScrollPixels(int dx, int dy, const Rect& r) {
    // Shifts the pixels inside r; Qt then asks for a repaint of the strip laid bare.
    clientWidget()->scroll(dx, dy, QRect(r.left, r.top, r.Width(), r.Height()));
}

void ScrollingControl::AcceptFiles(bool accept) { clientWidget()->setAcceptDrops(accept); }

void input::DropUris(Control& c, const std::vector<std::string>& uris, int x, int y) {
    std::string list;
    // Each entry ends with CR LF, as the text/uri-list format has it.
    for (const std::string& u : uris) list += u + "\r\n";
    DeliverUriListDrop(c, list, Point{x, y});
}

}  // namespace ui
