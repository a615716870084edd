/*
 * Starts and runs the QApplication, and brings posted calls, clipboard text, error messages and
 * synthetic input to it. Posted calls become queued events of a receiver object and run when the
 * event loop gets to them, be it through RunApplication, ProcessEvents, RunFor or RunUntil. Error
 * texts go to the message handler if one is set, otherwise to a modal box. The input functions
 * send Qt events directly to a control's widget, so these are handled before the function returns.
 */
#include "ui/Application.h"

#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include "Bridge.h"
#include "ui/Control.h"

namespace ui {

namespace {
int g_argc = 1;
char g_arg0[] = "tarnwick";
char* g_argv[] = {g_arg0, nullptr};
std::function<void(const std::string&)> g_messageHandler;
}  // namespace

namespace {
// The top-level window that last had the focus. A key the window manager
// handles (Alt+F4) can take the focus away just before the program asks its
// question, and a question without an owner may be placed under the window.
QPointer<QWidget> g_lastActive;

// Connects once, however often it is called. Without an application it leaves the flag unset, so
// that a later call can still connect.
void TrackActiveWindows() {
    static bool tracking = false;
    if (tracking || !qApp) return;
    tracking = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        // The new focus widget is null when the focus leaves the program; the last window is then
        // kept, which is what DialogOwner falls back on.
        if (!now) return;
        QWidget* w = now->window();
        if (w && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)) g_lastActive = w;
    });
}
}  // namespace

void InitApplication(int argc, char** argv) {
    if (!QApplication::instance()) {
        if (argc > 0 && argv) {
            // The parameter ends with this call but QApplication goes on referring to the count,
            // hence the static copy.
            static int keepArgc = argc;
            new QApplication(keepArgc, argv);
        } else {
            new QApplication(g_argc, g_argv);
        }
    }
    TrackActiveWindows();
}

// Tries the active window, then the last one that had the focus. A hidden window or the dialog
// itself is refused, and the result is null.
QWidget* DialogOwner(const QWidget* dialog) {
    TrackActiveWindows();
    QWidget* owner = QApplication::activeWindow();
    if (!owner || owner == dialog) owner = g_lastActive.data();
    if (owner == dialog || (owner && !owner->isVisible())) owner = nullptr;
    return owner;
}

int RunApplication() { return QApplication::exec(); }
void QuitApplication() { QApplication::quit(); }
// Qt stacks override cursors, so every call with true needs one with false; nested BusyCursor
// objects keep the wait cursor until the outermost one ends.
void SetBusyCursor(bool busy) {
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

bool BusyCursorShown() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

void ProcessEvents() { QApplication::processEvents(QEventLoop::AllEvents); }

// The time is checked only between rounds, so a slow event handler can make this run longer than
// ms. With ms at 0 or below no events are processed.
void RunFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QThread::usleep(200);
    }
}

// The predicate is asked before any event is processed, so one that already holds returns at once.
// It is asked again at the end, so a change made by the last round still counts; it must therefore
// bear repeated calls.
bool RunUntil(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(500);
    }
    return pred();
}

// ---- dispatcher ----------------------------------------------------------------------

struct QtDispatcher::Impl {
    // Qt removes the events still queued for a QObject when it is destroyed, so calls that have
    // not run by then are dropped.
    QObject receiver;  // lives on the main thread; queued calls are its events
};

QtDispatcher::QtDispatcher() : impl_(new Impl) {}
QtDispatcher::~QtDispatcher() = default;

// Qt's event queue hands a posted call over under a lock ThreadSanitizer
// cannot see (Qt is not built for it): in such a build the hand-off is
// announced to it, so that what the poster wrote before posting is seen as
// written before the call runs.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
static void HandedOver(void* p) { __tsan_release(p); }
static void TakenOver(void* p) { __tsan_acquire(p); }
#else
static void HandedOver(void*) {}
static void TakenOver(void*) {}
#endif

// The function sits in shared storage so that poster and receiver name the same address to
// HandedOver and TakenOver. HandedOver must come before invokeMethod, because the main thread may
// run the call as soon as it is queued.
void QtDispatcher::Post(std::function<void()> fn) {
    auto call = std::make_shared<std::function<void()>>(std::move(fn));
    HandedOver(call.get());
    QMetaObject::invokeMethod(
        &impl_->receiver,
        [call] {
            TakenOver(call.get());
            (*call)();
        },
        Qt::QueuedConnection);
}

void QtDispatcher::WakeForSent() {
    QMetaObject::invokeMethod(&impl_->receiver, [this] { ServeSent(); }, Qt::QueuedConnection);
}

// ---- clipboard and messages ------------------------------------------------------------

void clipboard::SetText(const std::string& text) { QApplication::clipboard()->setText(QString::fromStdString(text)); }
std::string clipboard::Text() { return QApplication::clipboard()->text().toStdString(); }

