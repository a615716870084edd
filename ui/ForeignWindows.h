// Windows of other toolkits inside ours: the native (X11) window of a control,
// and the structure of foreign windows below it (children created, destroyed,
// reparented, resized), watched through a display connection of our own so that
// Qt's own event selection on those windows is left alone. Everything here runs
// on the main thread; the structure events arrive from the event loop.
// Without a windowing system that has window ids (the offscreen platform) a
// control has no native window (0) and nothing is watched.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Control;

// An X window id; 0 is none.
using NativeWindow = std::uint32_t;

// The control's native window, made to exist when it had none; 0 when the
// platform has no window ids.
NativeWindow NativeWindowOf(Control& control);

struct ForeignWindowEvent {
    enum Kind { Created, Destroyed, Reparented, Configured, Mapped, Unmapped };
    Kind kind = Created;
    NativeWindow event = 0;   // the watched window that reported it
    NativeWindow window = 0;  // the window concerned (a child of `event`, or `event` itself)
    NativeWindow parent = 0;  // Created, Reparented: the window's parent now
    int x = 0, y = 0, width = 0, height = 0;  // Created, Configured
};

// Watches the children of the windows given to Watch. Events of a watched
// window reach this watch's handler on the main thread; a window destroyed
// while watched is dropped from the watch after its Destroyed event.
class ForeignWindowWatch {
public:
    explicit ForeignWindowWatch(std::function<void(const ForeignWindowEvent&)> handler);
    ~ForeignWindowWatch();
    ForeignWindowWatch(const ForeignWindowWatch&) = delete;
    ForeignWindowWatch& operator=(const ForeignWindowWatch&) = delete;
    // False when there is no display or the window no longer exists.
    bool Watch(NativeWindow window);
    void Unwatch(NativeWindow window);
    bool Watching(NativeWindow window) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

namespace foreign {
// The children of a window, bottom first; empty when it is gone.
std::vector<NativeWindow> Children(NativeWindow window);
// Every window below `window` (children, their children, ...).
std::vector<NativeWindow> Descendants(NativeWindow window);
// The window's parent; 0 when it is gone.
NativeWindow Parent(NativeWindow window);
// Whether `window` lies below `ancestor`.
bool IsBelow(NativeWindow window, NativeWindow ancestor);
// The window's size; false when it is gone.
bool Size(NativeWindow window, int& width, int& height);
// Places the window at (0, 0) of its parent with this size, leaving its stacking
// order alone; false when it is gone.
bool Resize(NativeWindow window, int width, int height);
// The window's title (its WM_NAME); empty when it has none or is gone.
std::string Title(NativeWindow window);
// A window with this title among the children of `below` (0: the screen's
// top-level windows), looked for one level further down too (a window
// manager's frames); 0 when there is none.
NativeWindow FindByTitle(const std::string& title, NativeWindow below = 0);
// Makes `window` a child of `parent` at (0, 0); false when either is gone.
bool Reparent(NativeWindow window, NativeWindow parent);
// Destroys the window (and its children); false when it is gone already.
bool Destroy(NativeWindow window);
// Sends what is queued to the server and waits until it has been handled, so
// that the events it caused are in (they are delivered by the event loop).
void Sync();
}  // namespace foreign

}  // namespace ui
