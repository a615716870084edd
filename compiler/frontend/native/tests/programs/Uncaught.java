public class Uncaught {
    static void deep(int n) {
        if (n == 0) throw new IllegalStateException("gave up");
        deep(n - 1);
    }
    public static void main(String[] args) {
        System.out.println("before");
        try {
            deep(3);
        } finally {
            System.out.println("finally runs");
        }
        System.out.println("never");
    }
}
