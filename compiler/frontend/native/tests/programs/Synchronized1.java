public class Synchronized1 {
    int count;
    static int lockCalls;
    static Object lock = new Object();
    synchronized void inc() { count++; }
    synchronized int get() { return count; }
    static synchronized int twice(int x) { return x * 2; }
    static Object theLock() {
        lockCalls++;
        return lock;
    }
    public static void main(String[] args) {
        Synchronized1 s = new Synchronized1();
        for (int i = 0; i < 5; i++) s.inc();
        System.out.println(s.get() + " " + twice(21));
        synchronized (theLock()) {
            s.inc();
        }
        System.out.println("lock expression ran " + lockCalls + " time(s)");
        synchronized (s) {
            synchronized (lock) {
                s.inc();
            }
        }
        System.out.println(s.get());
        try {
            synchronized (theLock()) {
                throw new RuntimeException("inside");
            }
        } catch (RuntimeException e) {
            System.out.println("released after " + e.getMessage() + " " + lockCalls);
        }
        int r = 0;
        for (int i = 0; i < 3; i++) {
            synchronized (s) {
                if (i == 1) continue;
                r += i;
            }
        }
        System.out.println(r);
    }
}
