// The program both debuggers drive: a method hit many times, then a loop
// whose lines are stepped over.
public class BenchTarget {
    static long sink;

    static void hit(int i) {
        sink += i; // HIT
    }

    public static void main(String[] args) {
        int n = Integer.parseInt(args[0]);
        for (int i = 0; i < n; i++) hit(i);
        long s = 0;
        for (int k = 0; k < 1000000; k++) {
            s += k; // BODY
        }
        sink += s;
        System.exit(0);
    }
}