void ShowErrorMessage(const std::string& text) {
    if (g_messageHandler) {
        g_messageHandler(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

void SetMessageHandler(std::function<void(const std::string&)> handler) { g_messageHandler = std::move(handler); }

BusyCursor::BusyCursor() { SetBusyCursor(true); }
BusyCursor::~BusyCursor() { SetBusyCursor(false); }

bool RouteToMessageHandler(const std::string& text) {
    if (!g_messageHandler) return false;
    g_messageHandler(text);
    return true;
}

// ---- synthetic input ------------------------------------------------------------------------

namespace {
Qt::KeyboardModifiers Mods(ShiftState s) {
    Qt::KeyboardModifiers m;
    if (s & ssShift) m |= Qt::ShiftModifier;
    if (s & ssCtrl) m |= Qt::ControlModifier;
    if (s & ssAlt) m |= Qt::AltModifier;
    return m;
}
Qt::MouseButton QtButton(MouseButton b) {
    return b == MouseButton::Right ? Qt::RightButton : b == MouseButton::Middle ? Qt::MiddleButton : Qt::LeftButton;
}
// Letter keys have the codes of capitals, so adding 32 gives the small letter: 65 'A' becomes 97
// 'a'. With Ctrl or Alt there is no text, and Bridged::keyPressEvent then makes no character of
// the key.
QString KeyText(uint16_t key, ShiftState s) {
    if (s & (ssCtrl | ssAlt)) return {};
    if (key >= 'A' && key <= 'Z') return QString(QChar((s & ssShift) ? key : key + 32));
    if (key >= '0' && key <= '9') return QString(QChar(key));
    if (key == keys::Space) return " ";
    return {};
}
void Send(QWidget* w, QEvent* e) { QApplication::sendEvent(w, e); }
}  // namespace

void input::KeyDown(Control& c, uint16_t key, ShiftState s, bool autoRepeat) {
    QKeyEvent e(QEvent::KeyPress, QtKey(key), Mods(s), KeyText(key, s), autoRepeat);
    Send(c.outerWidget(), &e);
}

void input::KeyUp(Control& c, uint16_t key, ShiftState s) {
    QKeyEvent e(QEvent::KeyRelease, QtKey(key), Mods(s), KeyText(key, s));
    Send(c.outerWidget(), &e);
}

void input::PressKey(Control& c, uint16_t key, ShiftState s) {
    KeyDown(c, key, s);
    KeyUp(c, key, s);
}

// Sends no Shift, even for capitals: 'A' goes out as Key_A with the text "A". Escape and Return
// carry no text, and Bridged::keyPressEvent recognises them by their key.
void input::TypeChar(Control& c, char ch) {
    int qk = Qt::Key_unknown;
    if (ch >= 'a' && ch <= 'z') qk = Qt::Key_A + (ch - 'a');
    else if (ch >= 'A' && ch <= 'Z') qk = Qt::Key_A + (ch - 'A');
    else if (ch >= '0' && ch <= '9') qk = Qt::Key_0 + (ch - '0');
    else if (ch == '+') qk = Qt::Key_Plus;
    else if (ch == '-') qk = Qt::Key_Minus;
    else if (ch == '*') qk = Qt::Key_Asterisk;
    else if (ch == 27) qk = Qt::Key_Escape;
    else if (ch == 13) qk = Qt::Key_Return;
    QString text = ch >= 32 ? QString(QChar(ch)) : QString();
    QKeyEvent down(QEvent::KeyPress, qk, Qt::NoModifier, text);
    Send(c.outerWidget(), &down);
    QKeyEvent up(QEvent::KeyRelease, qk, Qt::NoModifier, text);
    Send(c.outerWidget(), &up);
}

// Coordinates are relative to the client widget, whereas keys go to the outer one. As in Qt's own
// events, a move names no button of its own and reports only those held.
static void Mouse(Control& c, QEvent::Type t, MouseButton b, int x, int y, ShiftState s, Qt::MouseButtons held) {
    QWidget* w = c.clientWidget();
    QPointF local(x, y);
    QPointF global = w->mapToGlobal(local);
    QMouseEvent e(t, local, global, t == QEvent::MouseMove ? Qt::NoButton : QtButton(b), held, Mods(s));
    Send(w, &e);
}

void input::MouseDown(Control& c, MouseButton b, int x, int y, ShiftState s) {
    Mouse(c, QEvent::MouseButtonPress, b, x, y, s, QtButton(b));
}
void input::MouseUp(Control& c, MouseButton b, int x, int y, ShiftState s) {
    Mouse(c, QEvent::MouseButtonRelease, b, x, y, s, Qt::NoButton);
}
void input::Click(Control& c, int x, int y) {
    MouseDown(c, MouseButton::Left, x, y);
    MouseUp(c, MouseButton::Left, x, y);
}
// Follows the order Qt gives for a real double click: press, release, double click, release.
void input::DoubleClick(Control& c, int x, int y) {
    Click(c, x, y);
    Mouse(c, QEvent::MouseButtonDblClick, MouseButton::Left, x, y, 0, Qt::LeftButton);
    MouseUp(c, MouseButton::Left, x, y);
}
// Only ssLeft turns into a held button here; the other button bits are ignored.
void input::MouseMove(Control& c, int x, int y, ShiftState s) {
    Qt::MouseButtons held = (s & ssLeft) ? Qt::LeftButton : Qt::NoButton;
    Mouse(c, QEvent::MouseMove, MouseButton::Left, x, y, s, held);
}

}  // namespace ui
