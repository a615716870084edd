import java.io.File;

/** Runs until the file named by its argument exists, then works and ends. */
public class Waiter {
    public static void main(String[] args) throws Exception {
        File go = new File(args[0]);
        while (!go.exists()) {
            Thread.sleep(10);
        }
        System.out.println("sum " + work(20));
    }

    static int work(int n) {
        int sum = 0; // WORK
        for (int i = 0; i < n; i++) {
            sum += i;
        }
        return sum;
    }
}
