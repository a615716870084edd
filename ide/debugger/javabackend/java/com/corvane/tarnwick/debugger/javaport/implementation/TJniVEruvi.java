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
    // A server on another machine (started there by its user), reached over a tunnel.
    boolean remote, usesAgent;
    String keyDirectory = "";
    int callbackPort;
    String problem = "";

    /**
     * The host text is empty for a session of this machine. For a remote
     * one it is "HOST:PORT" (the server's registry) followed by a line with
     * the directory of the key files; with the agent the port comes from the
     * directory agent instead.
     */
    public void init(String host, byte usesAgent) {
        setRemote(host, usesAgent);
        current = this;
    }

    public void connectToDebugServer(String host, byte usesAgent) {
        String before = this.host;
        boolean agentBefore = this.usesAgent;
        setRemote(host, usesAgent);
        // Another server: the next call finds it afresh.
        if (remote && (!before.equals(this.host) || agentBefore != this.usesAgent)) {
            dead = true;
            server = null;
        }
    }

    void setRemote(String text, byte agent) {
        text = text == null ? "" : text;
        int nl = text.indexOf('\n');
        host = nl < 0 ? text : text.substring(0, nl);
        keyDirectory = nl < 0 ? "" : text.substring(nl + 1);
        usesAgent = agent != 0;
        remote = host.length() > 0 || usesAgent;
    }

    /** Finds the remote server and checks that it holds the key copied from it; false with the problem. */
    boolean connectRemote() {
        if (server != null && !dead) return true;
        Loopback.useLoopbackHost();
        String where = host;
        int port = -1;
        if (usesAgent) {
            // The agent may have just started, and the server renews its entry now and then.
            for (int i = 0; i < 50 && port <= 0; i++) {
                port = Loopback.agentLookup(getOrbAgentPort((byte) 0), "JWMain");
                if (port <= 0) {
                    try {
                        Thread.sleep(100);
                    } catch (InterruptedException e) {
                        break;
                    }
                }
            }
            where = "127.0.0.1:" + port;
            if (port <= 0) {
                problem = "";
                return false;
            }
        }
        int colon = where.lastIndexOf(':');
        String h = colon < 0 ? where : where.substring(0, colon);
        try {
            if (port < 0) port = Integer.parseInt(where.substring(colon + 1).trim());
        } catch (RuntimeException e) {
            problem = "?The remote debug host \"" + host + "\" names no port (HOST:PORT).";
            return false;
        }
        java.io.File keyFile = Loopback.keyFile(new java.io.File(keyDirectory), port);
        String k = Loopback.readKey(keyFile);
        if (k == null) {
            problem = "?No session key for the remote debug server at " + where + ": copy " + keyFile.getName()
                    + " from the remote machine to " + keyFile.getParent() + ".";
            return false;
        }
        JWRemote found;
        String challenge = Long.toHexString(new java.security.SecureRandom().nextLong());
        Object proof;
        try {
            Registry r = LocateRegistry.getRegistry(h.length() == 0 ? "127.0.0.1" : h, port);
            found = (JWRemote) r.lookup("JWMain");
            proof = found.call(null, "hello", new Object[] {challenge});
        } catch (Exception e) {
            problem = "";
            return false;
        }
        if (!Loopback.proof(k, challenge).equals(proof)) {
            problem = "?The remote debug server at " + where + " does not hold the session key in " + keyFile.getPath()
                    + ": copy its key again.";
            return false;
        }
        key = k;
        server = found;
        dead = false;
        callbackPort = port + 1;
        watch();
        return true;
    }

    /**
     * Answers true when the connection failed. The JDK text is followed by a
     * line with the session's key; the server found must prove it knows the
     * key before the key is sent.
     */
    public boolean connect(String jdk, byte separateVm, int port) {
        if (remote) {
            boolean failed = !connectRemote();
            if (!failed) current = this;
            return failed;
        }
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
        if (remote && (dead || server == null)) connectRemote();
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
        // A remote server is its user's: it stays for the next session.
        if (!dead && !remote) call("shutdown", new Object[0]);
        dead = true;
        if (current == this) current = null;
    }

    /**
     * The server's JDK, as "java version "N"". Empty when no server answers;
     * a text that begins with "?" says why the server found was refused.
     */
    public String getVersion() {
        if (remote && !connectRemote()) return problem;
        Object v = call("getVersion", new Object[0]);
        return v instanceof String ? (String) v : "";
    }

    /** The directory agent's port: TW_ORB_AGENT_PORT of the IDE's environment, else the usual 14000. */
    public int getOrbAgentPort(byte reread) {
        String p = System.getenv("TW_ORB_AGENT_PORT");
        try {
            int n = p == null ? 0 : Integer.parseInt(p.trim());
            if (n > 0 && n < 65536) return n;
        } catch (NumberFormatException e) {
        }
        return 14000;
    }

    public void makeCurrent() {
        current = this;
    }
}
