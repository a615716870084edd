package jdk11;

// The stand-in VM's fixture: arithmetic, fields, arrays, strings, a
// caught exception and a second thread that prints.
public class Counter {
    static int total;
    static long big = 5000000000L;
    int step;
    char[] letters = new char[3];

    Counter(int step) {
        this.step = step;
        letters[0] = 'o';
        letters[1] = 'k';
    }

    int add(int n) {
        total = total + n * step;
        return total;
    }

    static int sum(int[] values) {
        int s = 0;
        for (int i = 0; i < values.length; i++) {
            s += values[i];
        }
        return s;
    }

    static int guarded(int n) {
        try {
            if (n > 2) {
                throw new Oops(n);
            }
            return n;
        } catch (Oops e) {
            return -e.code;
        }
    }

    public static void main(String[] args) throws Exception {
        Counter c = new Counter(3);
        c.add(4);
        System.out.println("counter start");
        int[] values = new int[4];
        values[0] = 1;
        values[3] = 10;
        System.out.println(sum(values) + c.add(1));
        System.out.println(guarded(7));
        System.out.println(big * 2 + 1);
        Worker w = new Worker("worker");
        w.start();
        w.join();
        System.out.println("counter done");
    }
}

class Oops extends Exception {
    int code;

    Oops(int code) {
        this.code = code;
    }
}
