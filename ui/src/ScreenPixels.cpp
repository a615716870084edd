/*
 * Copies what the screen shows of a control's client area into a Bitmap, by grabbing that part of
 * its top-level window.
 */
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "ui/ScreenPixels.h"
#include "Bridge.h"

namespace ui {

Bitmap ScreenPixels(Control& control) {
    QApplication::processEvents();  // pending paints reach the screen first
    QWidget* w = control.clientWidget();
    QWidget* top = w->window();
    QPoint at = w->mapTo(top, QPoint(0, 0));
    QScreen* screen = top->screen();
    // Without a screen the pixmap is null and the bitmap is 0 by 0.
    QPixmap pm = screen ? screen->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height()) : QPixmap();
    Bitmap b(pm.width(), pm.height());
    b.impl()->image = pm.toImage().convertToFormat(QImage::Format_RGB32);
    return b;
}

}  // namespace ui
