public class LongArith {
    public static void main(String[] args) {
        long a = 9223372036854775807L;
        System.out.println(a + 1);
        System.out.println(a * 2);
        long m = -9223372036854775808L;
        System.out.println(m / -1);
        System.out.println(m % -1);
        long x = 1234567890123L;
        System.out.println((x << 20) + " " + (x >> 7) + " " + (-x >>> 50) + " " + (x << 65));
        System.out.println((x & 0xFFFF) + " " + (x | 1) + " " + (x ^ -1L) + " " + ~x);
        int i = 100000;
        long p = i * i;
        long q = (long) i * i;
        System.out.println(p + " " + q);
        long z = 0;
        try {
            System.out.println(x / z);
        } catch (ArithmeticException e) {
            System.out.println("long " + e.getMessage());
        }
        System.out.println(x < a && m < x);
    }
}
