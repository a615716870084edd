package com.corvane.tarnwick.debugger.javaport.implementation;

import com.corvane.javaport.ComDispatchProxy;
import com.corvane.tarnwick.debugger.backend.std.JWRemote;
import com.corvane.tarnwick.debugger.backend.std.Loopback;
import com.corvane.tarnwick.debugger.javaport.generated.Jni_ITDebugProcCallback;
import com.corvane.tarnwick.debugger.javaport.generated.Jni_ITDebugProcess;

import java.rmi.server.UnicastRemoteObject;
import java.util.Vector;

/** A debugged process: the current session's server does the work; events come back through the callback. */
public class TJniDebugProcess implements Jni_ITDebugProcess {
    TJniVEruvi session;
    Jni_ITDebugProcCallback callback;
    JWRemote exported;
    Forward forward;
    int id = -1;
    boolean goneReported;
    final Vector local = new Vector(); // event-log entries of this side

    /** The IDE's callback as the server calls it. */
    class Forward implements JWRemote {
        public Object call(String key, String m, Object[] a) {
            Jni_ITDebugProcCallback c = callback;
            if (c == null) return null;
            // Only the session's own server reaches the IDE.
            if (session == null || key == null || !key.equals(session.key)) throw new SecurityException("refused");
            if (m.equals("onProcessGone")) {
                synchronized (TJniDebugProcess.this) {
                    if (goneReported) return null;
                    goneReported = true;
                }
                c.onProcessGone();
                release();
                return null;
            }
            if (m.equals("onTerminate")) {
                c.onTerminate();
                return null;
            }
            if (m.equals("onThreadStop")) {
                c.onThreadStop(n(a[0]));
                return null;
            }
            if (m.equals("onThreadCreate")) {
                c.onThreadCreate(n(a[0]));
                return null;
            }
            if (m.equals("onThreadGone")) {
                c.onThreadGone(n(a[0]));
                return null;
            }
            if (m.equals("onClassLoad")) return c.onClassLoad((String) a[0]);
            if (m.equals("onClassUnload")) {
                c.onClassUnload((String) a[0]);
                return null;
            }
            if (m.equals("formFullName")) return c.formFullName((String) a[0], (String) a[1]);
            if (m.equals("onBkptHit"))
                return c.onBkptHit(n(a[0]), n(a[1]), n(a[2]), n(a[3]), n(a[4])) ? Boolean.TRUE : Boolean.FALSE;
            if (m.equals("onExceptionRaised"))
                return c.onExceptionRaised(n(a[0]), n(a[1]), n(a[2]), n(a[3]), n(a[4]), (String) a[5]) ? Boolean.TRUE
                        : Boolean.FALSE;
            if (m.equals("onBkptVerify")) {
                c.onBkptVerify(n(a[0]), (byte) n(a[1]));
                return null;
            }
            if (m.equals("readyToRun")) return c.readyToRun() ? Boolean.TRUE : Boolean.FALSE;
            return null;
        }
    }

    static int n(Object o) {
        return o instanceof Integer ? ((Integer) o).intValue() : 0;
    }

    static Integer I(int v) {
        return new Integer(v);
    }

    public void init(int kind, Jni_ITDebugProcCallback callback, String program, String arguments, String[] environment,
            String classPath) {
        this.callback = callback;
        session = TJniVEruvi.current;
        if (session == null) return;
        try {
            Loopback.useLoopbackHost();
            forward = new Forward();
            // For a server elsewhere the callbacks come through a tunnel to a known port.
            exported = Loopback.export(forward, session.callbackPort);
        } catch (Exception e) {
            return;
        }
        Object r = session.call("newProcess", new Object[] {I(kind), exported, program, arguments, environment, classPath});
        if (r instanceof Integer) {
            id = ((Integer) r).intValue();
            synchronized (TJniVEruvi.processes) {
                TJniVEruvi.processes.put(r, this);
            }
        }
    }

