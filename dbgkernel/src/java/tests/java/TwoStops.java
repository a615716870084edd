// Two threads, each reaching a line of its own.
public class TwoStops {
    static volatile int reached;

    static void first() {
        reached++; // FIRST
    }

    static void second() {
        reached++; // SECOND
    }

    public static void main(String[] args) throws InterruptedException {
        Thread one = new Thread(TwoStops::first, "one");
        Thread two = new Thread(TwoStops::second, "two");
        one.start();
        two.start();
        one.join();
        two.join();
        System.exit(3);
    }
}
