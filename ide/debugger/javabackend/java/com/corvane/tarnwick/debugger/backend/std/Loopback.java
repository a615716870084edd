package com.corvane.tarnwick.debugger.backend.std;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.rmi.server.RMIServerSocketFactory;
import java.rmi.server.UnicastRemoteObject;

/** Server sockets of the registry and of every exported object: on 127.0.0.1 only. */
public class Loopback implements RMIServerSocketFactory {
    public ServerSocket createServerSocket(int port) throws IOException {
        return new ServerSocket(port, 50, InetAddress.getByName("127.0.0.1"));
    }

    public boolean equals(Object o) {
        return o instanceof Loopback;
    }

    public int hashCode() {
        return 7;
    }

    /** Stubs name the loopback address, so that calls never leave the machine. */
    public static void useLoopbackHost() {
        System.setProperty("java.rmi.server.hostname", "127.0.0.1");
    }

    public static JWRemote export(JWRemote o) throws IOException {
        return export(o, 0);
    }

    /** Exported on that port (0: any); objects of one port share its socket. */
    public static JWRemote export(JWRemote o, int port) throws IOException {
        return (JWRemote) UnicastRemoteObject.exportObject(o, port, null, new Loopback());
    }

    /** 32 random hex digits. */
    public static String newKey() {
        java.security.SecureRandom random = new java.security.SecureRandom();
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < 32; i++) s.append("0123456789abcdef".charAt(random.nextInt(16)));
        return s.toString();
    }

    /** The user's configuration directory: $XDG_CONFIG_HOME/tarnwick when absolute, else ~/.config/tarnwick. */
    public static File configDirectory() {
        String x = System.getenv("XDG_CONFIG_HOME");
        if (x != null && x.startsWith("/")) return new File(x, "tarnwick");
        return new File(new File(System.getProperty("user.home"), ".config"), "tarnwick");
    }

    /** Where the server of that port keeps its key (and where the IDE reads the copy). */
    public static File keyFile(File dir, int port) {
        return new File(dir, "remote-debug-" + port + ".key");
    }

    /** Writes the text to a file only this user may read (the directory too). */
    public static void writePrivate(File f, String text) throws IOException {
        File dir = f.getParentFile();
        if (dir != null && !dir.isDirectory() && !dir.mkdirs()) throw new IOException("cannot make " + dir);
        if (dir != null) only(dir, true);
        f.delete();
        if (!f.createNewFile()) throw new IOException("cannot make " + f);
        // Narrowed before the key goes in.
        only(f, false);
        java.io.FileOutputStream out = new java.io.FileOutputStream(f);
        try {
            out.write((text + "\n").getBytes("UTF-8"));
        } finally {
            out.close();
        }
    }

    static void only(File f, boolean dir) throws IOException {
        boolean ok = f.setReadable(false, false) && f.setReadable(true, true) && f.setWritable(false, false)
                && f.setWritable(true, true) && f.setExecutable(false, false);
        if (dir) ok = ok && f.setExecutable(true, true);
        if (!ok) throw new IOException("cannot restrict " + f);
    }

    /** The key in the file, or null when there is none. */
    public static String readKey(File f) {
        try {
            java.io.BufferedReader in = new java.io.BufferedReader(new java.io.FileReader(f));
            try {
                String l = in.readLine();
                return l == null || l.trim().length() == 0 ? null : l.trim();
            } finally {
                in.close();
            }
        } catch (IOException e) {
            return null;
        }
    }

    /** One request to the directory agent on 127.0.0.1:agentPort; its answer line, or null. */
    public static String agentAsk(int agentPort, String request) {
        try {
            java.net.Socket s = new java.net.Socket();
            s.connect(new java.net.InetSocketAddress(InetAddress.getByName("127.0.0.1"), agentPort), 5000);
            try {
                s.setSoTimeout(5000);
                s.getOutputStream().write((request + "\n").getBytes("UTF-8"));
                s.getOutputStream().flush();
                return new java.io.BufferedReader(new java.io.InputStreamReader(s.getInputStream(), "UTF-8")).readLine();
            } finally {
                s.close();
            }
        } catch (IOException e) {
            return null;
        }
    }

    public static boolean agentRegister(int agentPort, String name, int port) {
        return "ok".equals(agentAsk(agentPort, "register " + name + " " + port));
    }

    /** The port registered under the name, or -1. */
    public static int agentLookup(int agentPort, String name) {
        String a = agentAsk(agentPort, "lookup " + name);
        try {
            return a == null ? -1 : Integer.parseInt(a.trim());
        } catch (NumberFormatException e) {
            return -1;
        }
    }

    /** The key's proof for a challenge: SHA-256 of key and challenge, in hex. */
    public static String proof(String key, String challenge) {
        try {
            java.security.MessageDigest d = java.security.MessageDigest.getInstance("SHA-256");
            byte[] h = d.digest((key + "\n" + challenge).getBytes("UTF-8"));
            StringBuffer s = new StringBuffer();
            for (int i = 0; i < h.length; i++) s.append(Integer.toHexString((h[i] & 0xFF) | 0x100).substring(1));
            return s.toString();
        } catch (Exception e) {
            throw new RuntimeException(e.toString());
        }
    }

    /** Ends this VM when its parent closes our standard input (the IDE went away). */
    public static void exitWithParent() {
        Thread t = new Thread("parent watch") {
            public void run() {
                InputStream in = System.in;
                try {
                    while (in.read() >= 0) {
                    }
                } catch (IOException e) {
                }
                System.exit(0);
            }
        };
        t.setDaemon(true);
        t.start();
    }
}
