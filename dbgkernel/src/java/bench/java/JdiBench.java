// The JDWP side of the debugger benchmark: JDK 17's JDI client launches
// BenchTarget, counts breakpoint hits with automatic resume and times
// statement steps over. Arguments: class path, hit line, body line, hits,
// steps. Every stop suspends the whole program, as ours does. Prints
// "jdwp_break_rate=<hits/s> jdwp_step_us=<median>".
import com.sun.jdi.*;
import com.sun.jdi.connect.*;
import com.sun.jdi.event.*;
import com.sun.jdi.request.*;
import java.io.InputStream;
import java.util.*;

public class JdiBench {
    static void drain(InputStream in) {
        Thread t = new Thread(() -> {
            byte[] b = new byte[4096];
            try {
                while (in.read(b) >= 0) {
                }
            } catch (Exception e) {
            }
        });
        t.setDaemon(true);
        t.start();
    }

    public static void main(String[] args) {
        try {
            run(args);
        } catch (Exception e) {
            System.out.println("jdwp_error " + e);
        }
    }

    static void run(String[] args) throws Exception {
        String cp = args[0];
        int hitLine = Integer.parseInt(args[1]), bodyLine = Integer.parseInt(args[2]);
        int hits = Integer.parseInt(args[3]), steps = Integer.parseInt(args[4]);
        LaunchingConnector lc = Bootstrap.virtualMachineManager().defaultConnector();
        Map<String, Connector.Argument> a = lc.defaultArguments();
        a.get("main").setValue("BenchTarget " + hits);
        a.get("options").setValue("-cp " + cp);
        VirtualMachine vm = lc.launch(a);
        drain(vm.process().getInputStream());
        drain(vm.process().getErrorStream());
        EventRequestManager erm = vm.eventRequestManager();
        ClassPrepareRequest cpr = erm.createClassPrepareRequest();
        cpr.addClassFilter("BenchTarget");
        cpr.enable();
        BreakpointRequest hitBp = null, bodyBp = null;
        int count = 0;
        long first = 0, last = 0;
        List<Long> lat = new ArrayList<>();
        long stepStart = 0;
        boolean done = false;
        vm.resume();
        while (!done) {
            EventSet set;
            try {
                set = vm.eventQueue().remove();
            } catch (VMDisconnectedException x) {
                break;
            }
            boolean resume = true;
            for (Event e : set) {
                if (e instanceof ClassPrepareEvent) {
                    ReferenceType rt = ((ClassPrepareEvent) e).referenceType();
                    hitBp = erm.createBreakpointRequest(rt.locationsOfLine(hitLine).get(0));
                    hitBp.setSuspendPolicy(EventRequest.SUSPEND_ALL);
                    hitBp.enable();
                    bodyBp = erm.createBreakpointRequest(rt.locationsOfLine(bodyLine).get(0));
                    bodyBp.setSuspendPolicy(EventRequest.SUSPEND_ALL);
                    bodyBp.enable();
                } else if (e instanceof BreakpointEvent && ((BreakpointEvent) e).request() == hitBp) {
                    if (++count == 1) first = System.nanoTime();
                    if (count == hits) {
                        last = System.nanoTime();
                        hitBp.disable();
                    }
                } else if (e instanceof BreakpointEvent || e instanceof StepEvent) {
                    ThreadReference t = ((LocatableEvent) e).thread();
                    if (e instanceof BreakpointEvent) {
                        bodyBp.disable();
                    } else {
                        lat.add(System.nanoTime() - stepStart);
                        erm.deleteEventRequest(e.request());
                    }
                    if (lat.size() < steps) {
                        StepRequest sr = erm.createStepRequest(t, StepRequest.STEP_LINE, StepRequest.STEP_OVER);
                        sr.addCountFilter(1);
                        sr.setSuspendPolicy(EventRequest.SUSPEND_ALL);
                        sr.enable();
                        stepStart = System.nanoTime();
                    }
                } else if (e instanceof VMDeathEvent || e instanceof VMDisconnectEvent) {
                    done = true;
                    resume = false;
                }
            }
            if (resume) set.resume();
        }
        Collections.sort(lat);
        double rate = (count - 1) / ((last - first) / 1e9);
        double median = lat.isEmpty() ? -1 : lat.get(lat.size() / 2) / 1e3;
        System.out.printf(Locale.ROOT, "jdwp_break_rate=%.1f jdwp_step_us=%.1f hits=%d steps=%d%n", rate, median, count,
                lat.size());
    }
}
