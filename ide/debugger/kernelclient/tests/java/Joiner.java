import java.io.File;

/** A worker thread ends while the main thread goes on, which then waits for "joiner.go" in its folder. */
public class Joiner {
    static int total;

    public static void main(String[] args) throws Exception {
        Thread worker = new Thread(new Runnable() {
            public void run() {
                total = work(3);
            }
        }, "worker");
        worker.start(); // START
        worker.join();
        File go = new File("joiner.go");
        for (int i = 0; i < 3000 && !go.exists(); i++) {
            Thread.sleep(10);
        }
        System.out.println("total " + total);
    }

    static int work(int n) {
        int sum = 0;
        for (int i = 0; i < n; i++) {
            sum += i; // WORK
        }
        return sum;
    }
}
