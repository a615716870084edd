public class SyncReturn {
    static Object m = new Object();
    static int calls;
    static Object pick() { calls++; return m; }
    static int f(int x) {
        synchronized (pick()) {
            if (x > 0) return x * 10;
        }
        return -1;
    }
    public static void main(String[] args) {
        System.out.println(f(3) + " " + f(-3) + " " + calls);
    }
}
