// Foreign X windows below our controls, over a libxcb connection of our own:
// its event masks are per client, so selecting structure events here does not
// change what Qt receives, and xcb reports errors per request instead of through
// Xlib's process-wide error handler (which the JVM's AWT installs for itself).
#include "ui/ForeignWindows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <set>

#include "ui/Control.h"

namespace ui {

namespace {

// Shared state of the one connection: `watched` maps a window to the watch that gets its events
// and does not own the Impl, so an entry has to go before its watch does. `drainQueued` keeps
// several reply reads in one turn of the event loop down to a single queued Drain.
struct Connection {
    xcb_connection_t* conn = nullptr;
    QSocketNotifier* notifier = nullptr;
    std::map<NativeWindow, ForeignWindowWatch::Impl*> watched;
    bool drainQueued = false;
};

bool HasWindowIds() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

void Drain();

// Made on the first call and kept, failure included: on a platform other than xcb, or when
// connecting fails, `conn` stays null for the life of the process and the functions below return
// their empty or false result. The first call therefore belongs after the application object
// exists, which also becomes the notifier's parent.
Connection* TheConnection() {
    static Connection* c = [] {
        auto* c = new Connection;  // lives as long as the process
        if (!HasWindowIds()) return c;
        xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the error is asked for separately
        // and the object still has to be released with xcb_disconnect.
        if (xcb_connection_has_error(conn)) {
            xcb_disconnect(conn);
            return c;
        }
        c->conn = conn;
        c->notifier = new QSocketNotifier(xcb_get_file_descriptor(conn), QSocketNotifier::Read,
                                          QCoreApplication::instance());
        QObject::connect(c->notifier, &QSocketNotifier::activated, [] { Drain(); });
        return c;
    }();
    return c;
}

xcb_connection_t* Conn() { return TheConnection()->conn; }

// Events read along with a reply wait in xcb's queue, where the socket
// notifier does not see them: a reply read schedules a drain.
void QueueDrain() {
    Connection* c = TheConnection();
    if (!c->conn || c->drainQueued) return;
    c->drainQueued = true;
    QTimer::singleShot(0, [] { Drain(); });
}

}  // namespace

struct ForeignWindowWatch::Impl {
    std::function<void(const ForeignWindowEvent&)> handler;
    std::set<NativeWindow> windows;
};

namespace {

// `event` is the window whose mask selected the event, not the window that changed: for a new
// child it is the watched parent. The lookup is made afresh for each event, so a watch ended by an
// earlier handler gets nothing more from the same drain.
void Deliver(NativeWindow event, const ForeignWindowEvent& e) {
    Connection* c = TheConnection();
    auto it = c->watched.find(event);
    if (it == c->watched.end()) return;
    ForeignWindowWatch::Impl* impl = it->second;
    auto handler = impl->handler;  // the handler may end the watch
    if (handler) handler(e);
}

// Drops a window that no longer exists from both the map and its watch's set. No request is sent,
// unlike in Unwatch, because there is no window left to clear a mask on.
void Forget(NativeWindow window) {
    Connection* c = TheConnection();
    auto it = c->watched.find(window);
    if (it == c->watched.end()) return;
    it->second->windows.erase(window);
    c->watched.erase(it);
}

void Drain() {
    Connection* c = TheConnection();
    // Cleared before the loop, so that a handler which reads a reply can queue another drain for
    // events that arrive with it.
    c->drainQueued = false;
    if (!c->conn) return;
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c->conn)) {
        ForeignWindowEvent e;
        bool known = true;
        // The top bit marks events sent by another client with SendEvent; masking it off treats
        // them like the server's own. An error has response type 0 and ends in the default case.
        switch (ev->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                auto* n = reinterpret_cast<xcb_create_notify_event_t*>(ev);
                // A create event has no separate `event` field; the parent is the window it was
                // selected on, so it fills both places. In the cases below, values that an event
                // does not carry are passed as 0.
                e = {ForeignWindowEvent::Created, n->parent, n->window, n->parent, n->x, n->y, n->width, n->height};
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                auto* n = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
                e = {ForeignWindowEvent::Destroyed, n->event, n->window, 0, 0, 0, 0, 0};
                break;
            }
            case XCB_REPARENT_NOTIFY: {
                auto* n = reinterpret_cast<xcb_reparent_notify_event_t*>(ev);
                e = {ForeignWindowEvent::Reparented, n->event, n->window, n->parent, n->x, n->y, 0, 0};
                break;
            }
            case XCB_CONFIGURE_NOTIFY: {
                auto* n = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
                e = {ForeignWindowEvent::Configured, n->event, n->window, 0, n->x, n->y, n->width, n->height};
                break;
            }
            case XCB_MAP_NOTIFY: {
                auto* n = reinterpret_cast<xcb_map_notify_event_t*>(ev);
                e = {ForeignWindowEvent::Mapped, n->event, n->window, 0, 0, 0, 0, 0};
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                auto* n = reinterpret_cast<xcb_unmap_notify_event_t*>(ev);
                e = {ForeignWindowEvent::Unmapped, n->event, n->window, 0, 0, 0, 0, 0};
                break;
            }
            default:
                known = false;  // errors of requests nobody checked, other events
        }
        // The values were copied into `e`, so xcb's buffer can go before a handler runs.
        std::free(ev);
        if (!known) continue;
        Deliver(e.event, e);
        // Forgotten only after delivery, so the handler for the destruction still finds the window
        // in its watch.
        if (e.kind == ForeignWindowEvent::Destroyed) Forget(e.window);
    }
}

