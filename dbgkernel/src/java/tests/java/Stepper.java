// The program the agent's stepping tests drive: marked lines, a loop, a
// string concatenation (invokedynamic under javac), a call to step into, a
// caught and an uncaught exception, and a thread that keeps running.
public class Stepper {
    static volatile long spins;

    static void deep(long n) {
        if (n > 0) deep(n - 1);
    }

    static String greet(String who) {
        String s = "hi " + who; // GREET
        return s; // GREET RETURN
    }

    static int depth(int n) {
        if (n <= 0) return 0; // DEPTH BASE
        int r = 1 + depth(n - 1); // DEPTH CALL
        return r; // DEPTH RETURN
    }

    static void boom() {
        throw new IllegalStateException("boom"); // BOOM
    }

    public static void main(String[] args) {
        Thread spinner = new Thread(() -> {
            for (;;) deep(++spins & 7);
        }, "spinner");
        spinner.setDaemon(true);
        spinner.start();
        while (spins == 0) Thread.onSpinWait();
        int total = 0; // BP START
        String g = "total " + total + args.length; // CONCAT
        for (int i = 0; i < 2; i++) { // LOOP
            total += i; // BODY
        }
        String h = greet("x"); // CALL
        total += depth(3);
        try {
            boom();
        } catch (IllegalStateException e) {
            total++; // CAUGHT
        }
        System.out.println(g + h + total); // PRINT
        boom();
    }
}
