// Monitors: synchronized methods and blocks, the lock released on every way
// out of a block, wait and notify, threads joined for a fixed result.
public class Threads {
    private int count;
    private final Object lock = new Object();
    private boolean ready;

    synchronized void add(int n) {
        count += n;
    }

    static synchronized String tag(String s) {
        return "<" + s + ">";
    }

    int failInside() {
        synchronized (lock) {
            if (count >= 0) {
                throw new IllegalStateException("thrown while holding the lock");
            }
            return 1;
        }
    }

    int returnInside(int v) {
        synchronized (this) {
            synchronized (lock) {
                return v * 2;
            }
        }
    }

    void await() throws InterruptedException {
        synchronized (lock) {
            while (!ready) {
                lock.wait();
            }
        }
    }

    void signal() {
        synchronized (lock) {
            ready = true;
            lock.notifyAll();
        }
    }

    public static void main(String[] args) throws Exception {
        final Threads t = new Threads();
        Thread[] workers = new Thread[4];
        for (int i = 0; i < workers.length; i++) {
            final int id = i;
            workers[i] = new Thread() {
                public void run() {
                    for (int k = 0; k < 1000; k++) {
                        t.add(id + 1);
                    }
                }
            };
            workers[i].start();
        }
        for (int i = 0; i < workers.length; i++) {
            workers[i].join();
        }
        System.out.println("count " + t.count + " " + tag("done"));

        try {
            t.failInside();
        } catch (IllegalStateException e) {
            System.out.println(e.getMessage());
        }
        // another thread can take the lock that the exception left
        Thread taker = new Thread(new Runnable() {
            public void run() {
                synchronized (t.lock) {
                    System.out.println("lock taken by another thread");
                }
            }
        });
        taker.start();
        taker.join();
        System.out.println("returned " + t.returnInside(21));

        Thread waiter = new Thread() {
            public void run() {
                try {
                    t.await();
                    System.out.println("woken");
                } catch (InterruptedException e) {
                    System.out.println("interrupted");
                }
            }
        };
        waiter.start();
        t.signal();
        waiter.join();
        System.out.println("ready " + t.ready);
    }
}
