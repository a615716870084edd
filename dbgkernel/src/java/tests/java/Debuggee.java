// The program the agent tests debug: one long output line, a class loaded
// after start-up, a line to stop at, its own output and exit code.
public class Debuggee {
    static class Worker {
        int hello() {
            return 41;
        }
    }

    public static void main(String[] args) {
        System.out.println("x".repeat(300));
        int v = new Worker().hello();
        System.out.println("value " + (v + 1)); // STOP HERE
        System.err.println("to stderr");
        System.exit(args.length > 0 ? Integer.parseInt(args[0]) : 7);
    }
}
