package testaddins;

import com.corvane.tarnwick.addin.AddinAdapter;
import com.corvane.tarnwick.addin.impl.ComIdeEnvironment;

/** An add-in whose start fails: the IDE reports it and goes on without it. */
public class ThrowingAddin extends AddinAdapter {
    public void start(ComIdeEnvironment ide) throws Exception {
        throw new IllegalStateException("broken on purpose");
    }

    public void menuItemSelected(String name, com.corvane.tarnwick.addin.impl.ComBrowser b, String p, String c) {
        LineCountAddin.record("a skipped add-in was called");
    }
}
