public class Exceptions2 {
    static String trace = "";
    static void thrower(int k) {
        try {
            try {
                if (k == 1) throw new IllegalArgumentException("arg");
                if (k == 2) throw new IllegalStateException("state");
                trace += "ok ";
            } catch (IllegalArgumentException e) {
                trace += "inner:" + e.getMessage() + " ";
                throw new RuntimeException("rethrown");
            } finally {
                trace += "f1 ";
            }
        } finally {
            trace += "f2 ";
        }
    }
    static int depth(int n) {
        if (n == 0) throw new ArithmeticException("bottom");
        try {
            return depth(n - 1);
        } finally {
            trace += n;
        }
    }
    public static void main(String[] args) {
        for (int k = 0; k < 3; k++) {
            try {
                thrower(k);
            } catch (RuntimeException e) {
                trace += "outer:" + e.getMessage() + " ";
            }
        }
        System.out.println(trace);
        trace = "";
        try {
            depth(4);
        } catch (ArithmeticException e) {
            System.out.println(e.getMessage() + " " + trace);
        }
        try {
            throw new Error("an error");
        } catch (Throwable t) {
            System.out.println("throwable " + t.getMessage());
        }
        int x = 0;
        try {
            x = 1 / x;
        } catch (Exception e) {
            System.out.println("exception " + e.getMessage());
        }
    }
}
