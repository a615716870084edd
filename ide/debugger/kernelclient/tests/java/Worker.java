/** A worker thread fills an array while the main thread waits for it, then reports. */
public class Worker {
    static int total;

    public static void main(String[] args) throws Exception {
        Thread worker = new Thread(new Runnable() {
            public void run() {
                total = work(4);
            }
        }, "worker");
        worker.start();
        worker.join();
        System.out.println("total " + total);
    }

    static int work(int n) {
        int[] parts = new int[n];
        int sum = 0;
        for (int i = 0; i < n; i++) {
            parts[i] = i * i; // WORK
            sum += parts[i];
        }
        return sum;
    }
}
