package com.corvane.tarnwick.addin.impl;

import com.corvane.tarnwick.addin.Addin;
import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;
import java.util.StringTokenizer;
import java.util.Vector;

/**
 * The IDE's add-in manager on the Java side. It finds the add-ins named in the
 * system property "tarnwick.addins" (class names separated by ","), loaded from
 * the class path and from the entries of "tarnwick.addins.path" (folders and
 * archives separated by the path separator), starts each one on a thread of
 * its own and waits for it at most "tarnwick.addins.timeout" milliseconds
 * (default 20000). An add-in that is missing, throws or does not finish
 * starting in time is reported by name through the IDE's status line and left
 * out; the others carry on. Every later call goes to the started add-ins in
 * the order they were named; a failure of one is reported and the rest still
 * hear of it.
 */
public class AddinManagerIdeInterface implements IAddinManager {
    private ComIdeEnvironment ide;
    private final Vector addins = new Vector();
    private final Vector names = new Vector();

    public AddinManagerIdeInterface() {}

    public void init(ComIdeEnvironment env, int window) {
        ide = env;
    }

    public int getJavaPalette() {
        return 0;
    }

    public void start() {
        String list = System.getProperty("tarnwick.addins");
        if (list == null || list.trim().length() == 0) return;
        ClassLoader loader = loaderFor(System.getProperty("tarnwick.addins.path"));
        long timeout = 20000;
        try {
            String t = System.getProperty("tarnwick.addins.timeout");
            if (t != null) timeout = Long.parseLong(t.trim());
        } catch (NumberFormatException e) {
            // the default stands
        }
        StringTokenizer names = new StringTokenizer(list, ",");
        while (names.hasMoreTokens()) {
            String name = names.nextToken().trim();
            if (name.length() > 0) startOne(name, loader, timeout);
        }
    }

    private ClassLoader loaderFor(String path) {
        ClassLoader parent = getClass().getClassLoader();
        if (path == null || path.trim().length() == 0) return parent;
        Vector urls = new Vector();
        StringTokenizer entries = new StringTokenizer(path, File.pathSeparator);
        while (entries.hasMoreTokens()) {
            String entry = entries.nextToken().trim();
            if (entry.length() == 0) continue;
            try {
                File f = new File(entry);
                String p = f.getAbsolutePath().replace(File.separatorChar, '/');
                if (f.isDirectory() && !p.endsWith("/")) p = p + "/";
                urls.addElement(new URL("file", "", p));
            } catch (Exception e) {
                report("The add-in path entry " + entry + " is not usable: " + e);
            }
        }
        URL[] array = new URL[urls.size()];
        urls.copyInto(array);
        return new URLClassLoader(array, parent);
    }

    /** One add-in's start, on its own thread so that a hanging start cannot hold the IDE. */
    private void startOne(final String name, ClassLoader loader, long timeout) {
        final Addin addin;
        try {
            Object o = Class.forName(name, true, loader).newInstance();
            if (!(o instanceof Addin)) {
                report("Add-in " + name + " is not an add-in (it does not implement " + Addin.class.getName() + ")");
                return;
            }
            addin = (Addin) o;
        } catch (ClassNotFoundException e) {
            report("Add-in " + name + " was not found");
            return;
        } catch (Throwable e) {
            report("Add-in " + name + " could not be created: " + e);
            return;
        }
        final Throwable[] failure = new Throwable[1];
        final boolean[] done = new boolean[1];
        Thread t = new Thread("add-in " + name) {
            public void run() {
                try {
                    addin.start(ide);
                } catch (Throwable e) {
                    failure[0] = e;
                }
                synchronized (done) {
                    done[0] = true;
                    done.notifyAll();
                }
            }
        };
        t.setDaemon(true);
        t.start();
        long end = System.currentTimeMillis() + timeout;
        synchronized (done) {
            while (!done[0]) {
                long left = end - System.currentTimeMillis();
                if (left <= 0) break;
                try {
                    done.wait(left);
                } catch (InterruptedException e) {
                    break;
                }
            }
            if (!done[0]) {
                report("Add-in " + name + " did not finish starting within " + timeout + " ms and is left out");
                return;
            }
        }
        if (failure[0] != null) {
            report("Add-in " + name + " failed to start: " + failure[0]);
            return;
        }
        addins.addElement(addin);
        this.names.addElement(name);
    }

