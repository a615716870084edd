package com.corvane.tarnwick.addin.impl;

import java.awt.Canvas;
import java.awt.Color;
import java.awt.EventQueue;
import java.awt.Font;
import java.awt.Frame;
import java.awt.Graphics;
import java.awt.List;
import java.awt.Point;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;

import com.corvane.javaport.AwtWindowHook;

/**
 * A small visual designer of our own for the tests: a design surface in the
 * viewer window and a component list in the structure window, both made
 * through the window hook below the hosts the IDE hands over; every call is
 * written to a log the test reads.
 */
public class JavaMasterViewerImpl implements JavaMasterViewer {
    private static StringBuffer log = new StringBuffer();
    static JavaMasterViewerImpl last;

    ComMasterViewerCallbacks callbacks;
    Frame viewer;
    Frame structure;
    Surface surface;

    static synchronized void record(String s) {
        log.append(s).append('\n');
    }

    public static synchronized String takeLog() {
        String s = log.toString();
        log = new StringBuffer();
        return s;
    }

    static void onEventThread(Runnable r) {
        try {
            EventQueue.invokeAndWait(r);
        } catch (Exception e) {
            throw new RuntimeException(e.toString());
        }
    }

    public void init(String projectUrl, ComMasterViewerCallbacks cb) {
        callbacks = cb;
        last = this;
        final int viewerHost = cb.requestHWnd(4);
        final int structureHost = cb.requestHWnd(3);
        record("init " + projectUrl + " viewer " + (viewerHost != 0) + " structure " + (structureHost != 0)
                + " other " + cb.requestHWnd(5));
        onEventThread(new Runnable() {
            public void run() {
                AwtWindowHook.arm("*", -1, -1, viewerHost);
                viewer = AwtWindowHook.createFrame("java.awt.Frame", "Designer");
                surface = new Surface();
                viewer.add("Center", surface);
                viewer.setVisible(true);
                if (structureHost != 0) {
                    AwtWindowHook.arm("*", -1, -1, structureHost);
                    structure = AwtWindowHook.createFrame("java.awt.Frame", "Structure");
                    List list = new List();
                    list.add("this (Frame)");
                    list.add("  button1 (Button)");
                    list.add("  textField1 (TextField)");
                    structure.add("Center", list);
                    structure.setVisible(true);
                }
            }
        });
        cb.setStatusText1("Designing for " + projectUrl);
    }

    public void changeUrl(final String url) {
        record("changeUrl " + url);
        onEventThread(new Runnable() {
            public void run() {
                if (surface != null) {
                    surface.url = url;
                    surface.repaint();
                }
            }
        });
    }

    public void activate(boolean on) {
        record("activate " + on);
    }

    public void print() {
        record("print");
    }

    public void close() {
        record("close");
        onEventThread(new Runnable() {
            public void run() {
                if (viewer != null) {
                    viewer.dispose();
                }
                if (structure != null) {
                    structure.dispose();
                }
            }
        });
    }

    public void undo() {
        record("undo");
    }

    public void redo() {
        record("redo");
    }

    public void cut() {
        record("cut");
    }

    public void copy() {
        record("copy");
    }

    public void paste() {
        record("paste");
    }

    public void delete() {
        record("delete");
    }

    public void selectAll() {
        record("selectAll");
    }

    /** The designer window goes, as when its Java code fails. */
    public static void dropViewer() {
        onEventThread(new Runnable() {
            public void run() {
                last.viewer.dispose();
            }
        });
    }

    static Frame loose;

    /** A plain top-level frame with this title, outside every host. */
    public static void openLoose(final String title) {
        onEventThread(new Runnable() {
            public void run() {
                loose = new Frame(title);
                loose.add("Center", new java.awt.Label("A window found by its title"));
                loose.setBounds(600, 500, 200, 80);
                loose.setVisible(true);
            }
        });
    }

    public static void disposeLoose() {
        onEventThread(new Runnable() {
            public void run() {
                loose.dispose();
            }
        });
    }

    /** A Java thread of the designer calls back the IDE. */
    public static void callBackFromThread(final int kind, final int window, final String status) throws Exception {
        Thread t = new Thread(new Runnable() {
            public void run() {
                last.callbacks.attachChild(kind, 0, window);
                last.callbacks.setStatusText2(status);
            }
        });
        t.start();
    }

    /** The design surface: a form with a button and a text field on a dotted grid. */
    static class Surface extends Canvas {
        String url = "";
        int clicks = 0;

        Surface() {
            // A press is told on standard output, where the program's user (a test) reads it.
            addMouseListener(new MouseAdapter() {
                public void mousePressed(MouseEvent e) {
                    clicks++;
                    Point at = getLocationOnScreen();
                    System.out.println("designer: surface pressed at " + e.getX() + "," + e.getY() + " on screen "
                            + (at.x + e.getX()) + "," + (at.y + e.getY()) + " size " + getSize().width + "x"
                            + getSize().height);
                    System.out.flush();
                    repaint();
                }
            });
        }

        public void paint(Graphics g) {
            int w = getSize().width, h = getSize().height;
            g.setColor(new Color(0xF4F4F4));
            g.fillRect(0, 0, w, h);
            g.setColor(new Color(0xB0B0B0));
            for (int x = 8; x < w; x += 8) {
                for (int y = 8; y < h; y += 8) {
                    g.drawLine(x, y, x, y);
                }
            }
            g.setColor(Color.white);
            g.fillRect(24, 24, 240, 150);
            g.setColor(new Color(0x204080));
            g.fillRect(24, 24, 240, 20);
            g.setColor(Color.black);
            g.drawRect(24, 24, 240, 150);
            g.setColor(Color.white);
            g.setFont(new Font("Dialog", Font.BOLD, 12));
            g.drawString("Frame1", 30, 39);
            g.setColor(new Color(0xD8D8D8));
            g.fillRect(40, 60, 90, 26);
            g.setColor(Color.black);
            g.drawRect(40, 60, 90, 26);
            g.setFont(new Font("Dialog", Font.PLAIN, 12));
            g.drawString("button1", 62, 78);
            g.setColor(Color.white);
            g.fillRect(40, 100, 180, 22);
            g.setColor(Color.black);
            g.drawRect(40, 100, 180, 22);
            g.drawString("textField1", 46, 116);
            g.setColor(new Color(0x606060));
            g.drawString(url, 24, h - 10);
            if (clicks > 0) {
                g.setColor(new Color(0xA02020));
                g.drawString("pressed " + clicks + (clicks == 1 ? " time" : " times"), 24, h - 28);
            }
        }
    }
}
