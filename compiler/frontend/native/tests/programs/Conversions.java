public class Conversions {
    static long widen(int i) { return i; }
    static double toD(long l) { return l; }
    public static void main(String[] args) {
        char c = 'x';
        long l = c;
        System.out.println(l);
        byte b = -5;
        long lb = b;
        System.out.println(lb);
        System.out.println(widen(-3));
        System.out.println(toD(1L << 53));
        int i = (int) 4000000000L;
        System.out.println(i);
        float f = (float) 16777217;
        System.out.println(f);
        short s = (short) -1;
        char cs = (char) s;
        System.out.println((int) cs);
        double d = 'a' + 0.5;
        System.out.println(d);
        System.out.println((byte) 3.7e3);
        System.out.println((char) 98.6);
        System.out.println(5 / 2 * 2.0);
    }
}
