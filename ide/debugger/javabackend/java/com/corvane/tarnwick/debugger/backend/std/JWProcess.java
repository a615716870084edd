package com.corvane.tarnwick.debugger.backend.std;

import com.sun.jdi.*;
import com.sun.jdi.connect.AttachingConnector;
import com.sun.jdi.connect.Connector;
import com.sun.jdi.event.*;
import com.sun.jdi.request.*;

import java.io.BufferedReader;
import java.io.File;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.util.Hashtable;
import java.util.Iterator;
import java.util.List;
import java.util.Map;
import java.util.Vector;

/**
 * One debugged program: started with the JDWP agent on a loopback port,
 * attached through JDI, its events reported to the IDE's callback.
 * Positions are (unit id, line, module 1); a unit is a loaded class.
 */
public class JWProcess {
    static final String[] EXCLUDED = {"java.*", "javax.*", "sun.*", "jdk.*", "com.sun.*"};
    // Event-log kinds as the IDE reads them.
    static final int EV_START = 2, EV_EXIT = 4, EV_OUT = 0x80, EV_ERR = 0x100;
    // Thread states: bit 1 suspended; 2 step done, 4 breakpoint, 8 exception.
    static final int ST_SUSPENDED = 1, ST_STEP = 2, ST_BKPT = 4, ST_EXCEPTION = 8, ST_RUNNING = 16;
    // Exception kinds as the IDE's exception breakpoints name them.
    static final int THROW_UNHANDLED = 1, THROW_HANDLED = 2;

    final int id;
    JWRemote callback;
    String key;
    String program = "", arguments = "", classPath = "", vmParams = "";
    String[] environment;
    int logMask = -1; // every kind until the IDE says
    Process child;
    VirtualMachine vm;
    final Vector events = new Vector();
    final Vector units = new Vector(); // ReferenceType, index = unit id - 1
    final Vector unitNames = new Vector();
    final Hashtable threadIds = new Hashtable(); // ThreadReference -> Integer
    final Hashtable threads = new Hashtable(); // Integer -> ThreadReference
    final Hashtable stopKinds = new Hashtable(); // Integer -> Integer state bits
    final Vector breakpoints = new Vector(); // Bkpt
    int nextThread = 1, nextHandle = 1;
    final Hashtable inspectors = new Hashtable(); // Integer -> JWInspector
    int nextInspector = 1;
    JWInspector pending; // made by the last call that answered true, taken by the next inspector object
    boolean gone;
    Thread eventThread;
    // The program waits at its start until the first run.
    EventSet startSet;
    boolean runWanted, started, vmSuspended;
    // Started with a stop at the first line of the program's main.
    boolean stayAtStart;
    boolean attached; // a program started elsewhere
    final Hashtable announced = new Hashtable(); // ReferenceType -> TRUE once reported loaded
    final Hashtable evalFrames = new Hashtable(); // thread id -> frame of its last evaluate, for modify
    final Vector stopped = new Vector(); // threads held at a reported stop

    static class Bkpt {
        int handle, tag;
        String base;
        int line;
        boolean enabled = true, oneShot;
        final Vector requests = new Vector();
    }

    JWProcess(int id) {
        this.id = id;
    }

    static int num(Object o) {
        return ((Integer) o).intValue();
    }

    static Integer I(int v) {
        return new Integer(v);
    }

    void init(int kind, JWRemote cb, String program, String arguments, String[] env, String cp) {
        callback = cb;
        this.program = program == null ? "" : program;
        this.arguments = arguments == null ? "" : arguments;
        environment = env;
        classPath = cp == null ? "" : cp;
        if (classPath.length() >= 2 && classPath.startsWith("\"") && classPath.endsWith("\""))
            classPath = classPath.substring(1, classPath.length() - 1);
    }

    Object back(String m, Object[] a) {
        try {
            return callback.call(key, m, a);
        } catch (Exception e) {
            e.printStackTrace();
            return null;
        }
    }

    void queue(int kind, String text) {
        // The log kinds the IDE asked for (a kind's bit is its mask bit).
        if ((kind == EV_START || kind == EV_EXIT || kind == EV_OUT || kind == EV_ERR) && (kind & logMask) == 0) return;
        synchronized (events) {
            events.addElement(new String[] {String.valueOf(kind), text});
        }
    }

    // ---- arguments ----------------------------------------------------------------

