// The harness's direct X calls, apart from the rest: Xlib's macros clash with
// C++ names elsewhere (None, Status).
#include <QImage>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace road::x11 {

// A display that cannot be opened gives false too, so false alone does not tell a missing window
// manager from a missing X server.
bool WindowManagerRunning(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // The call also returns Success when the property does not exist, with zero items, so the item
    // count decides.
    bool found = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType, &type, &format, &n,
                                    &after, &data) == Success &&
                 n > 0;
    if (data) XFree(data);
    XCloseDisplay(dpy);
    return found;
}

// Returns true only once the PNG is written; a failed open, capture or save gives false.
bool SaveScreen(const std::string& display, const std::string& path) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes a;
    XGetWindowAttributes(dpy, root, &a);
    XImage* img =
        XGetImage(dpy, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    bool saved = false;
    if (img) {
        QImage out(a.width, a.height, QImage::Format_RGB32);
        for (int y = 0; y < a.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < a.width; ++x) {
                unsigned long p = XGetPixel(img, x, y);
                // The fixed shifts need eight-bit channels with red at bit 16, green at bit 8 and
                // blue at bit 0: pixel 0x336699 gives 0x33, 0x66, 0x99.
                row[x] = qRgb(static_cast<int>((p & img->red_mask) >> 16), static_cast<int>((p & img->green_mask) >> 8),
                              static_cast<int>(p & img->blue_mask));
            }
        }
        // The pixels are already copied into the QImage, so the X image can go before the save.
        XDestroyImage(img);
        saved = out.save(QString::fromStdString(path), "PNG");
    }
    XCloseDisplay(dpy);
    return saved;
}

// The point is in root coordinates. A window that is not viewable takes no point.
bool WindowTakesPoint(const std::string& display, unsigned long window, int x, int y) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    Window root = DefaultRootWindow(dpy);
    bool takes = false;
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, window, &a) && a.map_state == IsViewable) {
        // The window's outermost ancestor below the root: the window manager's frame.
        Window top = window;
        // Under a frame the climb ends at the frame; a direct child of the root stays itself.
        for (;;) {
            Window r = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(dpy, top, &r, &parent, &children, &n)) break;
            if (children) XFree(children);
            if (parent == root || parent == 0) break;
            top = parent;
        }
        // The root's topmost mapped child at the point.
        int tx = 0, ty = 0;
        Window child = 0;
        // Root to root leaves the coordinates unchanged; the call is made for the child it
        // reports, which is a direct child of the root and so comparable only with top.
        if (XTranslateCoordinates(dpy, root, root, x, y, &tx, &ty, &child)) takes = child == top;
    }
    XCloseDisplay(dpy);
    return takes;
}

}  // namespace road::x11
