package com.corvane.javaport;

import java.awt.Component;
import java.awt.Frame;
import java.lang.reflect.Constructor;
import java.lang.reflect.Method;

/**
 * Top-level windows of the Java side placed inside IDE windows. Arming names
 * a window class ("*" for any) and a parent window (an X window id of an IDE
 * panel); the next top-level window of a matching class created through
 * {@link #createFrame} becomes an embedded frame of that parent (the X11
 * toolkit's own embedded frame, opened to this class by the VM option
 * --add-exports java.desktop/sun.awt.X11=ALL-UNNAMED). One arming serves one
 * window; a window of another class leaves it in place.
 */
public final class AwtWindowHook {
    /** Any window class. */
    public static final String ANY = "*";

    private static String armedClass = "";
    private static int armedParent = 0;

    private AwtWindowHook() {
    }

    /**
     * Arms the hook, replacing an earlier arming. Style and extended style
     * are Windows window styles; an X embedded frame is always a child of its
     * parent, so they change nothing here. A parent of 0 keeps the window a
     * plain top-level window.
     */
    public static synchronized void arm(String windowClass, int style, int exStyle, int parent) {
        armedClass = windowClass == null ? "" : windowClass;
        armedParent = parent;
    }

    public static synchronized boolean isArmed() {
        return armedClass.length() > 0;
    }

    /** The parent armed for a window of this class, which takes the arming; 0 when none applies. */
    static synchronized int take(String windowClass) {
        if (armedClass.length() == 0) {
            return 0;
        }
        if (!armedClass.equals(ANY) && !armedClass.equals(windowClass)) {
            return 0;
        }
        int parent = armedParent;
        armedClass = "";
        armedParent = 0;
        return parent;
    }

    /**
     * A new top-level frame of the given window class: an embedded frame of
     * the armed parent when an arming matches, else a plain frame. When the
     * toolkit has no embedded frames (another toolkit, a headless VM) the
     * frame is a plain one as well.
     */
    public static Frame createFrame(String windowClass, String title) {
        int parent = take(windowClass);
        Frame frame = null;
        if (parent != 0) {
            frame = embeddedFrame(parent);
        }
        if (frame == null) {
            return new Frame(title);
        }
        frame.setTitle(title);
        return frame;
    }

    private static Frame embeddedFrame(int parent) {
        try {
            Class c = Class.forName("sun.awt.X11.XEmbeddedFrame");
            Constructor k = c.getConstructor(new Class[] {Long.TYPE, Boolean.TYPE});
            long window = parent & 0xFFFFFFFFL;
            return (Frame) k.newInstance(new Object[] {new Long(window), Boolean.FALSE});
        } catch (Throwable t) {
            return null;
        }
    }

    /**
     * The X window of a shown component (the window handle the IDE's
     * environment takes, e.g. for its component palette); 0 when the
     * component has no window of the X11 toolkit.
     */
    public static int windowOf(Component component) {
        try {
            Class accessor = Class.forName("sun.awt.AWTAccessor");
            Object components = accessor.getMethod("getComponentAccessor", new Class[0]).invoke(null, new Object[0]);
            Method getPeer = Class.forName("sun.awt.AWTAccessor$ComponentAccessor")
                                 .getMethod("getPeer", new Class[] {Component.class});
            Object peer = getPeer.invoke(components, new Object[] {component});
            Method getWindow = Class.forName("sun.awt.X11.XBaseWindow").getMethod("getWindow", new Class[0]);
            return (int) ((Long) getWindow.invoke(peer, new Object[0])).longValue();
        } catch (Throwable t) {
            return 0;
        }
    }
}
