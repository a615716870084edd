/*
 * Connects application-wide Qt signals to plain function handlers and answers questions about the
 * title, the active state and the primary screen. The handlers live in file-level variables, and
 * each setter drops its earlier connection before making a new one. The two setters need the
 * QApplication to exist already.
 */
#include "ui/AppEvents.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

namespace ui {

namespace {
std::function<void()> g_idle, g_activated, g_deactivated;
QMetaObject::Connection g_idleConnection, g_stateConnection;
bool g_inIdle = false;
}  // namespace

void SetApplicationTitle(const std::string& title) {
    QGuiApplication::setApplicationDisplayName(QString::fromStdString(title));
}

std::string ApplicationTitle() { return QGuiApplication::applicationDisplayName().toStdString(); }

void SetIdleHandler(std::function<void()> handler) {
    g_idle = std::move(handler);
    QObject::disconnect(g_idleConnection);
    auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    if (!g_idle || !dispatcher) return;
    g_idleConnection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] {
        // A handler may itself run the event loop, which signals aboutToBlock again; the flag
        // keeps that from calling the handler inside itself.
        if (g_inIdle || !g_idle) return;
        g_inIdle = true;
        g_idle();
        g_inIdle = false;
    });
}

void SetActivationHandlers(std::function<void()> activated, std::function<void()> deactivated) {
    g_activated = std::move(activated);
    g_deactivated = std::move(deactivated);
    QObject::disconnect(g_stateConnection);
    g_stateConnection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive && g_activated) g_activated();
        if (s != Qt::ApplicationActive && g_deactivated) g_deactivated();
    });
}

bool ApplicationActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

int ScreenWidth() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}
int ScreenHeight() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}
Rect ScreenWorkArea() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return {};
    QRect r = s->availableGeometry();
    // QRect's right() and bottom() name the last pixel inside, while Rect excludes its edges: an
    // area 1920 wide from 0 has right() 1919 and gives 1920.
    return Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}
int ScreenColorDepth() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->depth() : 24;
}

}  // namespace ui