    static Vector splitArgs(String s) {
        Vector out = new Vector();
        StringBuffer cur = new StringBuffer();
        boolean quoted = false, any = false;
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c == '"') {
                quoted = !quoted;
                any = true;
            } else if (!quoted && (c == ' ' || c == '\t')) {
                if (any) out.addElement(cur.toString());
                cur.setLength(0);
                any = false;
            } else {
                cur.append(c);
                any = true;
            }
        }
        if (any) out.addElement(cur.toString());
        return out;
    }

    // ---- start ----------------------------------------------------------------------

    int prepareToRun(boolean stay) {
        stayAtStart = stay;
        try {
            Vector cmd = new Vector();
            cmd.addElement(System.getProperty("java.home") + File.separator + "bin" + File.separator + "java");
            cmd.addElement("-agentlib:jdwp=transport=dt_socket,server=y,suspend=y,address=127.0.0.1:0");
            Vector vmArgs = splitArgs(vmParams);
            for (int i = 0; i < vmArgs.size(); i++) {
                String v = (String) vmArgs.elementAt(i);
                // The old VMs' switch means nothing to a current one.
                if (!v.startsWith("-Djava.compiler=")) cmd.addElement(v);
            }
            if (classPath.length() > 0) {
                cmd.addElement("-cp");
                cmd.addElement(classPath);
            }
            cmd.addElement(program);
            Vector args = splitArgs(arguments);
            for (int i = 0; i < args.size(); i++) cmd.addElement(args.elementAt(i));
            String[] argv = new String[cmd.size()];
            cmd.copyInto(argv);
            ProcessBuilder pb = new ProcessBuilder(argv);
            String dir = null;
            if (environment != null) {
                Map env = pb.environment();
                env.clear();
                for (int i = 0; i < environment.length; i++) {
                    String e = environment[i];
                    int eq = e.indexOf('=');
                    if (eq <= 0) continue;
                    env.put(e.substring(0, eq), e.substring(eq + 1));
                    // The child's working directory comes with its environment.
                    if (e.startsWith("PWD=")) dir = e.substring(4);
                }
            }
            if (dir != null && new File(dir).isDirectory()) pb.directory(new File(dir));
            child = pb.start();
            BufferedReader out = new BufferedReader(new InputStreamReader(child.getInputStream()));
            String first = out.readLine();
            String marker = "address: ";
            if (first == null || first.indexOf(marker) < 0) {
                pump(child.getErrorStream(), EV_ERR);
                if (first != null) queue(EV_OUT, first + "\r\n");
                return 4;
            }
            String address = first.substring(first.indexOf(marker) + marker.length()).trim();
            int colon = address.lastIndexOf(':');
            String port = colon >= 0 ? address.substring(colon + 1) : address;
            pump(out, EV_OUT);
            pump(new BufferedReader(new InputStreamReader(child.getErrorStream())), EV_ERR);
            AttachingConnector attach = socketAttach();
            Map ca = attach.defaultArguments();
            ((Connector.Argument) ca.get("hostname")).setValue("127.0.0.1");
            ((Connector.Argument) ca.get("port")).setValue(port);
            vm = attach.attach(ca);
            queue(EV_START, program);
            watch();
            return 0;
        } catch (Exception e) {
            queue(EV_ERR, "Unable to start the debuggee: " + e + "\r\n");
            return 4;
        }
    }

    static AttachingConnector socketAttach() {
        List all = Bootstrap.virtualMachineManager().attachingConnectors();
        for (int i = 0; i < all.size(); i++) {
            AttachingConnector c = (AttachingConnector) all.get(i);
            if (c.name().equals("com.sun.jdi.SocketAttach")) return c;
        }
        return null;
    }

    /**
     * A program that runs already, its VM listening for a debugger (JDWP over
     * a socket): the host and the port. Its classes loaded so far are
     * reported as loads; it goes on (or starts, when it waits) at the first run.
     */
    int attachProcess(String host, String port) {
        // A server on the program's machine starts the program itself.
        // (The host the IDE names then is this server's own address.)
        if (JWMain.remote && (port == null || port.length() == 0)) return prepareToRun(false);
        try {
            int n = Integer.parseInt(port == null ? "" : port.trim());
            if (host == null || host.trim().length() == 0 || n <= 0 || n > 65535) {
                queue(EV_ERR, "Unable to attach: a host and a port are needed (\"" + host + "\", \"" + port + "\")\r\n");
                return 4;
            }
            AttachingConnector attach = socketAttach();
            Map ca = attach.defaultArguments();
            ((Connector.Argument) ca.get("hostname")).setValue(host.trim());
            ((Connector.Argument) ca.get("port")).setValue(String.valueOf(n));
            // A peer that does not answer is given up.
            Connector.Argument timeout = (Connector.Argument) ca.get("timeout");
            if (timeout != null) timeout.setValue("20000");
            vm = attach.attach(ca);
            attached = true;
            if (program.length() == 0) program = host.trim() + ":" + n;
            queue(EV_START, program);
            watch();
            List loaded = vm.allClasses();
            for (int i = 0; i < loaded.size(); i++) {
                ReferenceType t = (ReferenceType) loaded.get(i);
                if (t.isPrepared() && !excluded(t.name())) classPrepared(t);
            }
            return 0;
        } catch (NumberFormatException e) {
            queue(EV_ERR, "Unable to attach: \"" + port + "\" is not a port\r\n");
            return 4;
        } catch (Exception e) {
            queue(EV_ERR, "Unable to attach to " + host + ":" + port + ": " + e + "\r\n");
            return 4;
        }
    }

    static boolean excluded(String name) {
        for (int i = 0; i < EXCLUDED.length; i++) {
            String prefix = EXCLUDED[i].substring(0, EXCLUDED[i].length() - 1);
            if (name.startsWith(prefix)) return true;
        }
        return name.endsWith("]"); // an array type
    }

    // The requests every debuggee gets, and the thread that serves its events.
    void watch() {
        EventRequestManager erm = vm.eventRequestManager();
            ClassPrepareRequest cpr = erm.createClassPrepareRequest();
            for (int i = 0; i < EXCLUDED.length; i++) cpr.addClassExclusionFilter(EXCLUDED[i]);
            cpr.setSuspendPolicy(EventRequest.SUSPEND_EVENT_THREAD);
            cpr.enable();
            ThreadStartRequest tsr = erm.createThreadStartRequest();
            tsr.setSuspendPolicy(EventRequest.SUSPEND_NONE);
            tsr.enable();
            ThreadDeathRequest tdr = erm.createThreadDeathRequest();
            tdr.setSuspendPolicy(EventRequest.SUSPEND_NONE);
            tdr.enable();
            ClassUnloadRequest cur = erm.createClassUnloadRequest();
            for (int i = 0; i < EXCLUDED.length; i++) cur.addClassExclusionFilter(EXCLUDED[i]);
            cur.setSuspendPolicy(EventRequest.SUSPEND_NONE);
            cur.enable();
            // Exceptions thrown in the program's own code, caught or not: the IDE decides whether to stop.
            ExceptionRequest xr = erm.createExceptionRequest(null, true, true);
            for (int i = 0; i < EXCLUDED.length; i++) xr.addClassExclusionFilter(EXCLUDED[i]);
            xr.setSuspendPolicy(EventRequest.SUSPEND_EVENT_THREAD);
            xr.enable();
            eventThread = new Thread("jdi events") {
                public void run() {
                    eventLoop();
                }
            };
            eventThread.setDaemon(true);
            // The start event's set resumes the program once the requests are in place.
            eventThread.start();
    }

    void pump(final Object source, final int kind) {
        Thread t = new Thread("output") {
            public void run() {
                try {
                    BufferedReader r = source instanceof BufferedReader ? (BufferedReader) source
                            : new BufferedReader(new InputStreamReader((InputStream) source));
                    String line;
                    while ((line = r.readLine()) != null) queue(kind, line + "\r\n");
                } catch (Exception e) {
                }
            }
        };
        t.setDaemon(true);
        t.start();
    }

    // ---- events ---------------------------------------------------------------------

    void eventLoop() {
        try {
            EventQueue q = vm.eventQueue();
            while (true) {
                EventSet set = q.remove();
                boolean resume = true;
                // Two events of one set at one place (a step ending on a breakpoint,
                // the start's stop on one): the thread's stop is reported once.
                Vector stoppedHere = new Vector();
                for (EventIterator it = set.eventIterator(); it.hasNext();) {
                    Event e = it.nextEvent();
                    if (e instanceof VMStartEvent) {
                        synchronized (this) {
                            if (!runWanted) {
                                startSet = set;
                                resume = false;
                            } else {
                                started = true;
                            }
                        }
                    } else if (e instanceof ClassPrepareEvent) {
                        classPrepared(((ClassPrepareEvent) e).referenceType());
                    } else if (e instanceof ClassUnloadEvent) {
                        back("onClassUnload", new Object[] {((ClassUnloadEvent) e).className()});
                    } else if (e instanceof BreakpointEvent && be(e).request().getProperty("start") != null) {
                        // The first line of main, when the start asked to stay there.
                        BreakpointEvent be = be(e);
                        vm.eventRequestManager().deleteEventRequest(be.request());
                        dropCursor();
                        resume = false;
                        held(be.thread());
                        if (stoppedHere.contains(be.thread())) continue;
                        stoppedHere.addElement(be.thread());
                        int tid = idOf(be.thread());
                        stopKinds.put(I(tid), I(ST_SUSPENDED | ST_STEP));
                        back("onThreadStop", new Object[] {I(tid)});
                    } else if (e instanceof BreakpointEvent) {
                        BreakpointEvent be = (BreakpointEvent) e;
                        Bkpt b = (Bkpt) be.request().getProperty("bp");
                        int tid = idOf(be.thread());
                        int[] pos = posOf(be.location());
                        // The cursor's one-shot breakpoint stops without asking.
                        Object halt = b != null && b.oneShot ? Boolean.TRUE
                                : back("onBkptHit", new Object[] {I(b == null ? 0 : b.tag), I(pos[0]), I(pos[1]),
                                        I(pos[2]), I(tid)});
                        if (Boolean.TRUE.equals(halt)) {
                            dropCursor();
                            resume = false;
                            held(be.thread());
                        if (stoppedHere.contains(be.thread())) continue;
                        stoppedHere.addElement(be.thread());
                            stopKinds.put(I(tid), I(ST_SUSPENDED | ST_BKPT));
                            back("onThreadStop", new Object[] {I(tid)});
                        }
                    } else if (e instanceof StepEvent) {
                        StepEvent se = (StepEvent) e;
                        dropCursor();
                        vm.eventRequestManager().deleteEventRequest(se.request());
                        int tid = idOf(se.thread());
                        resume = false;
                        held(se.thread());
                        if (stoppedHere.contains(se.thread())) continue;
                        stoppedHere.addElement(se.thread());
                        stopKinds.put(I(tid), I(ST_SUSPENDED | ST_STEP));
                        back("onThreadStop", new Object[] {I(tid)});
                    } else if (e instanceof ExceptionEvent) {
                        ExceptionEvent xe = (ExceptionEvent) e;
                        int tid = idOf(xe.thread());
                        int[] pos = posOf(xe.location());
                        int kind = xe.catchLocation() == null ? THROW_UNHANDLED : THROW_HANDLED;
                        Object halt = back("onExceptionRaised", new Object[] {I(pos[0]), I(pos[1]), I(pos[2]), I(tid),
                                I(kind), xe.exception().referenceType().name()});
                        if (Boolean.TRUE.equals(halt)) {
                            dropCursor();
                            resume = false;
                            held(xe.thread());
                        if (stoppedHere.contains(xe.thread())) continue;
                        stoppedHere.addElement(xe.thread());
                            stopKinds.put(I(tid), I(ST_SUSPENDED | ST_EXCEPTION));
                            back("onThreadStop", new Object[] {I(tid)});
                        }
                    } else if (e instanceof ThreadStartEvent) {
                        back("onThreadCreate", new Object[] {I(idOf(((ThreadStartEvent) e).thread()))});
                    } else if (e instanceof ThreadDeathEvent) {
                        ThreadReference t = ((ThreadDeathEvent) e).thread();
                        back("onThreadGone", new Object[] {I(idOf(t))});
                        forget(t);
                    } else if (e instanceof VMDeathEvent || e instanceof VMDisconnectEvent) {
                        ended();
                        return;
                    }
                }
                if (resume) set.resume();
            }
        } catch (VMDisconnectedException e) {
            ended();
        } catch (InterruptedException e) {
            ended();
        }
    }

    static BreakpointEvent be(Event e) {
        return (BreakpointEvent) e;
    }

    synchronized void forget(ThreadReference t) {
        Integer i = (Integer) threadIds.remove(t);
        if (i != null) threads.remove(i);
        stopped.removeElement(t);
    }

    Bkpt cursor;

    // The run-to-cursor breakpoint goes at the next stop of any kind.
    void dropCursor() {
        Bkpt b;
        synchronized (this) {
            b = cursor;
            cursor = null;
        }
        if (b == null) return;
        for (int i = 0; i < b.requests.size(); i++)
            vm.eventRequestManager().deleteEventRequest((EventRequest) b.requests.elementAt(i));
        synchronized (breakpoints) {
            breakpoints.removeElement(b);
        }
    }

    synchronized void held(ThreadReference t) {
        if (!stopped.contains(t)) stopped.addElement(t);
    }

    // Lets the program go on: at its start, after a pause, or the threads held at stops.
    synchronized void resumeHeld() {
        stopKinds.clear();
        if (!started) {
            runWanted = true;
            if (startSet != null) {
                started = true;
                startSet.resume();
                startSet = null;
            }
            return;
        }
        if (vmSuspended) {
            vmSuspended = false;
            stopped.removeAllElements();
            vm.resume();
            return;
        }
        for (int i = 0; i < stopped.size(); i++) ((ThreadReference) stopped.elementAt(i)).resume();
        stopped.removeAllElements();
    }

    synchronized boolean markGone() {
        if (gone) return false;
        gone = true;
        return true;
    }

    void ended() {
        if (!markGone()) return;
        try {
            if (child != null) {
                int code = child.waitFor();
                // Let the output pumps reach the end of what the program wrote.
                Thread.sleep(100);
                queue(EV_EXIT, program + ", exit code " + code);
            }
        } catch (Exception e) {
        }
        back("onProcessGone", new Object[0]);
    }

    void classPrepared(ReferenceType t) {
        // A class is announced once (an attach reports those loaded before it).
        synchronized (announced) {
            if (announced.get(t) != null) return;
            announced.put(t, Boolean.TRUE);
        }
        String source = "";
        try {
            source = t.sourceName();
        } catch (AbsentInformationException e) {
        }
        Object r = back("onClassLoad", new Object[] {t.name()});
        String full = "";
        if (r instanceof String[] && ((String[]) r).length > 0) full = ((String[]) r)[0];
        if (full == null || full.length() == 0) {
            Object f = back("formFullName", new Object[] {t.name(), source});
            full = f instanceof String ? (String) f : "";
        }
        synchronized (units) {
            units.addElement(t);
            unitNames.addElement(full);
        }
        synchronized (breakpoints) {
            for (int i = 0; i < breakpoints.size(); i++) install((Bkpt) breakpoints.elementAt(i), t);
        }
        if (stayAtStart && t.name().equals(program)) {
            List ms = t.methodsByName("main", "([Ljava/lang/String;)V");
            if (!ms.isEmpty() && ((Method) ms.get(0)).location() != null) {
                BreakpointRequest start = vm.eventRequestManager().createBreakpointRequest(
                        ((Method) ms.get(0)).location());
                start.setSuspendPolicy(EventRequest.SUSPEND_EVENT_THREAD);
                start.putProperty("start", Boolean.TRUE);
                start.enable();
            }
        }
    }

    void install(Bkpt b, ReferenceType t) {
        try {
            if (!b.base.equals(t.sourceName())) return;
            List locs = t.locationsOfLine(b.line);
            if (locs.isEmpty()) return;
            BreakpointRequest r = vm.eventRequestManager().createBreakpointRequest((Location) locs.get(0));
            r.setSuspendPolicy(EventRequest.SUSPEND_EVENT_THREAD);
            r.putProperty("bp", b);
            if (b.enabled) r.enable();
            b.requests.addElement(r);
            if (!b.oneShot) back("onBkptVerify", new Object[] {I(b.tag), I(0)});
        } catch (Exception e) {
        }
    }

    int unitOf(ReferenceType t) {
        synchronized (units) {
            int i = units.indexOf(t);
            if (i < 0) {
                units.addElement(t);
                unitNames.addElement("");
                i = units.size() - 1;
            }
            return i + 1;
        }
    }

    int[] posOf(Location l) {
        if (l == null) return new int[] {0, 0, 0};
        return new int[] {unitOf(l.declaringType()), l.lineNumber(), 1};
    }

    synchronized int idOf(ThreadReference t) {
        Integer i = (Integer) threadIds.get(t);
        if (i == null) {
            i = I(nextThread++);
            threadIds.put(t, i);
            threads.put(i, t);
        }
        return i.intValue();
    }

    ThreadReference thread(Object id) {
        return (ThreadReference) threads.get(id);
    }

    // ---- values ---------------------------------------------------------------------

    static String text(Value v) {
        if (v == null) return "null";
        if (v instanceof StringReference) return "\"" + ((StringReference) v).value() + "\"";
        if (v instanceof CharValue) return "'" + ((CharValue) v).value() + "'";
        if (v instanceof ArrayReference) {
            ArrayReference a = (ArrayReference) v;
            String n = a.referenceType().name();
            int b = n.indexOf('[');
            return (b >= 0 ? n.substring(0, b) : n) + "[" + a.length() + "]";
        }
        if (v instanceof ObjectReference) {
            ObjectReference o = (ObjectReference) v;
            return o.referenceType().name() + "@" + o.uniqueID();
        }
        return v.toString();
    }

    StackFrame frame(ThreadReference t, int n) throws IncompatibleThreadStateException {
        if (n < 1) n = 1;
        if (n > t.frameCount()) return null;
        return t.frame(n - 1);
    }

    String[] pos3(Location l) {
        int[] p = posOf(l);
        return new String[] {String.valueOf(p[0]), String.valueOf(p[1]), String.valueOf(p[2])};
    }

    // ---- calls of the IDE -----------------------------------------------------------

    Object call(String m, Object[] a) {
        try {
            return dispatch(m, a);
        } catch (VMDisconnectedException e) {
            return null;
        } catch (Exception e) {
            // What failed reaches the server's error stream; the IDE gets no answer.
            e.printStackTrace();
            return null;
        }
    }

    Object dispatch(String m, Object[] a) throws Exception {
        if (m.equals("prepareToRun")) return I(prepareToRun(num(a[1]) != 0));
        if (m.equals("attachProcess")) return I(attachProcess((String) a[1], (String) a[2]));
        if (m.equals("setVMOptions")) {
            logMask = num(a[1]);
            return null;
        }
        if (m.equals("setVMParam")) {
            vmParams = (String) a[1];
            return null;
        }
        if (m.equals("run")) {
            resumeHeld();
            back("onTerminate", new Object[0]);
            return null;
        }
        if (m.equals("stop")) {
            vm.suspend();
            synchronized (this) {
                vmSuspended = true;
            }
            int first = firstThread();
            if (first != 0) {
                stopKinds.put(I(first), I(ST_SUSPENDED));
                back("onThreadStop", new Object[] {I(first)});
            }
            return null;
        }
        if (m.equals("terminate")) {
            try {
                vm.exit(1);
            } catch (Exception e) {
            }
            if (child != null) child.destroy();
            if (eventThread != null) eventThread.join(10000);
            ended();
            return null;
        }
        if (m.equals("runToCursor")) {
            dropCursor();
            Bkpt b = new Bkpt();
            b.base = new File(((String) a[1]).replace('\\', '/')).getName();
            b.line = num(a[2]);
            b.oneShot = true;
            List loaded = vm.allClasses();
            for (int i = 0; i < loaded.size(); i++) install(b, (ReferenceType) loaded.get(i));
            synchronized (this) {
                cursor = b;
            }
            // Classes loaded later get it too; its handle is never handed out.
            synchronized (breakpoints) {
                breakpoints.addElement(b);
            }
            resumeHeld();
            return Boolean.TRUE;
        }
        if (m.equals("breakpointAdd")) {
            Bkpt b = new Bkpt();
            b.base = new File(((String) a[1]).replace('\\', '/')).getName();
            b.line = num(a[2]);
            b.tag = num(a[3]);
            synchronized (breakpoints) {
                b.handle = nextHandle++;
                breakpoints.addElement(b);
            }
            if (vm != null) {
                List loaded = vm.allClasses();
                for (int i = 0; i < loaded.size(); i++) install(b, (ReferenceType) loaded.get(i));
            }
            return I(b.handle);
        }
        if (m.equals("breakpointDelete") || m.equals("breakpointEnable")) {
            int h = num(a[1]);
            Bkpt b = null;
            synchronized (breakpoints) {
                for (int i = 0; i < breakpoints.size(); i++)
                    if (((Bkpt) breakpoints.elementAt(i)).handle == h && !((Bkpt) breakpoints.elementAt(i)).oneShot)
                        b = (Bkpt) breakpoints.elementAt(i);
                if (b != null && m.equals("breakpointDelete")) breakpoints.removeElement(b);
            }
            if (b == null) return null;
            b.enabled = m.equals("breakpointEnable") && num(a[2]) != 0;
            for (int i = 0; i < b.requests.size(); i++) {
                EventRequest r = (EventRequest) b.requests.elementAt(i);
                if (m.equals("breakpointDelete")) vm.eventRequestManager().deleteEventRequest(r);
                else r.setEnabled(b.enabled);
            }
            if (m.equals("breakpointDelete")) b.requests.removeAllElements();
            return null;
        }
        if (m.equals("getFirstThread")) return I(firstThread());
        if (m.equals("getThreadIdList")) {
            if (vm == null) return null;
            List all = vm.allThreads();
            String[] out = new String[all.size()];
            for (int i = 0; i < out.length; i++) out[i] = String.valueOf(idOf((ThreadReference) all.get(i)));
            return out;
        }
        if (m.equals("getSourceName")) {
            int u = num(a[1]);
            synchronized (units) {
                return u >= 1 && u <= unitNames.size() ? unitNames.elementAt(u - 1) : "";
            }
        }
        if (m.equals("getSourceLines")) {
            List cs = vm.classesByName((String) a[1]);
            if (cs.isEmpty()) return null;
            List ls = ((ReferenceType) cs.get(0)).allLineLocations();
            Vector lines = new Vector();
            for (int i = 0; i < ls.size(); i++) {
                String n = String.valueOf(((Location) ls.get(i)).lineNumber());
                if (!lines.contains(n)) lines.addElement(n);
            }
            String[] out = new String[lines.size()];
            lines.copyInto(out);
            return out;
        }
        if (m.equals("getNextEvent")) {
            synchronized (events) {
                if (events.isEmpty()) return null;
                Object e = events.elementAt(0);
                events.removeElementAt(0);
                return e;
            }
        }
        if (m.equals("isClassDerived")) {
            List cs = vm.classesByName((String) a[1]);
            if (cs.isEmpty() || !(cs.get(0) instanceof ClassType)) return Boolean.FALSE;
            for (ClassType c = (ClassType) cs.get(0); c != null; c = c.superclass())
                if (c.name().equals(a[2])) return Boolean.TRUE;
            return Boolean.FALSE;
        }
        if (m.startsWith("thread.")) return threadCall(m.substring(7), thread(a[1]), num(a[1]), a);
        if (m.equals("inspect.take")) {
            JWInspector i = pending;
            pending = null;
            return i == null ? null : I(i.id);
        }
        if (m.startsWith("inspect.")) return inspectCall(m.substring(8), (JWInspector) inspectors.get(a[1]), a);
        return null;
    }

    int firstThread() {
        if (vm == null) return 0;
        List all = vm.allThreads();
        for (int i = 0; i < all.size(); i++) {
            ThreadReference t = (ThreadReference) all.get(i);
            if (t.name().equals("main")) return idOf(t);
        }
        return all.isEmpty() ? 0 : idOf((ThreadReference) all.get(0));
    }

    int state(ThreadReference t, int id) {
        if (t.isSuspended()) {
            Integer k = (Integer) stopKinds.get(I(id));
            return k == null ? ST_SUSPENDED : k.intValue();
        }
        int s = t.status();
        return s == ThreadReference.THREAD_STATUS_MONITOR || s == ThreadReference.THREAD_STATUS_WAIT ? 32 : ST_RUNNING;
    }

    Object threadCall(String m, ThreadReference t, int id, Object[] a) throws Exception {
        if (t == null) return null;
        if (m.equals("stepOver") || m.equals("traceInto")) {
            EventRequestManager erm = vm.eventRequestManager();
            List old = erm.stepRequests();
            for (int i = 0; i < old.size(); i++)
                if (((StepRequest) old.get(i)).thread().equals(t)) erm.deleteEventRequest((EventRequest) old.get(i));
            StepRequest r = erm.createStepRequest(t, StepRequest.STEP_LINE,
                    m.equals("stepOver") ? StepRequest.STEP_OVER : StepRequest.STEP_INTO);
            for (int i = 0; i < EXCLUDED.length; i++) r.addClassExclusionFilter(EXCLUDED[i]);
            r.addCountFilter(1);
            r.setSuspendPolicy(EventRequest.SUSPEND_EVENT_THREAD);
            r.enable();
            resumeHeld();
            return null;
        }
        if (m.equals("getState")) return I(state(t, id));
        if (m.equals("getInfo")) {
            int detail = t.isSuspended() ? 4 : t.status() == ThreadReference.THREAD_STATUS_RUNNING ? 2 : 8;
            ThreadGroupReference g = t.threadGroup();
            return new String[] {t.name(), g == null ? "" : g.name(), String.valueOf(state(t, id)), String.valueOf(detail)};
        }
        if (m.equals("getCallCount")) return I(t.isSuspended() ? t.frameCount() : 0);
        if (m.equals("getCallHeader")) {
            StackFrame f = frame(t, num(a[2]));
            if (f == null) return "";
            Method me = f.location().method();
            StringBuffer s = new StringBuffer(me.declaringType().name() + "." + me.name() + "(");
            List ts = me.argumentTypeNames();
            for (int i = 0; i < ts.size(); i++) s.append(i > 0 ? ", " : "").append(ts.get(i));
            return s.append(") line ").append(f.location().lineNumber()).toString();
        }
        if (m.equals("getCallPos")) {
            int n = num(a[2]);
            StackFrame f = frame(t, n);
            if (f == null) return null;
            Location l = f.location();
            String[] p = pos3(l);
            String[] start = new String[] {"0", "0", "0"}, end = new String[] {"0", "0", "0"};
            try {
                List ls = l.method().allLineLocations();
                if (!ls.isEmpty()) {
                    start = pos3((Location) ls.get(0));
                    end = pos3((Location) ls.get(ls.size() - 1));
                }
            } catch (AbsentInformationException e) {
            }
            return new String[] {String.valueOf(n), start[0], start[1], start[2], end[0], end[1], end[2], p[0], p[1], p[2]};
        }
        if (m.equals("getCodePos")) {
            StackFrame f = frame(t, 1);
            return f == null ? null : pos3(f.location());
        }
        if (m.equals("getScopeList")) {
            int frameNo = frameAt(t, num(a[2]), num(a[3]));
            StackFrame f = frame(t, frameNo);
            if (f == null) return new String[] {"0"};
            int count = 0;
            try {
                count = f.visibleVariables().size();
            } catch (AbsentInformationException e) {
            }
            return new String[] {"1", String.valueOf(count), "1", String.valueOf(frameNo)};
        }
        if (m.equals("getVariableInfo")) {
            int scopeFrame = num(a[4]), handle = num(a[5]), n = num(a[6]);
            StackFrame f = frame(t, handle > 0 ? handle : scopeFrame);
            if (f == null) return null;
            List vs = f.visibleVariables();
            if (n < 1 || n > vs.size()) return null;
            LocalVariable v = (LocalVariable) vs.get(n - 1);
            return new String[] {v.name(), v.typeName(), text(f.getValue(v)), "0"};
        }
        if (m.equals("getVariableInfoEx")) {
            int scopeFrame = num(a[4]), handle = num(a[5]), n = num(a[6]);
            int frameNo = handle > 0 ? handle : scopeFrame;
            StackFrame f = frame(t, frameNo);
            if (f == null) return Boolean.FALSE;
            List vs = f.visibleVariables();
            if (n < 1 || n > vs.size()) return Boolean.FALSE;
            return made(local(t, frameNo, ((LocalVariable) vs.get(n - 1)).name()));
        }
        if (m.equals("newInspect")) {
            String expr = ((String) a[2]).trim();
            int handle = num(a[6]);
            int frameNo = handle > 0 ? handle : frameAt(t, num(a[3]), num(a[4]));
            return made(local(t, frameNo, expr));
        }
        if (m.equals("evaluate")) {
            int frameNo = frameAt(t, num(a[2]), num(a[3]));
            StackFrame f = frame(t, frameNo);
            if (f == null) return null;
            evalFrames.put(I(id), I(frameNo));
            JWEval e = new JWEval(f, (String) a[5]);
            try {
                Value v = e.value();
                // A path (a local, a field, an element) can take a new value.
                return new String[] {text(v), e.place != null ? "1" : "0", "0"};
            } catch (JWEval.Refused r) {
                return null;
            }
        }
        if (m.equals("modify")) {
            Integer at = (Integer) evalFrames.get(I(id));
            StackFrame f = frame(t, at == null ? 1 : at.intValue());
            return f == null ? null : modify(f, (String) a[2]);
        }
        if (m.equals("evalCondition")) {
            String condition = (String) a[2];
            StackFrame f = frame(t, 1);
            if (f == null) return Boolean.TRUE;
            try {
                Value v = new JWEval(f, condition).value();
                if (v instanceof BooleanValue) return ((BooleanValue) v).value() ? Boolean.TRUE : Boolean.FALSE;
                queue(EV_ERR, "Breakpoint condition \"" + condition + "\" is not a boolean: stopped.\r\n");
            } catch (JWEval.Refused r) {
                // A condition that cannot be read stops, so that the user sees it.
                queue(EV_ERR, "Breakpoint condition \"" + condition + "\" cannot be evaluated (" + r.getMessage()
                        + "): stopped.\r\n");
            }
            return Boolean.TRUE;
        }
        return null;
    }

    /**
     * "path=value": the value (an expression of the frame; for a string also
     * the bare text) assigned to the path. Answers the new value, error
     * position 0 and "1"; refused: the reason, the position within the value and "0".
     */
    String[] modify(StackFrame f, String assignment) {
        JWEval e = new JWEval(f, assignment);
        int valueAt = 0;
        try {
            JWEval.Place pl = e.path();
            e.skip();
            if (!e.eat("=")) throw new JWEval.Refused(e.p, "\"=\" is missing");
            valueAt = e.p;
            String text = assignment.substring(valueAt);
            JWEval ve = new JWEval(f, text);
            Value v;
            try {
                v = ve.value();
            } catch (JWEval.Refused r) {
                if (!pl.typeName.equals("java.lang.String")) throw new JWEval.Refused(valueAt + r.pos, r.getMessage());
                v = vm.mirrorOf(text.trim());
            }
            e.assign(pl, v, valueAt);
            return new String[] {text(JWEval.read(pl)), "0", "1"};
        } catch (JWEval.Refused r) {
            return new String[] {r.getMessage(), String.valueOf(Math.max(1, r.pos - valueAt + 1)), "0"};
        }
    }

    JWInspector local(ThreadReference t, int frameNo, String name) {
        JWInspector i = new JWInspector(nextInspector++, name);
        i.thread = t;
        i.frame = frameNo < 1 ? 1 : frameNo;
        i.name = name;
        return i;
    }

    // An inspector whose value can be read is kept and handed to the next inspector object.
    Boolean made(JWInspector i) {
        if (!i.read()) return Boolean.FALSE;
        inspectors.put(I(i.id), i);
        pending = i;
        return Boolean.TRUE;
    }

    Object inspectCall(String m, JWInspector i, Object[] a) {
        if (i == null) return m.equals("isValid") || m.equals("refresh") || m.equals("changeValue") ? Boolean.FALSE : null;
        if (m.equals("isValid")) return Boolean.TRUE;
        if (m.equals("getExpr") || m.equals("getTitleLine")) return i.title;
        if (m.equals("getTypeName")) return i.value == null ? i.type : i.value.type().name();
        if (m.equals("getVarType") || m.equals("getMethodCount")) return I(0);
        if (m.equals("getFlags")) {
            int n = i.isArray() ? ((com.sun.jdi.ArrayReference) i.value).length() : 0;
            return I((i.isArray() ? 4 : 0) | (i.isArray() && i.count >= 0 && i.count < n ? 2 : 0)
                    | (i.modifiable() ? 8 : 0));
        }
        if (m.equals("getMemberCount")) return I(i.memberCount());
        if (m.equals("getValue")) return text(i.value);
        if (m.equals("getRangeStartIndex")) return I(i.first);
        if (m.equals("getMember")) {
            Object[] mem = i.member(num(a[2]));
            if (mem == null) return null;
            return new String[] {(String) mem[0], (String) mem[1], text((Value) mem[2]),
                    String.valueOf(i.memberAttributes(num(a[2])))};
        }
        if (m.equals("getSubInspect")) {
            int n = num(a[2]);
            Object[] mem = i.member(n);
            if (mem == null) return null;
            JWInspector sub = new JWInspector(nextInspector++, (String) mem[0]);
            sub.parent = i;
            sub.index = n;
            made(sub);
            return null;
        }
        if (m.equals("refresh")) return i.read() ? Boolean.TRUE : Boolean.FALSE;
        if (m.equals("changeValue")) return i.change((String) a[2]) ? Boolean.TRUE : Boolean.FALSE;
        if (m.equals("setRange")) {
            i.first = Math.max(0, num(a[2]));
            i.count = num(a[3]);
            return null;
        }
        if (m.equals("delete")) {
            inspectors.remove(I(i.id));
            return null;
        }
        return m.equals("changeValue") ? Boolean.FALSE : null;
    }

    // The frame (1-based) at that unit and line, else the top one.
    int frameAt(ThreadReference t, int unit, int line) throws Exception {
        if (!t.isSuspended()) return 0;
        int n = t.frameCount();
        for (int i = 1; i <= n; i++) {
            int[] p = posOf(t.frame(i - 1).location());
            if (p[0] == unit && p[1] == line) return i;
        }
        return 1;
    }
}
