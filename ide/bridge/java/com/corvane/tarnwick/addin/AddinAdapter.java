package com.corvane.tarnwick.addin;

import com.corvane.tarnwick.addin.impl.ComBrowser;
import com.corvane.tarnwick.addin.impl.ComIdeEnvironment;

/** An add-in that ignores everything and agrees to every close; extend it. */
public abstract class AddinAdapter implements Addin {
    public void start(ComIdeEnvironment ide) throws Exception {}
    public void shutdown() {}
    public void menuCallback(String menuName, ComBrowser browser, String projectUrl, String currentUrl) {}
    public void addToContextMenu(int tree, ComBrowser browser, String projectUrl, String currentUrl) {}
    public void menuItemSelected(String name, ComBrowser browser, String projectUrl, String contextUrl) {}
    public boolean ideEvent(int code, ComBrowser browser, String text, boolean flag) { return true; }
    public boolean browserEvent(int code, ComBrowser browser, String url) { return true; }
    public boolean projectEvent(int code, String url, int detail) { return true; }
    public boolean containerEvent(int code, String containerUrl, String childUrl) { return true; }
    public boolean nodeEvent(int code, String url) { return true; }
    public void closingProject(String projectUrl) {}
    public void closeProject(String projectUrl) {}
}
