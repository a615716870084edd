package com.corvane.tarnwick.addin.impl;

import java.awt.Frame;
import java.awt.Label;

import com.corvane.javaport.AwtWindowHook;

/** A small bean designer of our own for the tests: one window below the viewer host. */
public class JavaBeanMasterViewerImpl implements JavaMasterViewer {
    Frame viewer;

    public void init(String projectUrl, ComMasterViewerCallbacks cb) {
        final int viewerHost = cb.requestHWnd(4);
        JavaMasterViewerImpl.record("bean init " + projectUrl + " viewer " + (viewerHost != 0) + " structure "
                + cb.requestHWnd(3) + " structure frame " + cb.getStructureFrame());
        JavaMasterViewerImpl.onEventThread(new Runnable() {
            public void run() {
                AwtWindowHook.arm("*", -1, -1, viewerHost);
                viewer = AwtWindowHook.createFrame("java.awt.Frame", "Bean");
                viewer.add("Center", new Label("Bean designer", Label.CENTER));
                viewer.setVisible(true);
            }
        });
    }

    public void changeUrl(String url) {
        JavaMasterViewerImpl.record("bean changeUrl " + url);
    }

    public void activate(boolean on) {
        JavaMasterViewerImpl.record("bean activate " + on);
    }

    public void print() {
        JavaMasterViewerImpl.record("bean print");
    }

    public void close() {
        JavaMasterViewerImpl.record("bean close");
        JavaMasterViewerImpl.onEventThread(new Runnable() {
            public void run() {
                if (viewer != null) {
                    viewer.dispose();
                }
            }
        });
    }

    public void undo() {
    }

    public void redo() {
    }

    public void cut() {
        JavaMasterViewerImpl.record("bean cut");
    }

    public void copy() {
    }

    public void paste() {
    }

    public void delete() {
    }

    public void selectAll() {
    }
}
