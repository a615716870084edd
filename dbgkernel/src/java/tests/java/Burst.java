// Threads that print in bursts while the main thread reaches a stop.
public class Burst {
    public static void main(String[] args) throws InterruptedException {
        Thread[] ts = new Thread[3];
        for (int t = 0; t < ts.length; ++t) {
            final int id = t;
            ts[t] = new Thread(() -> {
                for (int i = 0; i < 200; ++i) System.out.println("burst " + id + " " + i);
            }, "burst" + t);
            ts[t].start();
        }
        int stop = ts.length; // STOP
        for (Thread t : ts) t.join();
        System.exit(stop);
    }
}
