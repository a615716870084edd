package stops;

// The program the kernel's stop tests drive, in the language twcomp reads as
// well as javac: marked lines (found by their comments), a string
// concatenation (invokedynamic under javac), a loop, a call to step into, a
// class loaded late, a caught exception, two threads with a line each, an
// uncaught exception in a thread of its own, and a thread that keeps writing
// its count to the file named by the first argument.
public class Stops {
    static volatile int ticks;
    static volatile int reached;

    static int twice(int n) {
        int r = n * 2; // TWICE
        return r; // TWICE RETURN
    }

    static void first() {
        reached++; // FIRST
    }

    static void second() {
        reached++; // SECOND
    }

    public static void main(String[] args) throws Exception {
        int total = 0; // MAIN
        Ticker ticker = new Ticker(args[0]);
        ticker.setDaemon(true);
        ticker.start();
        while (ticks < 3) Thread.sleep(5);
        String s = "n=" + total + args.length; // CONCAT
        for (int i = 0; i < 3; i++) { // LOOP
            total += twice(i); // BODY
        }
        total += new Derived().c;
        total += new Later().work(total); // CALL LATER
        try {
            Later.fail();
        } catch (IllegalStateException e) {
            total++; // CAUGHT
        }
        System.out.println(s + " total " + total); // PRINT
        Thread one = new Thread(new Pair(true), "one");
        Thread two = new Thread(new Pair(false), "two");
        one.start();
        two.start();
        one.join();
        two.join();
        Thread faulty = new Thread(new Faulty(), "faulty");
        faulty.start();
        faulty.join();
        System.exit(4);
    }
}

class Pair implements Runnable {
    private final boolean isFirst;

    Pair(boolean isFirst) {
        this.isFirst = isFirst;
    }

    public void run() {
        if (isFirst) Stops.first();
        else Stops.second();
    }
}

class Faulty implements Runnable {
    public void run() {
        throw new IllegalArgumentException("faulty"); // FAULTY
    }
}

class Ticker extends Thread {
    private final String path;

    Ticker(String path) {
        super("ticker");
        this.path = path;
    }

    public void run() {
        try {
            for (;;) {
                Stops.ticks++;
                java.io.FileOutputStream out = new java.io.FileOutputStream(path);
                out.write(String.valueOf(Stops.ticks).getBytes());
                out.close();
                Thread.sleep(2);
            }
        } catch (Exception e) {
            System.err.println("ticker: " + e);
        }
    }
}

// Fields on every side: the class, an interface and its superinterface, the
// superclass and its superclass.
interface Marker {
    int M = 2;
}

interface Consts extends Marker {
    int K = 1;
}

class Root {
    int r;
}

class Base extends Root {
    int a, b;
}

class Derived extends Base implements Consts {
    int c = 1;
}