    private void report(String text) {
        System.err.println(text);
        try {
            if (ide != null) ide.showStatus("Add-ins", text);
        } catch (Throwable e) {
            // the IDE may be closing; the text went to the error stream
        }
    }

    private void failed(int i, String what, Throwable e) {
        report("Add-in " + names.elementAt(i) + " failed in " + what + ": " + e);
    }

    private Addin at(int i) {
        return (Addin) addins.elementAt(i);
    }

    public boolean shuttingDown() {
        return true;
    }

    public void shutdown() {
        for (int i = 0; i < addins.size(); i++) {
            try {
                at(i).shutdown();
            } catch (Throwable e) {
                failed(i, "shutdown", e);
            }
        }
        addins.removeAllElements();
        names.removeAllElements();
    }

    public void setPaletteTool(String name) {}

    public void closeProject(String projectUrl, boolean flag) {
        for (int i = 0; i < addins.size(); i++) {
            try {
                at(i).closeProject(projectUrl);
            } catch (Throwable e) {
                failed(i, "closeProject", e);
            }
        }
    }

    public void closingProject(String projectUrl, boolean flag) {
        for (int i = 0; i < addins.size(); i++) {
            try {
                at(i).closingProject(projectUrl);
            } catch (Throwable e) {
                failed(i, "closingProject", e);
            }
        }
    }

    public void mainMenuCallback(String name, ComBrowser browser, String projectUrl, String currentUrl) {
        for (int i = 0; i < addins.size(); i++) {
            try {
                at(i).menuCallback(name, browser, projectUrl, currentUrl);
            } catch (Throwable e) {
                failed(i, "menuCallback", e);
            }
        }
    }

    public void addToContextMenu(int tree, ComBrowser browser, String projectUrl, String currentUrl) {
        for (int i = 0; i < addins.size(); i++) {
            try {
                at(i).addToContextMenu(tree, browser, projectUrl, currentUrl);
            } catch (Throwable e) {
                failed(i, "addToContextMenu", e);
            }
        }
    }

    public void addinMenuItemSelected(String name, ComBrowser browser, String projectUrl, String contextUrl) {
        for (int i = 0; i < addins.size(); i++) {
            try {
                at(i).menuItemSelected(name, browser, projectUrl, contextUrl);
            } catch (Throwable e) {
                failed(i, "menuItemSelected", e);
            }
        }
    }

    // Question events: every add-in is asked; one refusal refuses.
    public boolean fireNodeEvent(int code, String url) {
        boolean answer = true;
        for (int i = 0; i < addins.size(); i++) {
            try {
                if (!at(i).nodeEvent(code, url)) answer = false;
            } catch (Throwable e) {
                failed(i, "nodeEvent " + code, e);
            }
        }
        return answer;
    }

    public boolean fireBrowserEvent(int code, ComBrowser browser, String url) {
        boolean answer = true;
        for (int i = 0; i < addins.size(); i++) {
            try {
                if (!at(i).browserEvent(code, browser, url)) answer = false;
            } catch (Throwable e) {
                failed(i, "browserEvent " + code, e);
            }
        }
        return answer;
    }

    public boolean fireProjectEvent(int code, String url, int detail) {
        boolean answer = true;
        for (int i = 0; i < addins.size(); i++) {
            try {
                if (!at(i).projectEvent(code, url, detail)) answer = false;
            } catch (Throwable e) {
                failed(i, "projectEvent " + code, e);
            }
        }
        return answer;
    }

    public boolean fireContainerEvent(int code, String containerUrl, String childUrl) {
        boolean answer = true;
        for (int i = 0; i < addins.size(); i++) {
            try {
                if (!at(i).containerEvent(code, containerUrl, childUrl)) answer = false;
            } catch (Throwable e) {
                failed(i, "containerEvent " + code, e);
            }
        }
        return answer;
    }

    public boolean fireIdeEvent(int code, ComBrowser browser, String text, boolean flag) {
        boolean answer = true;
        for (int i = 0; i < addins.size(); i++) {
            try {
                if (!at(i).ideEvent(code, browser, text, flag)) answer = false;
            } catch (Throwable e) {
                failed(i, "ideEvent " + code, e);
            }
        }
        return answer;
    }
}
