public class Finally {
    static String log = "";
    static int f(int x) {
        try {
            log += "t";
            if (x == 0) return 10;
            if (x == 1) throw new RuntimeException("one");
            log += "n";
        } catch (RuntimeException e) {
            log += "c";
            return 20;
        } finally {
            log += "f";
        }
        return 30;
    }
    static int g() {
        int i = 0;
        try {
            i = 1;
            return i;
        } finally {
            i = 2;
            log += i;
        }
    }
    static int h() {
        try {
            return 1;
        } finally {
            return 2;
        }
    }
    public static void main(String[] args) {
        System.out.println(f(0) + " " + f(1) + " " + f(2) + " " + log);
        log = "";
        System.out.println(g() + " " + log + " " + h());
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
        System.out.println(n);
        try {
            try {
                throw new RuntimeException("inner");
            } finally {
                System.out.println("finally first");
            }
        } catch (RuntimeException e) {
            System.out.println("then " + e.getMessage());
        }
    }
}
