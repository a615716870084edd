package com.corvane.tarnwick.debugger.javaport.implementation;

import com.corvane.tarnwick.debugger.backend.std.JWRemote;
import com.corvane.tarnwick.debugger.backend.std.Loopback;
import com.corvane.tarnwick.debugger.javaport.generated.Jni_ITVEruvi;

import java.rmi.registry.LocateRegistry;
import java.rmi.registry.Registry;
import java.util.Hashtable;

/**
 * A session in the IDE's VM: the client of the back-end server found in the
 * registry on 127.0.0.1. Calls of a server that has gone answer nothing, and
 * its processes are reported gone.
 */
public class TJniVEruvi implements Jni_ITVEruvi {
    static TJniVEruvi current;
    static final Hashtable processes = new Hashtable(); // Integer -> TJniDebugProcess
    JWRemote server;
    String key = "";
    volatile boolean dead;
    String host = "";

    public void init(String host, byte usesAgent) {
        this.host = host == null ? "" : host;
        current = this;
    }

    public void connectToDebugServer(String host, byte usesAgent) {
        this.host = host == null ? "" : host;
    }

    /**
     * Answers true when the connection failed. The JDK text is followed by a
     * line with the session's key; the server found must prove it knows the
     * key before the key is sent.
     */
    public boolean connect(String jdk, byte separateVm, int port) {
        Loopback.useLoopbackHost();
        int nl = jdk == null ? -1 : jdk.indexOf('\n');
        key = nl < 0 ? "" : jdk.substring(nl + 1);
        java.security.SecureRandom random = new java.security.SecureRandom();
        for (int i = 0; i < 300; i++) {
            try {
                Registry r = LocateRegistry.getRegistry("127.0.0.1", port);
                JWRemote found = (JWRemote) r.lookup("JWMain");
                String challenge = Long.toHexString(random.nextLong()) + Long.toHexString(random.nextLong());
                if (!Loopback.proof(key, challenge).equals(found.call(null, "hello", new Object[] {challenge})))
                    throw new SecurityException("not our server");
                server = found;
                server.call(key, "ping", new Object[0]);
                current = this;
                watch();
                return false;
            } catch (Exception e) {
                try {
                    Thread.sleep(100);
                } catch (InterruptedException ie) {
                    return true;
                }
            }
        }
        return true;
    }

    // Notices a server that has gone and reports its processes gone.
    void watch() {
        Thread t = new Thread("back-end watch") {
            public void run() {
                while (!dead) {
                    try {
                        Thread.sleep(300);
                        server.call(key, "ping", new Object[0]);
                    } catch (InterruptedException e) {
                        return;
                    } catch (Exception e) {
                        serverGone();
                    }
                }
            }
        };
        t.setDaemon(true);
        t.start();
    }

    void serverGone() {
        synchronized (this) {
            if (dead) return;
            dead = true;
        }
        Object[] ps;
        synchronized (processes) {
            ps = processes.values().toArray();
        }
        for (int i = 0; i < ps.length; i++) {
            TJniDebugProcess p = (TJniDebugProcess) ps[i];
            if (p.session == this) p.serverGone();
        }
    }

    Object call(String m, Object[] a) {
        if (dead || server == null) return null;
        try {
            return server.call(key, m, a);
        } catch (Exception e) {
            if (!m.equals("shutdown")) {
                Thread t = new Thread() {
                    public void run() {
                        serverGone();
                    }
                };
                t.start();
            }
            return null;
        }
    }

    public boolean newProcess(int processId) {
        return processes.get(new Integer(processId)) != null;
    }

    public void shutdown() {
        if (!dead) call("shutdown", new Object[0]);
        dead = true;
        if (current == this) current = null;
    }

    public String getVersion() {
        Object v = call("getVersion", new Object[0]);
        return v instanceof String ? (String) v : "";
    }

    public int getOrbAgentPort(byte reread) {
        return 14000;
    }

    public void makeCurrent() {
        current = this;
    }
}
