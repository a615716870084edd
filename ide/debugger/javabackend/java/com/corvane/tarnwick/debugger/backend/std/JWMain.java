package com.corvane.tarnwick.debugger.backend.std;

import java.rmi.registry.LocateRegistry;
import java.rmi.registry.Registry;
import java.io.File;
import java.util.Hashtable;

/**
 * The back-end server: a VM of its own that debugs programs through JDI and
 * serves them to the IDE's session through the registry at the port given.
 * Arguments: JDK text, host, registry port.
 *
 * Started by the user on the machine the program is to run on:
 * "--remote PORT [--agent [AGENTPORT]]". It then holds its own registry and
 * its objects on 127.0.0.1:PORT (reached over an SSH tunnel), writes a fresh
 * random key to remote-debug-PORT.key in the user's configuration directory
 * (readable by this user only) and, with --agent, tells the directory agent
 * on 127.0.0.1:AGENTPORT where it is.
 */
public class JWMain implements JWRemote {
    final Hashtable processes = new Hashtable();
    int nextId = 1;
    final String jdk;
    // The key the IDE gave this server in its environment: every call must carry it.
    static String KEY = System.getenv("TW_JDI_KEY");
    // Started by the user for sessions of other machines: a session's end leaves it running.
    static boolean remote;

    JWMain(String jdk) {
        this.jdk = jdk;
    }

    public static void main(String[] args) throws Exception {
        Loopback.useLoopbackHost();
        if (args.length > 0 && args[0].equals("--remote")) {
            remoteMain(args);
            return;
        }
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

    static void remoteMain(String[] args) throws Exception {
        if (args.length < 2) {
            System.err.println("usage: JWMain --remote PORT [--agent [AGENTPORT]]");
            System.exit(2);
        }
        int port = Integer.parseInt(args[1]);
        int agentPort = 0;
        if (args.length > 2 && args[2].equals("--agent")) agentPort = args.length > 3 ? Integer.parseInt(args[3]) : 14000;
        remote = true;
        KEY = Loopback.newKey();
        File keyFile = Loopback.keyFile(Loopback.configDirectory(), port);
        Loopback.writePrivate(keyFile, KEY);
        JWMain server = new JWMain("");
        Registry r = LocateRegistry.createRegistry(port, null, new Loopback());
        // The server's objects share the registry's port: one tunnel reaches both.
        JWRemote stub = Loopback.export(server, port);
        r.rebind("JWMain", stub);
        if (agentPort > 0) keepRegistered(agentPort, port);
        System.out.println("ready " + port + " " + keyFile.getPath());
        System.out.flush();
        while (true) Thread.sleep(100000);
    }

    // The agent may start after this server (the IDE starts it) or start again: the entry is renewed.
    static void keepRegistered(final int agentPort, final int port) {
        Thread t = new Thread("agent registration") {
            public void run() {
                while (true) {
                    Loopback.agentRegister(agentPort, "JWMain", port);
                    try {
                        Thread.sleep(1000);
                    } catch (InterruptedException e) {
                        return;
                    }
                }
            }
        };
        t.setDaemon(true);
        t.start();
    }

    static int num(Object o) {
        return ((Integer) o).intValue();
    }

    public Object call(String key, String m, Object[] a) {
        // A caller without the key learns only that the server knows it.
        if (m.equals("hello")) return Loopback.proof(KEY == null ? "" : KEY, (String) a[0]);
        if (KEY == null || KEY.length() == 0 || !KEY.equals(key)) throw new SecurityException("refused");
        if (m.equals("ping")) return "ok";
        if (m.equals("getVersion")) return "java version \"" + System.getProperty("java.version") + "\"";
        if (m.equals("shutdown")) {
            if (remote) return null;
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
