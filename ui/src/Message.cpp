/*
 * Carries numbered messages between controls as Qt events. The post functions queue an event and
 * return; the send functions deliver it directly, through the main dispatcher when called from
 * another thread, and return the result left in the message. A MessageReceiver filters the events
 * of one control's outer widget and hands the messages to its handler, whose return value decides
 * whether they go further.
 */
#include "ui/Message.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/Dispatcher.h"
#include "ui/Application.h"
#include "ui/Control.h"

namespace ui {

namespace {

class MessageEvent : public QEvent {
public:
    // The id doubles as the Qt event type, so a receiver only takes ids from kWmUser up to
    // QEvent::MaxUser.
    explicit MessageEvent(const Message& m) : QEvent(static_cast<QEvent::Type>(m.id)), message(m) {}
    Message message;
};

std::function<void(const std::exception&)> g_exceptionHandler;

}  // namespace

struct MessageReceiver::Impl : QObject {
    std::function<bool(Message&)> handler;
    // Turns null when the widget is destroyed, so the receiver may outlive its control.
    QPointer<QWidget> widget;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != widget || e->type() < QEvent::Type(kWmUser) || e->type() > QEvent::MaxUser) return false;
        auto* m = dynamic_cast<MessageEvent*>(e);
        if (!m) return false;
        try {
            // The handler gets the event's own message, so a result written there is what SendTo
            // reads back.
            return handler(m->message);
        } catch (const std::exception& ex) {
            // Exceptions must not travel through Qt's event delivery; the message then counts as
            // handled.
            HandleException(ex);
            return true;
        }
    }
};

MessageReceiver::MessageReceiver(Control& control, std::function<bool(Message&)> handler) : impl_(new Impl) {
    impl_->handler = std::move(handler);
    impl_->widget = control.outerWidget();
    control.outerWidget()->installEventFilter(impl_.get());
}

MessageReceiver::~MessageReceiver() {
    if (impl_->widget) impl_->widget->removeEventFilter(impl_.get());
}

void PostMessage(Control& control, unsigned id, uintptr_t wParam, intptr_t lParam) {
    QCoreApplication::postEvent(control.outerWidget(), new MessageEvent(Message{id, wParam, lParam, 0}));
}

namespace {
intptr_t SendTo(QWidget* widget, unsigned id, uintptr_t wParam, intptr_t lParam) {
    intptr_t result = 0;
    auto run = [&] {
        // sendEvent does not take ownership, so the event can live on the stack, unlike the posted
        // ones.
        MessageEvent e(Message{id, wParam, lParam, 0});
        QCoreApplication::sendEvent(widget, &e);
        result = e.message.result;
    };
    // On another thread, Send has to finish run before it returns, because run works on locals of
    // this call.
    platform::Dispatcher* main = platform::MainDispatcher();
    if (!main || main->IsMainThread())
        run();
    else
        main->Send(run);
    return result;
}
}  // namespace

intptr_t SendMessage(Control& control, unsigned id, uintptr_t wParam, intptr_t lParam) {
    return SendTo(control.outerWidget(), id, wParam, lParam);
}

void PostMessageToForm(Control& control, unsigned id, uintptr_t wParam, intptr_t lParam) {
    QCoreApplication::postEvent(control.outerWidget()->window(), new MessageEvent(Message{id, wParam, lParam, 0}));
}

intptr_t SendMessageToForm(Control& control, unsigned id, uintptr_t wParam, intptr_t lParam) {
    return SendTo(control.outerWidget()->window(), id, wParam, lParam);
}

void RemovePostedMessages(Control& control, unsigned id) {
    QCoreApplication::removePostedEvents(control.outerWidget(), static_cast<int>(id));
}

void SetExceptionHandler(std::function<void(const std::exception&)> handler) { g_exceptionHandler = std::move(handler); }

void HandleException(const std::exception& e) {
    if (g_exceptionHandler)
        g_exceptionHandler(e);
    else
        ShowErrorMessage(e.what());
}

}  // namespace ui
