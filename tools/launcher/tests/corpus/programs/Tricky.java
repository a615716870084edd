// Code shapes that need care in the generator: dup forms for wide values,
// compound assignments on every kind of place, constant switch labels.
public class Tricky {
    static long sl;
    static double sd = 1;
    long il;
    double id;
    String is = "";
    static String ss;

    static int three() {
        return 3;
    }

    public static void main(String[] args) {
        long a, b, c;
        a = b = c = 5L;
        double[] ds = new double[3];
        long[] ls = new long[3];
        int i = 0;
        ds[i++] = ds[i] = 2.5;
        ls[0] = ls[1] = ls[2] = -1L;
        Tricky t = new Tricky();
        t.id = t.il = 7;
        sl = (long) (sd = 3.5);
        long x = ++ls[1] + ls[2]--;
        double y = t.id++ + ++t.id;
        sl += sl++ * 2;
        sd *= sd--;
        System.out.println(a + b + c + " " + ds[0] + ds[1] + " " + ls[0] + ls[1] + ls[2] + " " + x + " " + y + " " + sl + " " + sd
                + " " + t.il + " " + t.id);

        String[] strs = { "a", "b" };
        int k = 0;
        strs[k++] += "x" + k;
        t.is += 1 + 2;
        t.is += 'c';
        ss = "s";
        ss += null;
        ss += 1.0f;
        System.out.println(strs[0] + strs[1] + k + " " + t.is + " " + ss);

        int j = 5;
        j = j++;
        int m = j++ + j++;
        char ch = 'a';
        ch *= 1.5;
        short sh = 10;
        sh >>= 1;
        sh -= 100000;
        byte by = (byte) 0x80;
        by >>>= 1;
        int q = 17;
        q /= 0.5;
        System.out.println(j + " " + m + " " + (int) ch + " " + sh + " " + by + " " + q);

        final int C1 = 1;
        final char C2 = 'z';
        for (int v = -1; v < 4; v++) {
            switch (v) {
            case C1:
                System.out.print("one ");
                break;
            case C1 + 1:
                System.out.print("two ");
                break;
            case C2 - 'z' - 1:
                System.out.print("minus ");
                break;
            case (int) 3.9:
                System.out.print("three ");
                break;
            default:
                System.out.print("d" + v + " ");
            }
        }
        System.out.println();
        switch ('q') {
        case 'q':
            System.out.println("char switch");
        }
        switch (three()) {
        }
        long big = 1L << 40;
        int shift = 65;
        System.out.println((big >> shift) + " " + (big << -1) + " " + (1 << shift) + " " + (-1 >>> 63) + " " + (-1L >>> 63));
        boolean f = false;
        f |= true;
        f &= !f;
        f ^= true;
        int n = f ? 1 : 0;
        Object o = n > 0 ? "yes" : (Object) new int[] { 1 };
        System.out.println(f + " " + n + " " + o + " " + (o instanceof int[]));
        double nan = 0.0 / 0;
        System.out.println((nan > 0) + " " + (nan < 0) + " " + (nan == nan) + " " + !(nan >= 0) + " " + (nan != 1) + " "
                + (Float.NaN > Float.NaN) + " " + ((float) nan != (float) nan));
        long cmp = 3;
        float fl = 2f;
        System.out.println((cmp > 2 ? "gt" : "le") + (fl <= 2 ? " le" : " gt") + (cmp == 3L ? " eq" : " ne"));
        int[][] grid = new int[2][2];
        grid[1][1] += 5;
        grid[1][1] <<= 2;
        grid[0] = grid[1];
        grid[0][0]--;
        System.out.println(grid[0][0] + " " + grid[1][0] + " " + grid[1][1]);
        String s = null;
        System.out.println(s + null + 'c' + 1 + 2L + 3.0f + 4.0 + true + new char[] { 'h', 'i' }.length);
        Object on = null;
        System.out.println("null: " + on + " " + (on == null));
        System.out.println(Integer.MAX_VALUE + 1 + " " + (Long.MIN_VALUE - 1) + " " + (byte) 127 + (byte) 128 + " " + (char) -1 / 2);
        System.out.println((5 & 3) + (5 | 3) * 2 - (5 ^ 3) % 4 + (~5 >> 1) + " " + (-17 % 5) + " " + (-17 / 5) + " " + (17 % -5));
    }
}
