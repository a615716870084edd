package com.corvane.tarnwick.vcs;

import com.corvane.tarnwick.addin.impl.ComAnt;
import com.corvane.tarnwick.addin.impl.ComIdeEnvironment;
import java.io.File;
import java.util.Hashtable;
import java.util.Vector;

/**
 * The callbacks of the version-control library, served by the IDE
 * environment. They run on the bridge's loop thread. Files are named by
 * native paths; the project is the one of the latest menu call or project
 * event, else the first open one. The library's properties are the project's
 * settings under "VCS." (never the project's own settings), or kept in
 * memory while there is no project.
 */
public class VcsCallbacks {
    private static final String PREFIX = "VCS.";
    private final ComIdeEnvironment ide;
    private String projectUrl = "";
    private final Vector unitPaths = new Vector();
    private final Hashtable urlOfPath = new Hashtable();
    private final Hashtable memory = new Hashtable();

    VcsCallbacks(ComIdeEnvironment ide) {
        this.ide = ide;
    }

    /** True when the project changed. */
    synchronized boolean setProject(String url) {
        if (url == null || url.length() == 0 || url.equals(projectUrl)) return false;
        projectUrl = url;
        return true;
    }

    private synchronized String project() {
        if (projectUrl.length() == 0) {
            String[] open = ide.getProjectList();
            if (open != null && open.length > 0) projectUrl = open[0];
        }
        return projectUrl;
    }

    /** The native path of a node's URL ("moxet:java//\p\A.java", "file:///\p\A.java"), or null. */
    static String pathOf(String url) {
        if (url == null) return null;
        String rest;
        if (url.startsWith("file:///"))
            rest = url.substring(8);
        else {
            int at = url.indexOf("//");
            if (at < 0) return null;
            rest = url.substring(at + 2);
        }
        rest = rest.replace('\\', '/');
        if (!rest.startsWith("/")) return null;
        return rest;
    }

    /** The node of a file: one of the project's units when it is one, else by its path. */
    private ComAnt nodeOf(String name) {
        String url = (String) urlOfPath.get(name);
        if (url != null) return ide.getAntByUrl(url);
        return ide.getAntByString(name);
    }

    private void collect(String url, int depth, Hashtable seen) {
        if (depth > 4 || seen.containsKey(url)) return;
        seen.put(url, url);
        ComAnt node = ide.getAntByUrl(url);
        if (node == null) return;
        String[] children = node.getChildren();
        node.decrementUsage();
        if (children == null) return;
        for (int i = 0; i < children.length; i++) {
            String path = pathOf(children[i]);
            if (path != null && new File(path).isFile()) {
                if (!urlOfPath.containsKey(path)) {
                    urlOfPath.put(path, children[i]);
                    unitPaths.addElement(path);
                }
            } else {
                collect(children[i], depth + 1, seen);
            }
        }
    }

    // ---- the callbacks the bridge looks up ---------------------------------------

    public void Trace(String text) {
        System.out.println("vcs: " + text);
        System.out.flush();
        ide.showStatus("Version control", text);
    }

    public void Message(String text) {
        Trace(text);
    }

    public boolean SaveProject() {
        ComAnt p = ide.getAntByUrl(project());
        if (p == null) return false;
        p.save(false);
        p.decrementUsage();
        return true;
    }

    public boolean SaveFile(String name) {
        ComAnt n = nodeOf(name);
        if (n == null) return false;
        n.save(false);
        n.decrementUsage();
        return true;
    }

    public boolean ReloadFile(String name) {
        ComAnt n = nodeOf(name);
        if (n == null) return false;
        n.reload();
        n.decrementUsage();
        return true;
    }

    public void DisplayTempFile(String name) {
        ide.createBrowser("file:///" + name.replace('/', '\\'));
    }

    public String GetProjectName() {
        String path = pathOf(project());
        return path == null ? "" : path;
    }

    public synchronized int GetUnitCount() {
        unitPaths.removeAllElements();
        urlOfPath.clear();
        String p = project();
        if (p.length() > 0) collect(p, 0, new Hashtable());
        return unitPaths.size();
    }

    public synchronized String GetUnitName(int index) {
        return index >= 0 && index < unitPaths.size() ? (String) unitPaths.elementAt(index) : "";
    }

    public boolean IsFileOpen(String name) {
        ComAnt n = nodeOf(name);
        if (n == null) return false;
        boolean open = n.isOpen();
        n.decrementUsage();
        return open;
    }

    public void RaiseException(String text) {
        System.err.println("version control: " + text);
        ide.showStatus("Version control", text);
    }

    public void SetProperty(String name, String value) {
        ComAnt p = ide.getAntByUrl(project());
        if (p == null) {
            memory.put(name, value);
            return;
        }
        p.setProperty(PREFIX + name, value);
        p.decrementUsage();
    }

    public String GetProperty(String name) {
        ComAnt p = ide.getAntByUrl(project());
        if (p == null) {
            String v = (String) memory.get(name);
            return v == null ? "" : v;
        }
        String v = p.getProperty(PREFIX + name);
        p.decrementUsage();
        return v == null ? "" : v;
    }
}