// Turns reports about the children of `window` on or off: created, destroyed, moved, mapped,
// reparented. The request replaces this client's whole mask on the window, so 0 ends them all. The
// check waits for the server, so true means the mask is in force; false means no connection, a
// zero id or a refusal, such as for a window already gone.
bool SelectStructure(NativeWindow window, bool on) {
    xcb_connection_t* conn = Conn();
    if (!conn || window == 0) return false;
    uint32_t mask = on ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0;
    xcb_void_cookie_t ck = xcb_change_window_attributes_checked(conn, window, XCB_CW_EVENT_MASK, &mask);
    xcb_generic_error_t* err = xcb_request_check(conn, ck);
    QueueDrain();
    if (err) {
        std::free(err);
        return false;
    }
    return true;
}

}  // namespace

// Asking for winId() makes Qt create a native window for the widget if it had none. 0 means no X
// platform or no client widget.
NativeWindow NativeWindowOf(Control& control) {
    if (!HasWindowIds()) return 0;
    QWidget* w = control.clientWidget();
    return w ? static_cast<NativeWindow>(w->winId()) : 0;
}

ForeignWindowWatch::ForeignWindowWatch(std::function<void(const ForeignWindowEvent&)> handler)
    : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
}

ForeignWindowWatch::~ForeignWindowWatch() {
    // A copy, since Unwatch erases from the set being walked.
    std::set<NativeWindow> windows = impl_->windows;
    for (NativeWindow w : windows) Unwatch(w);
}

// Returns true at once for a window this watch already has. Events that arrive between selecting
// the mask and filling the map are not lost: they wait in xcb's queue until Drain runs from the
// event loop, when the entry is there.
bool ForeignWindowWatch::Watch(NativeWindow window) {
    Connection* c = TheConnection();
    if (!c->conn || window == 0) return false;
    if (impl_->windows.count(window)) return true;
    auto it = c->watched.find(window);
    if (it != c->watched.end()) it->second->windows.erase(window);  // one watch per window: the newest
    if (!SelectStructure(window, true)) return false;
    c->watched[window] = impl_.get();
    impl_->windows.insert(window);
    return true;
}

void ForeignWindowWatch::Unwatch(NativeWindow window) {
    Connection* c = TheConnection();
    if (!impl_->windows.erase(window)) return;
    auto it = c->watched.find(window);
    // A newer watch may have taken the window over. The mask is shared by the whole connection, so
    // it is cleared only while the map still names this watch; otherwise the new one would go
    // silent.
    if (it != c->watched.end() && it->second == impl_.get()) {
        c->watched.erase(it);
        SelectStructure(window, false);
    }
}

bool ForeignWindowWatch::Watching(NativeWindow window) const { return impl_->windows.count(window) != 0; }