    Object call(String m) {
        return call(m, new Object[] {I(id)});
    }

    Object call(String m, Object[] a) {
        return session == null || id < 0 ? null : session.call(m, a);
    }

    // The server went away: the log says so and the IDE hears the process is gone.
    void serverGone() {
        synchronized (local) {
            local.addElement(new String[] {"256", "The debugger back end ended unexpectedly.\r\n"});
        }
        Jni_ITDebugProcCallback c = callback;
        synchronized (this) {
            if (goneReported || c == null) return;
            goneReported = true;
        }
        c.onProcessGone();
        release();
    }

    // A process that has gone: the server's calls no longer reach the IDE,
    // and the IDE's callback object is let go.
    void release() {
        Jni_ITDebugProcCallback c;
        synchronized (this) {
            c = callback;
            callback = null;
        }
        synchronized (TJniVEruvi.processes) {
            TJniVEruvi.processes.remove(I(id));
        }
        try {
            if (forward != null) UnicastRemoteObject.unexportObject(forward, true);
        } catch (Exception e) {
        }
        if (c instanceof ComDispatchProxy) ((ComDispatchProxy) c).done();
    }

    public int getId() {
        return id;
    }

    public int prepareToRun(byte stayAtStart) {
        Object r = call("prepareToRun", new Object[] {I(id), I(stayAtStart)});
        return r instanceof Integer ? ((Integer) r).intValue() : 4;
    }

    /** A program started elsewhere whose VM listens for a debugger: its host and port. */
    public int attachProcess(String host, String second) {
        Object r = call("attachProcess", new Object[] {I(id), host, second});
        return r instanceof Integer ? ((Integer) r).intValue() : 4;
    }

    public void setVMOptions(int mask) {
        call("setVMOptions", new Object[] {I(id), I(mask)});
    }

    public void setVMParam(String params) {
        call("setVMParam", new Object[] {I(id), params});
    }

    public void run() {
        call("run");
    }

    public void stop() {
        call("stop");
    }

    public void terminate() {
        call("terminate");
    }

    public boolean runToCursor(String file, int line) {
        return Boolean.TRUE.equals(call("runToCursor", new Object[] {I(id), file, I(line)}));
    }

    public int breakpointAdd(String file, int line, int tag) {
        return n(call("breakpointAdd", new Object[] {I(id), file, I(line), I(tag)}));
    }

    public void breakpointDelete(int handle, int tag) {
        call("breakpointDelete", new Object[] {I(id), I(handle), I(tag)});
    }

    public void breakpointEnable(int handle, byte enable) {
        call("breakpointEnable", new Object[] {I(id), I(handle), I(enable)});
    }

    public int getFirstThread() {
        return n(call("getFirstThread"));
    }

    public String[] getThreadIdList() {
        Object r = call("getThreadIdList");
        return r instanceof String[] ? (String[]) r : null;
    }

    public String getSourceName(int unitId, int line, int moduleId) {
        Object r = call("getSourceName", new Object[] {I(id), I(unitId), I(line), I(moduleId)});
        return r instanceof String ? (String) r : "";
    }

    public String[] getSourceLines(String className) {
        Object r = call("getSourceLines", new Object[] {I(id), className});
        return r instanceof String[] ? (String[]) r : null;
    }

    public String[] getNextEvent() {
        Object r = call("getNextEvent");
        if (r instanceof String[]) return (String[]) r;
        synchronized (local) {
            if (local.isEmpty()) return null;
            String[] e = (String[]) local.elementAt(0);
            local.removeElementAt(0);
            return e;
        }
    }

    public boolean isClassDerived(String className, String baseName) {
        return Boolean.TRUE.equals(call("isClassDerived", new Object[] {I(id), className, baseName}));
    }

    public void cleanUpRemoteProcess() {
    }

    static TJniDebugProcess of(int processId) {
        return (TJniDebugProcess) TJniVEruvi.processes.get(I(processId));
    }
}
