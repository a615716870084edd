package stops;

// Steps over calls that throw: a callee that catches its own exception, and
// one whose exception the stepped method catches; one more caught exception
// once the worker is done. The worker thread is named by the program and runs
// in a group of its own.
public class Guarded {
    static int thrower(int n) {
        if (n > 0) throw new ArithmeticException("overflow"); // THROW
        return n;
    }

    static int guarded(int n) {
        try {
            return thrower(n);
        } catch (ArithmeticException e) {
            return -1;
        }
    }

    static int run() {
        int v = 0; // RUN
        v += guarded(1); // GUARDED
        v += guarded(0); // AFTER
        try {
            v += thrower(2); // THROWS
        } catch (ArithmeticException e) { v += 10; } // HANDLER
        return v; // RETURN
    }

    public static void main(String[] args) throws Exception {
        ThreadGroup group = new ThreadGroup("workers");
        GuardWorker worker = new GuardWorker(group);
        worker.start();
        worker.join();
        int extra = guarded(5); // EXTRA
        System.out.println("v=" + worker.result + extra); // PRINT
        System.exit(3);
    }
}

class GuardWorker extends Thread {
    volatile int result;

    GuardWorker(ThreadGroup group) {
        super(group, "guard worker");
    }

    public void run() {
        result = Guarded.run();
    }
}
