// Arithmetic, conversions, operators and their evaluation order.
public class Expressions {
    static int calls;
    static int field = 5;
    int instance = 3;

    static int tick(int v) {
        calls++;
        System.out.print("[" + v + "]");
        return v;
    }

    static boolean yes(String s) {
        System.out.print(s);
        return true;
    }

    static boolean no(String s) {
        System.out.print(s);
        return false;
    }

    public static void main(String[] args) {
        int i = 7, j = -3;
        System.out.println(i / j + " " + i % j + " " + -i / 2 + " " + -i % 2);
        System.out.println((i << 29) + " " + (j >> 1) + " " + (j >>> 28) + " " + (1 << 33) + " " + (1L << 33));
        long big = Long.MAX_VALUE;
        System.out.println(big + 1 + " " + (big >>> 60) + " " + (int) big + " " + (short) 70000 + " " + (byte) 200);
        System.out.println(Integer.MIN_VALUE / -1 + " " + Integer.MIN_VALUE % -1 + " " + Math.abs(Integer.MIN_VALUE));
        double d = 1e300;
        System.out.println((int) (d * d) + " " + (long) -d + " " + (int) Double.NaN + " " + (char) 65.7 + " " + (int) 'z');
        float f = 0.1f;
        System.out.println(f + 0.2f + " " + (f + 0.2) + " " + (double) f + " " + 1.0 / 0 + " " + -1.0 / 0 + " " + 0.0 / 0);
        System.out.println((0.0 == -0.0) + " " + (Double.NaN != Double.NaN) + " " + (Double.NaN < 1) + " " + (1 / -0.0));
        System.out.println(5.5 % 2 + " " + -5.5 % 2 + " " + 7 / 2 * 2.0 + " " + 7 / 2.0 * 2);

        byte b = 10;
        b += 300;
        short s = 1;
        s *= 1000;
        s *= 1000;
        char c = 'a';
        c += 2;
        c++;
        int k = 10;
        k >>= 1;
        k ^= 0xff;
        k %= 17;
        long l = 1;
        l <<= 40;
        l |= 3;
        double dd = 10;
        dd /= 4;
        System.out.println(b + " " + s + " " + c + " " + k + " " + l + " " + dd);

        int[] arr = { 1, 2, 3 };
        int x = 0;
        arr[x++] += 10;
        arr[++x] *= arr[x - 1];
        System.out.println(arr[0] + " " + arr[1] + " " + arr[2] + " " + x);
        int y = x++ + ++x;
        int z = y-- - --y;
        System.out.println(x + " " + y + " " + z);
        field++;
        field += field++ + ++field;
        Expressions e = new Expressions();
        e.instance *= e.instance-- + 2;
        System.out.println(field + " " + e.instance);

        // evaluation order: left to right, operands before the operation
        int r = tick(1) + tick(2) * tick(3);
        System.out.println(" = " + r + " after " + calls + " calls");
        int[] target = new int[3];
        int idx = 0;
        target[idx] = idx = 2;
        System.out.println(target[0] + " " + target[2] + " " + idx);

        boolean t = yes("a") || no("b");
        boolean u = no("c") && yes("d");
        boolean v = no("e") | yes("f");
        boolean w = yes("g") & no("h") ^ yes("i");
        System.out.println(" " + t + u + v + w);

        int m = 5;
        Object o = m > 3 ? (Object) "big" : new Integer(m);
        long mixed = m > 3 ? m : 10L;
        double widen = true ? 1 : 2.0;
        char ch = false ? 'x' : 66;
        System.out.println(o + " " + mixed + " " + widen + " " + ch + " " + (m < 3 ? 'y' : 'n'));

        final int K = 3;
        final String S = "con" + "st" + K;
        System.out.println(S + " " + (S == "const3") + " " + (K * 1000000 * 1000) + " " + ~K + " " + -K + " " + +K);
        System.out.println((i & j) + " " + (i | j) + " " + (i ^ j) + " " + (~i) + " " + (!(i > j)));
        System.out.println((i > j) + " " + (i >= 7) + " " + (j <= -4) + " " + (i == 7L) + " " + ('a' < 98));

        Object str = "text";
        System.out.println((str instanceof String) + " " + (str instanceof Comparable) + " " + (null instanceof Object)
                + " " + (str instanceof Object));
        char[] hex = "0123456789abcdef".toCharArray();
        int value = 0xCAFE;
        String out = "";
        for (int n = 12; n >= 0; n -= 4) {
            out += hex[(value >> n) & 15];
        }
        System.out.println(out + " " + 0x7fffffff + " " + 0xffffffff + " " + 017 + " " + 0x8000000000000000L + " " + 'A' + 1);
    }
}
