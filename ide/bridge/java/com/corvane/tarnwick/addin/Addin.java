package com.corvane.tarnwick.addin;

import com.corvane.tarnwick.addin.impl.ComBrowser;
import com.corvane.tarnwick.addin.impl.ComIdeEnvironment;

/**
 * An add-in: a class with a public constructor without arguments, named in the
 * system property "tarnwick.addins". The manager starts it, passes it every
 * menu call and event of the IDE, and shuts it down when the IDE closes.
 * Answers of the question events (IDE and browser close queries, a modified
 * node's close query) decide whether the close goes on; other answers are
 * not used.
 */
public interface Addin {
    void start(ComIdeEnvironment ide) throws Exception;
    void shutdown();
    void menuCallback(String menuName, ComBrowser browser, String projectUrl, String currentUrl);
    void addToContextMenu(int tree, ComBrowser browser, String projectUrl, String currentUrl);
    void menuItemSelected(String name, ComBrowser browser, String projectUrl, String contextUrl);
    boolean ideEvent(int code, ComBrowser browser, String text, boolean flag);
    boolean browserEvent(int code, ComBrowser browser, String url);
    boolean projectEvent(int code, String url, int detail);
    boolean containerEvent(int code, String containerUrl, String childUrl);
    boolean nodeEvent(int code, String url);
    void closingProject(String projectUrl);
    void closeProject(String projectUrl);
}
