package doubles;

import com.corvane.tarnwick.jipctwmake.portal.ComIdeEnv;
import com.corvane.tarnwick.jipctwmake.portal.ComLog;
import com.corvane.tarnwick.jipctwmake.portal.ComStorage;
import com.corvane.tarnwick.jipctwmake.portal.IdeBuildSystem;

/** A build service that records its calls and calls back the IDE objects it is given. */
public class BuildSystemDouble implements IdeBuildSystem {
    private ComIdeEnv env;
    private StringBuffer log = new StringBuffer();

    public void Init(ComIdeEnv env) {
        this.env = env;
        log.append("Init;");
        if (!(env instanceof com.corvane.javaport.ComDispatchProxy)) {
            log.append("got " + env.getClass().getName() + ";");  // a Java object comes back as itself
        }
    }

    public void doStart() { log.append("doStart;"); }
    public void doEnd() { log.append("doEnd;"); }
    public void setClassPath(String[] paths) { log.append("setClassPath" + list(paths) + ";"); }
    public void setSourcePath(String[] paths) { log.append("setSourcePath" + list(paths) + ";"); }
    public void setExclusions(String[] paths) { log.append("setExclusions" + list(paths) + ";"); }
    public void clearClassPath() { }
    public void clearSourcePath() { }
    public void clearExclusions() { }
    public void clearSourceTable() { }

    public void clearAll() {
        throw new IllegalStateException("the graph is broken\nat line two");
    }

    public void setParameter(String name, String value) { log.append("setParameter(" + name + "," + value + ");"); }

    public void make(String[] sources, String[] packages, String[] projectSources, String[] projectPackages,
                     String outDir, ComLog out, boolean rebuild) {
        for (int i = 0; i < sources.length; i++) {
            if (!env.authorizeCompile(sources[i], "changed")) {
                log.append("cancelled;");
                return;
            }
            ComStorage storage = env.sourceOf(sources[i]);
            byte[] data = new byte[storage.getAvailable()];
            int n = storage.read(data.length, data);
            out.printError(storage.getPath(), i + 1, 7, 100, "read " + n + ": " + new String(data, 0, n), "ctx");
            ((com.corvane.javaport.ComDispatchProxy) storage).done();
            try {
                storage.getName();
                log.append("stale accepted;");
            } catch (RuntimeException e) {
                log.append("stale refused: " + e.getMessage() + ";");
            }
        }
        out.println("made " + sources.length + " rebuild=" + rebuild + " out=" + outDir);
        log.append("make;");
    }

    public void compile(String[] sources, String[] packages, String[] projectSources, String outDir, ComLog out) { }
    public void markDirty(String[] names) { }
    public void closeGraph(String[] names) { }

    public String compileExpression(String a, String b, String c, String d, int e,
                                    com.corvane.tarnwick.jipctwmake.portal.ComStorage storage) {
        return log.toString();
    }

    private static String list(String[] l) {
        return gendoubles.Log.r(l);
    }
}
