package com.corvane.tarnwick.vcs;

import PVCS.VCSClient;
import com.corvane.tarnwick.addin.AddinAdapter;
import com.corvane.tarnwick.addin.impl.ComBrowser;
import com.corvane.tarnwick.addin.impl.ComIdeEnvironment;
import java.io.File;
import java.net.URL;

/**
 * The version-control add-in: it drives the outside version-control library
 * (the environment variable TW_VCS_ADDIN names it) through the natives of
 * PVCS.VCSClient (the library vcsbridge: the system property
 * "tarnwick.vcsbridge", else bin/ beside this jar's lib/ folder, else the
 * library path). The library's menu becomes a main menu of the IDE with one
 * item per verb; opening that menu reads the verbs' states (bit 0 enabled,
 * bit 1 checked), picking an item runs its verb. The library's calls back
 * are served by the IDE environment (VcsCallbacks). When the library cannot
 * be had the start fails, so the manager reports the add-in and goes on.
 */
public class VcsAddin extends AddinAdapter {
    static final String MENU = "VcsMenu";
    static final String VERB = "VcsVerb";
    private static final long INIT_WAIT = 20000;

    private final VCSClient client = new VCSClient();
    private VcsCallbacks callbacks;
    private ComIdeEnvironment ide;
    private int verbs;

    public void start(ComIdeEnvironment ide) throws Exception {
        this.ide = ide;
        loadBridge();
        callbacks = new VcsCallbacks(ide);
        if (!startLoop()) {
            String library = System.getenv("TW_VCS_ADDIN");
            throw new Exception("the version-control library " + (library == null ? "(TW_VCS_ADDIN is not set)" : library)
                                + " could not be loaded");
        }
        String menu = client.GetMenuName();
        if (menu.length() == 0) menu = "&Version Control";
        if (!ide.insertMainMenuItem(7, menu, MENU)) throw new Exception("the menu " + menu + " could not be added");
        verbs = client.GetVerbCount();
        for (int i = 0; i < verbs; i++) {
            String caption = client.GetVerb(i);
            if (caption.length() == 0) continue;
            ide.insertMenuItem(MENU, i, caption, VERB + i, 0);
        }
        updateStates();
        ide.showStatus("Version control", client.GetIDString());
    }

    /** Loads the bridge's natives into this class's loader. */
    private static void loadBridge() {
        String path = System.getProperty("tarnwick.vcsbridge");
        if (path == null || path.length() == 0) {
            File beside = besideJar();
            if (beside != null && beside.isFile()) path = beside.getPath();
        }
        if (path != null && path.length() > 0)
            System.load(path);
        else
            System.loadLibrary("vcsbridge");
    }

    private static File besideJar() {
        try {
            URL jar = VcsAddin.class.getProtectionDomain().getCodeSource().getLocation();
            File lib = new File(jar.getPath()).getParentFile();
            return new File(new File(lib.getParentFile(), "bin"), System.mapLibraryName("vcsbridge"));
        } catch (Exception e) {
            return null;
        }
    }

    /** InitLibrary and the message loop on a thread of their own: requests are carried onto it. */
    private boolean startLoop() {
        final boolean[] state = new boolean[2];  // done, initialised
        Thread loop = new Thread("version-control loop") {
            public void run() {
                boolean ok = false;
                try {
                    ok = client.InitLibrary(VcsAddin.this, callbacks);
                } catch (Throwable e) {
                    System.err.println("version control: " + e);
                }
                synchronized (state) {
                    state[0] = true;
                    state[1] = ok;
                    state.notifyAll();
                }
                if (ok) client.MessageLoop();
            }
        };
        loop.setDaemon(true);
        loop.start();
        long end = System.currentTimeMillis() + INIT_WAIT;
        synchronized (state) {
            while (!state[0]) {
                long left = end - System.currentTimeMillis();
                if (left <= 0) return false;
                try {
                    state.wait(left);
                } catch (InterruptedException e) {
                    return false;
                }
            }
            return state[1];
        }
    }

    private void updateStates() {
        for (int i = 0; i < verbs; i++) {
            int state = client.GetVerbState(i);
            ide.changeMenuState(MENU, VERB + i, (state & 1) != 0, (state & 2) != 0);
        }
    }

    public void menuCallback(String menuName, ComBrowser browser, String projectUrl, String currentUrl) {
        if (!MENU.equalsIgnoreCase(menuName)) return;
        callbacks.setProject(projectUrl);
        updateStates();
    }

    public void menuItemSelected(String name, ComBrowser browser, String projectUrl, String contextUrl) {
        if (name == null || !name.startsWith(VERB)) return;
        int verb;
        try {
            verb = Integer.parseInt(name.substring(VERB.length()));
        } catch (NumberFormatException e) {
            return;
        }
        callbacks.setProject(projectUrl);
        if (!client.ExecuteVerb(verb)) ide.showStatus("Version control", "The command could not be started");
    }

    public boolean projectEvent(int code, String url, int detail) {
        if (code == 301 && callbacks.setProject(url)) client.ProjectChange();
        return true;
    }

    public void closingProject(String projectUrl) {
        client.SaveDesktop();
    }

    public void shutdown() {
        client.UnInitLibrary();
    }
}
