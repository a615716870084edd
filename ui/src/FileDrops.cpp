/*
 * Lets a control take files dropped from other programs. An event filter on the client widget
 * answers drag events through the target's accepts callback and hands the local paths to its drop
 * callback. DeliverUriListDrop sends the same sequence of events itself, so a drop can be produced
 * without a real drag.
 */
#include "ui/FileDrops.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "Bridge.h"
#include "ui/Control.h"

namespace ui {

// Null data or data without URLs gives an empty list, and URLs that are not local files are
// skipped.
std::vector<std::string> LocalDropPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

namespace {

class DropFilter : public QObject {
public:
    DropFilter(QWidget* w, FileDropTarget t) : QObject(w), target(std::move(t)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event
                // types.
                auto* d = static_cast<QDragMoveEvent*>(e);
                // Only the presence of URLs is checked here. A web link passes, is left out at the
                // drop, and the callback may therefore get an empty list. Without an accepts
                // callback, any URLs will do.
                bool ok = d->mimeData()->hasUrls() && (!target.accepts || target.accepts());
                if (ok) {
                    d->setDropAction(Qt::LinkAction);
                    d->accept();
                } else {
                    d->ignore();
                }
                return true;
            }
            case QEvent::Drop: {
                auto* d = static_cast<QDropEvent*>(e);
                // The callback's result decides whether the drag source is told that the drop was
                // taken.
                bool taken = target.drop && target.drop(LocalDropPaths(d->mimeData()));
                if (taken) {
                    d->setDropAction(Qt::LinkAction);
                    d->accept();
                } else {
                    d->ignore();
                }
                return true;
            }
            default:
                return false;
        }
    }
    FileDropTarget target;
};

}  // namespace

void SetFileDropTarget(Control& control, FileDropTarget target) {
    QWidget* w = control.clientWidget();
    for (auto* old : w->findChildren<DropFilter*>(Qt::FindDirectChildrenOnly)) {
        w->removeEventFilter(old);
        delete old;
    }
    // A target without a drop callback turns dropping off for the control.
    if (!target.drop) {
        w->setAcceptDrops(false);
        return;
    }
    w->setAcceptDrops(true);
    w->installEventFilter(new DropFilter(w, std::move(target)));
}

// Sends enter, move and drop in the order Qt does and stops at the first refusal. The point is in
// client widget coordinates. The data can live on the stack because sendEvent returns only after
// the event is handled.
bool DeliverUriListDrop(Control& control, const std::string& uriList, Point at) {
    QWidget* w = control.clientWidget();
    QMimeData data;
    data.setData("text/uri-list", QByteArray::fromStdString(uriList));
    QPointF p(at.x, at.y);
    Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(p.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(p.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(p, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    return drop.isAccepted();
}

}  // namespace ui
