package com.corvane.tarnwick.debugger.backend.std;

import java.rmi.registry.LocateRegistry;
import java.rmi.registry.Registry;
import java.util.Hashtable;

/**
 * The back-end server: a VM of its own that debugs programs through JDI and
 * serves them to the IDE's session through the registry at the port given.
 * Arguments: JDK text, host, registry port.
 */
public class JWMain implements JWRemote {
    final Hashtable processes = new Hashtable();
    int nextId = 1;
    final String jdk;
    // The key the IDE gave this server in its environment: every call must carry it.
    static final String KEY = System.getenv("TW_JDI_KEY");

    JWMain(String jdk) {
        this.jdk = jdk;
    }

    public static void main(String[] args) throws Exception {
        Loopback.useLoopbackHost();
        JWMain server = new JWMain(args.length > 0 ? args[0] : "");
        JWRemote stub = Loopback.export(server);
        Registry r = LocateRegistry.getRegistry("127.0.0.1", Integer.parseInt(args[2]));
        // The registry may still be coming up.
        for (int i = 0;; i++) {
            try {
                r.rebind("JWMain", stub);
                break;
            } catch (Exception e) {
                if (i > 100) throw e;
                Thread.sleep(100);
            }
        }
        Loopback.exitWithParent();
    }

    static int num(Object o) {
        return ((Integer) o).intValue();
    }

    public Object call(String key, String m, Object[] a) {
        // A caller without the key learns only that the server knows it.
        if (m.equals("hello")) return Loopback.proof(KEY == null ? "" : KEY, (String) a[0]);
        if (KEY == null || KEY.length() == 0 || !KEY.equals(key)) throw new SecurityException("refused");
        if (m.equals("ping")) return "ok";
        if (m.equals("getVersion")) return "\"" + System.getProperty("java.version") + "\"";
        if (m.equals("shutdown")) {
            new Thread() {
                public void run() {
                    try {
                        Thread.sleep(200);
                    } catch (InterruptedException e) {
                    }
                    System.exit(0);
                }
            }.start();
            return null;
        }
        if (m.equals("newProcess")) {
            JWProcess p;
            synchronized (this) {
                p = new JWProcess(nextId++);
                processes.put(new Integer(p.id), p);
            }
            p.key = key;
            p.init(num(a[0]), (JWRemote) a[1], (String) a[2], (String) a[3], (String[]) a[4], (String) a[5]);
            return new Integer(p.id);
        }
        JWProcess p = (JWProcess) processes.get(a[0]);
        if (p == null) return null;
        return p.call(m, a);
    }
}
