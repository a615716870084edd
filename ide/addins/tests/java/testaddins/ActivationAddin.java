package testaddins;

import com.corvane.tarnwick.addin.AddinAdapter;
import com.corvane.tarnwick.addin.impl.ComBrowser;

/**
 * A test add-in that tells on standard output every browser window's
 * activation it hears, with the window's project.
 */
public class ActivationAddin extends AddinAdapter {
    public boolean browserEvent(int code, ComBrowser browser, String url) {
        if (code == 400) {
            System.out.println("testaddins: browser activated " + browser.getId() + " " + browser.getProject());
            System.out.flush();
        }
        return true;
    }
}
