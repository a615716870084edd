// Jumps through finally blocks and monitors, labelled blocks, slot reuse.
public class Flow {
    static String log = "";

    static int jumps(int n) {
        int r = 0;
        for (int i = 0; i < n; i++) {
            try {
                try {
                    switch (i % 4) {
                    case 0:
                        continue;
                    case 1:
                        r += 10;
                        break;
                    case 2:
                        if (i > 5) return r;
                        break;
                    default:
                        r += 100;
                    }
                } finally {
                    log += "i" + i;
                }
            } finally {
                r++;
            }
        }
        return r;
    }

    static int block(int v) {
        int r = 0;
        done:
        {
            if (v < 0) break done;
            r = v * 2;
            inner:
            {
                if (v > 10) break inner;
                r++;
            }
            r += 1000;
        }
        return r;
    }

    static String slots(boolean b) {
        String out = "";
        if (b) {
            long x = 1L << 35;
            double y = 0.5;
            out += x + y;
        } else {
            int x = 3;
            Object y = "obj";
            out += x + "" + y;
        }
        {
            char c = 'c';
            float f = 2.5f;
            out += c + "" + f;
        }
        return out;
    }

    static int doContinue() {
        int i = 0, s = 0;
        do {
            i++;
            if (i % 2 == 0) continue;
            s += i;
        } while (i < 9);
        return s;
    }

    static final Object lock = new Object();

    static int syncReturn(int v) {
        for (int i = 0; ; i++) {
            synchronized (lock) {
                try {
                    if (i == v) return i * 10;
                } finally {
                    log += "s";
                }
            }
        }
    }

    static long catchWide() {
        long acc = 5;
        try {
            acc *= 3;
            throw new RuntimeException("x");
        } catch (RuntimeException e) {
            double d = acc / 2.0;
            acc += (long) d;
        } finally {
            acc = -acc;
        }
        return acc;
    }

    public static void main(String[] args) {
        System.out.println(jumps(8) + " " + log);
        log = "";
        System.out.println(block(-1) + " " + block(4) + " " + block(20));
        System.out.println(slots(true) + " " + slots(false));
        System.out.println(doContinue() + " " + syncReturn(3) + " " + log + " " + catchWide());
    }
}
