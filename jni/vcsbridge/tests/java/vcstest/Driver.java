package vcstest;

import PVCS.VCSClient;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

// Drives the bridge as the IDE's version-control client does: InitLibrary and
// the message loop on a thread of their own, requests from other threads.
public class Driver {
    static final StringBuffer log = new StringBuffer();

    static void note(String text) { log.append(text).append('\n'); }

    // Starts the loop thread; answers InitLibrary's result.
    static boolean startLoop(VCSClient client, Object callbacks) throws Exception {
        boolean[] result = new boolean[1];
        CountDownLatch initialised = new CountDownLatch(1);
        Thread loop = new Thread(() -> {
            result[0] = client.InitLibrary(new Object(), callbacks);
            initialised.countDown();
            if (result[0]) client.MessageLoop();
        }, "loop");
        loop.setDaemon(true);
        loop.start();
        initialised.await();
        return result[0];
    }

    static void await(Callbacks callbacks) throws Exception {
        if (!callbacks.done.tryAcquire(60, TimeUnit.SECONDS)) note("verb did not finish");
    }

    public static String run(String library) throws Exception {
        System.load(library);
        VCSClient client = new VCSClient();
        Callbacks callbacks = new Callbacks(log);
        note("InitLibrary " + startLoop(client, callbacks));
        note("GetMenuName " + client.GetMenuName());
        int count = client.GetVerbCount();
        note("GetVerbCount " + count);
        for (int i = 0; i < count; i++) note("GetVerb " + i + " '" + client.GetVerb(i) + "' state " + client.GetVerbState(i));
        boolean posted = client.ExecuteVerb(0);
        await(callbacks);
        note("ExecuteVerb 0 " + posted);
        note("GetIDString " + client.GetIDString());
        posted = client.ExecuteVerb(1);
        await(callbacks);
        note("ExecuteVerb 1 " + posted);
        note("ProjectChange " + client.ProjectChange());
        note("LoadDesktop " + client.LoadDesktop());
        note("SaveDesktop " + client.SaveDesktop());
        int[] other = new int[1];
        Thread second = new Thread(() -> other[0] = client.GetVerbCount(), "second");
        second.start();
        second.join();
        note("GetVerbCount from a second thread " + other[0]);
        note("second InitLibrary " + client.InitLibrary(new Object(), new NoGetProperty()));
        note("GetIDString " + client.GetIDString());
        note("UnInitLibrary " + client.UnInitLibrary());
        return log.toString();
    }

    // InitLibrary with a callback class that lacks GetProperty, then with a whole one.
    public static String runMissingCallback(String library) throws Exception {
        System.load(library);
        VCSClient client = new VCSClient();
        try {
            note("InitLibrary " + client.InitLibrary(new Object(), new NoGetProperty()));
        } catch (NoSuchMethodError e) {
            note("InitLibrary threw " + e.getClass().getName() + ": " + e.getMessage());
        }
        note("GetVerbCount " + client.GetVerbCount() + ", GetMenuName '" + client.GetMenuName() + "'");
        note("InitLibrary " + startLoop(client, new Callbacks(log)));
        note("GetVerbCount " + client.GetVerbCount());
        return log.toString();
    }

    // InitLibrary where the add-in cannot be had; the other natives answer at once.
    public static String runWithoutAddin(String library) throws Exception {
        System.load(library);
        VCSClient client = new VCSClient();
        note("InitLibrary " + client.InitLibrary(new Object(), new Callbacks(log)));
        note("GetIDString '" + client.GetIDString() + "' GetMenuName '" + client.GetMenuName() + "' GetVerbCount "
             + client.GetVerbCount() + " GetVerb '" + client.GetVerb(0) + "' ExecuteVerb " + client.ExecuteVerb(0)
             + " SaveDesktop " + client.SaveDesktop());
        note("UnInitLibrary " + client.UnInitLibrary());
        return log.toString();
    }
}
