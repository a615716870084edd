// Throwing, catching, finally on every way out, and the JVM's own exceptions.
class AppException extends Exception {
    final int code;

    AppException(String message, int code) {
        super(message);
        this.code = code;
    }
}

class DeepException extends AppException {
    DeepException(String message) {
        super("deep: " + message, 99);
    }
}

public class Exceptions {
    static String trace = "";

    static void fail(int how) throws AppException {
        switch (how) {
        case 0:
            throw new AppException("plain", 1);
        case 1:
            throw new DeepException("nested");
        case 2:
            throw new IllegalStateException("state");
        case 3: {
            int[] a = new int[2];
            a[how] = 1;
        }
        case 4: {
            Object o = null;
            o.hashCode();
        }
        case 5: {
            int zero = how - 5;
            trace += 10 / zero;
        }
        case 6: {
            Object s = "s";
            Integer i = (Integer) s;
            trace += i;
        }
        case 7:
            throw new Error("an error");
        }
        trace += "ok ";
    }

    static String classify(int how) {
        try {
            fail(how);
            return "none";
        } catch (DeepException e) {
            return "Deep(" + e.getMessage() + "," + e.code + ")";
        } catch (AppException e) {
            return "App(" + e.getMessage() + "," + e.code + ")";
        } catch (ArrayIndexOutOfBoundsException e) {
            return "AIOOBE";
        } catch (NullPointerException e) {
            return "NPE";
        } catch (ArithmeticException e) {
            return "Arith(" + e.getMessage() + ")";
        } catch (RuntimeException e) {
            return "Runtime(" + e.getClass().getName() + ")";
        } catch (Throwable t) {
            return "Throwable(" + t.getMessage() + ")";
        } finally {
            trace += how;
        }
    }

    static int finallyWins() {
        try {
            return 1;
        } finally {
            return 2;
        }
    }

    static int finallyAfterReturn() {
        int x = 10;
        try {
            return x;
        } finally {
            x = 20;
            trace += "f" + x;
        }
    }

    static int loopWithFinally() {
        int n = 0;
        for (int i = 0; i < 5; i++) {
            try {
                if (i == 1) continue;
                if (i == 3) break;
                n += 10;
            } finally {
                n++;
            }
        }
        return n;
    }

    static String nested() {
        String s = "";
        try {
            try {
                throw new RuntimeException("inner");
            } finally {
                s += "f1 ";
            }
        } catch (RuntimeException e) {
            s += "caught " + e.getMessage() + " ";
            try {
                throw new AppException("again", 2);
            } catch (AppException e2) {
                s += "caught2 " + e2.code + " ";
            } finally {
                s += "f2 ";
            }
        } finally {
            s += "f3";
        }
        return s;
    }

    static void rethrow() throws AppException {
        try {
            fail(0);
        } catch (AppException e) {
            trace += "rethrowing ";
            throw e;
        }
    }

    static int depth(int n) throws AppException {
        if (n == 0) {
            throw new AppException("bottom", n);
        }
        try {
            return depth(n - 1);
        } finally {
            trace += "u" + n;
        }
    }

    public static void main(String[] args) {
        for (int i = 0; i <= 8; i++) {
            System.out.println(i + ": " + classify(i));
        }
        System.out.println(trace);
        trace = "";
        System.out.println(finallyWins() + " " + finallyAfterReturn() + " " + trace + " " + loopWithFinally());
        System.out.println(nested());
        trace = "";
        try {
            rethrow();
        } catch (AppException e) {
            System.out.println(trace + e.getMessage());
        }
        trace = "";
        try {
            depth(4);
        } catch (AppException e) {
            System.out.println(trace + " " + e.getMessage());
        }
        try {
            throw new DeepException("direct");
        } catch (Exception e) {
            System.out.println((e instanceof AppException) + " " + e.getMessage());
        }
        Throwable t = new Throwable("plain throwable");
        System.out.println(t.getMessage() + " " + new RuntimeException().getMessage());
    }
}
