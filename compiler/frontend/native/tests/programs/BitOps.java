public class BitOps {
    static int bitCount(int x) {
        int c = 0;
        while (x != 0) {
            x &= x - 1;
            c++;
        }
        return c;
    }
    static int reverse(int x) {
        int r = 0;
        for (int i = 0; i < 32; i++) {
            r = (r << 1) | (x & 1);
            x >>>= 1;
        }
        return r;
    }
    public static void main(String[] args) {
        System.out.println(bitCount(-1) + " " + bitCount(255) + " " + bitCount(0x55555555));
        System.out.println(reverse(1) + " " + reverse(0xF0));
        long l = -1L;
        l >>>= 60;
        System.out.println(l);
        int s = -16;
        s >>= 2;
        System.out.println(s);
        s <<= 29;
        System.out.println(s);
        int m = 0x0F0F;
        m ^= 0xFFFF;
        m |= 1;
        System.out.println(m);
        long big = 1L << 62;
        big |= 1;
        System.out.println(big + " " + (big >> 61) + " " + (big >>> 61));
        int[] u = {-64, -64};
        int k = 0;
        u[k] >>>= ++k + 1;
        System.out.println(u[0] + " " + k);
        char c = 'a';
        c <<= 1;
        System.out.println((int) c);
    }
}