namespace foreign {

// Direct children in the server's stacking order, bottom first. An empty result can mean no
// children, no connection or a window that is gone.
std::vector<NativeWindow> Children(NativeWindow window) {
    std::vector<NativeWindow> out;
    xcb_connection_t* conn = Conn();
    if (!conn || window == 0) return out;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
    QueueDrain();
    if (!r) return out;
    xcb_window_t* kids = xcb_query_tree_children(r);
    int n = xcb_query_tree_children_length(r);
    // The child array lies inside the reply, so it is copied before the reply is freed.
    out.assign(kids, kids + n);
    std::free(r);
    return out;
}

// Each child is followed at once by everything below it: children A and B, with A1 inside A, give
// A, A1, B. It costs one round trip per window, and the tree may change between them.
std::vector<NativeWindow> Descendants(NativeWindow window) {
    std::vector<NativeWindow> out;
    for (NativeWindow child : Children(window)) {
        out.push_back(child);
        std::vector<NativeWindow> below = Descendants(child);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

// 0 for a root window as well as for a failed query.
NativeWindow Parent(NativeWindow window) {
    xcb_connection_t* conn = Conn();
    if (!conn || window == 0) return 0;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
    QueueDrain();
    if (!r) return 0;
    NativeWindow parent = r->parent;
    std::free(r);
    return parent;
}

// Climbs by asking for one parent at a time. A window is not below itself, as the first comparison
// is already with its parent. The climb stops after 64 steps with false, which bounds the round
// trips.
bool IsBelow(NativeWindow window, NativeWindow ancestor) {
    if (window == 0 || ancestor == 0) return false;
    for (int depth = 0; depth < 64; ++depth) {
        window = Parent(window);
        if (window == 0) return false;
        if (window == ancestor) return true;
    }
    return false;
}

// On failure `width` and `height` keep the caller's values.
bool Size(NativeWindow window, int& width, int& height) {
    xcb_connection_t* conn = Conn();
    if (!conn || window == 0) return false;
    xcb_get_geometry_reply_t* r = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
    QueueDrain();
    if (!r) return false;
    width = r->width;
    height = r->height;
    std::free(r);
    return true;
}

// Also moves the window to 0,0 in its parent, since the mask names position and size together.
bool Resize(NativeWindow window, int width, int height) {
    xcb_connection_t* conn = Conn();
    if (!conn || window == 0) return false;
    // X refuses a zero size; the smallest window is 1 by 1.
    uint32_t values[4] = {0, 0, static_cast<uint32_t>(width > 0 ? width : 1),
                          static_cast<uint32_t>(height > 0 ? height : 1)};
    uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    xcb_generic_error_t* err = xcb_request_check(conn, xcb_configure_window_checked(conn, window, mask, values));
    QueueDrain();
    if (err) {
        std::free(err);
        return false;
    }
    return true;
}

// The length 1024 counts 32-bit units, so at most 4096 bytes of the title are read. The bytes are
// returned as stored, whatever their encoding; a window without the property gives an empty
// string.
std::string Title(NativeWindow window) {
    xcb_connection_t* conn = Conn();
    if (!conn || window == 0) return {};
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    QueueDrain();
    if (!r) return {};
    std::string out(static_cast<const char*>(xcb_get_property_value(r)),
                    static_cast<std::size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    return out;
}

// Looks two levels deep, all direct children before any grandchild, so a match nearer the top
// wins. With `below` 0 it starts at the first screen's root. An empty title is refused because it
// would match any untitled window.
NativeWindow FindByTitle(const std::string& title, NativeWindow below) {
    xcb_connection_t* conn = Conn();
    if (!conn || title.empty()) return 0;
    if (below == 0) below = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    std::vector<NativeWindow> level = Children(below);
    for (NativeWindow w : level)
        if (Title(w) == title) return w;
    for (NativeWindow w : level)
        for (NativeWindow c : Children(w))
            if (Title(c) == title) return c;
    return 0;
}

// Places the window at 0,0 in the new parent. False when the server refuses, for example when
// either window is gone.
bool Reparent(NativeWindow window, NativeWindow parent) {
    xcb_connection_t* conn = Conn();
    if (!conn || window == 0 || parent == 0) return false;
    xcb_generic_error_t* err = xcb_request_check(conn, xcb_reparent_window_checked(conn, window, parent, 0, 0));
    QueueDrain();
    if (err) {
        std::free(err);
        return false;
    }
    return true;
}

bool Destroy(NativeWindow window) {
    xcb_connection_t* conn = Conn();
    if (!conn || window == 0) return false;
    xcb_generic_error_t* err = xcb_request_check(conn, xcb_destroy_window_checked(conn, window));
    QueueDrain();
    if (err) {
        std::free(err);
        return false;
    }
    return true;
}

// The focus itself is of no interest: the server handles a client's requests in order, so its
// reply proves that the earlier ones are done. Events read on the way are left to the queued drain
// and are not delivered before this returns.
void Sync() {
    xcb_connection_t* conn = Conn();
    if (!conn) return;
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    QueueDrain();
}

}  // namespace foreign

}  // namespace ui
