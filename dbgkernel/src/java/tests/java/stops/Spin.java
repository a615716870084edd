package stops;

// Runs until the file named by its first argument exists, passing one line
// again and again: breakpoints are set and cleared there while it runs.
public class Spin {
    static int passes;

    static void pass() {
        passes++; // PASS
    }

    public static void main(String[] args) throws Exception {
        java.io.File stop = new java.io.File(args[0]);
        while (!stop.exists()) {
            pass();
            Thread.sleep(1);
        }
        System.out.println("passes " + (passes > 0));
    }
}
