package com.corvane.tarnwick.debugger.backend.std;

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
        return (JWRemote) UnicastRemoteObject.exportObject(o, 0, null, new Loopback());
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
