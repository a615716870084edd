package testaddins;

import com.corvane.tarnwick.addin.AddinAdapter;
import com.corvane.tarnwick.addin.impl.ComAnt;
import com.corvane.tarnwick.addin.impl.ComBrowser;
import com.corvane.tarnwick.addin.impl.ComIdeEnvironment;
import com.corvane.tarnwick.jipctwmake.portal.ComStorage;
import java.util.Vector;

/**
 * A small add-in in the language of Java 1.2: a menu of its own with two
 * items; "Count Lines" counts the lines of the content viewer's node through
 * the node facade, shows the count in the status line, selects the URL of
 * the system property "testaddins.select" through the browser facade, adds
 * the URL of "testaddins.add" to the project and saves the node. It records
 * what it does and the events it hears.
 */
public class LineCountAddin extends AddinAdapter {
    private static final Vector log = new Vector();
    private ComIdeEnvironment ide;

    static synchronized void record(String line) {
        log.addElement(line);
        System.out.println("testaddins: " + line);
        System.out.flush();
    }

    /** The lines recorded since the last call, one a line. */
    public static synchronized String takeLog() {
        StringBuffer all = new StringBuffer();
        for (int i = 0; i < log.size(); i++) {
            all.append((String) log.elementAt(i));
            all.append('\n');
        }
        log.removeAllElements();
        return all.toString();
    }

    public void start(ComIdeEnvironment ide) throws Exception {
        this.ide = ide;
        if (!ide.insertMainMenuItem(7, "&Add-ins", "AddinsMenu")) throw new Exception("no menu");
        // Ctrl+Shift+L: the key plus 0x4000 for ctrl and 0x2000 for shift.
        if (!ide.insertMenuItem("AddinsMenu", 0, "&Count Lines", "CountLinesItem", 'L' + 0x4000 + 0x2000))
            throw new Exception("no item");
        ide.insertMenuItem("AddinsMenu", 1, "&Copy Path...", "CopyPathItem", 0);
        ide.insertMenuItem("AddinsMenu", 2, "&Stamp", "StampItem", 0);
        // Context-menu items are made only while a tree asks for them.
        if (ide.insertContextMenuItem(0, "Early", "EarlyItem", true, false)) throw new Exception("context item too early");
        record("started " + ide.getBuildNumber());
    }

    public void addToContextMenu(int tree, ComBrowser browser, String projectUrl, String currentUrl) {
        boolean made = ide.insertContextMenuItem(0, "&Count Lines Here", "CtxCountItem", true, false);
        boolean off = ide.insertContextMenuItem(1, "Not &Now", "CtxOffItem", false, true);
        boolean twice = ide.insertContextMenuItem(2, "Again", "ctxcountitem", true, false);
        record("context menu " + tree + " " + currentUrl + " " + made + " " + off + " " + twice);
    }

    /** The content viewer's cursor to the offset of "testaddins.offset", a text inserted there. */
    private void stamp(ComBrowser browser) {
        int offset = Integer.parseInt(System.getProperty("testaddins.offset", "0"));
        boolean placed = browser.positionAtOffset(offset);
        boolean inserted = browser.insertText("/* stamped */");
        record("stamp " + placed + " " + inserted + " " + browser.positionAtMethod("main"));
    }

    public void menuItemSelected(String name, ComBrowser browser, String projectUrl, String contextUrl) {
        if ("CtxCountItem".equals(name)) {
            record("context item " + contextUrl);
            return;
        }
        if ("StampItem".equals(name) && browser != null) {
            stamp(browser);
            return;
        }
        if (!"CountLinesItem".equals(name)) return;
        ComAnt ant = ide.getAntByUrl(contextUrl);
        if (ant == null) {
            record("no node");
            return;
        }
        ComStorage storage = ant.getStorage();
        int size = storage.getAvailable();
        byte[] text = new byte[size];
        int got = storage.read(size, text);
        int lines = 0;
        for (int i = 0; i < got; i++) {
            if (text[i] == '\n') lines++;
        }
        ide.showStatus("Lines:", lines + " in " + ant.getUrl());
        record("lines " + lines);
        String select = System.getProperty("testaddins.select");
        if (browser != null && select != null && select.length() > 0) {
            browser.selectUrl(select);
            record("selected " + browser.getBrowserCurrent());
        }
        String add = System.getProperty("testaddins.add");
        if (add != null && add.length() > 0 && projectUrl.length() > 0) {
            ComAnt project = ide.getAntByUrl(projectUrl);
            record("add " + project.addChild(add));
        }
        ant.save(false);
        ant.decrementUsage();
        if (projectUrl.length() > 0) ide.getAntByUrl(projectUrl).make();
    }

    public boolean browserEvent(int code, ComBrowser browser, String url) {
        if (code == 402) record("browser close query " + browser.getProject());
        if (code == 403) record("browser closing " + browser.getId());
        if (code == 404) record("page switched " + browser.getId());
        if (code == 405) record("navigation selected " + url);
        if (code == 406) record("structure selected " + url);
        return true;
    }

    public void closingProject(String projectUrl) {
        record("closing project " + projectUrl);
    }

    public void closeProject(String projectUrl) {
        record("close project " + projectUrl);
    }

    public boolean projectEvent(int code, String url, int detail) {
        if (code == 301) record("project opened " + url);
        return true;
    }

    public boolean containerEvent(int code, String containerUrl, String childUrl) {
        if (code == 200) record("node added " + childUrl);
        return true;
    }

    public boolean nodeEvent(int code, String url) {
        if (code == 503) record("file saved " + url);
        return true;
    }

    public boolean ideEvent(int code, ComBrowser browser, String text, boolean flag) {
        if (code == 104) record("browser opened " + browser.getId());
        if (code == 105) record("make started " + text);
        if (code == 106) record("make done " + text + " " + flag);
        if (code >= 107 && code <= 109) record("run starting " + code + " " + text);
        return true;
    }
}
