package com.corvane.tarnwick.debugger.backend.std;

import java.rmi.registry.LocateRegistry;

/** The registry of the back-end server: on 127.0.0.1 only, at the port given. */
public class JWRegistry {
    static Object keep;

    public static void main(String[] args) throws Exception {
        Loopback.useLoopbackHost();
        keep = LocateRegistry.createRegistry(Integer.parseInt(args[0]), null, new Loopback());
        // The IDE waits for this line: the port is ours now.
        System.out.println("ready");
        System.out.flush();
        Loopback.exitWithParent();
        while (true) Thread.sleep(100000);
    }
}
