public class FloatDouble {
    public static void main(String[] args) {
        double d = 0.1 + 0.2;
        System.out.println(d);
        float f = 0.1f + 0.2f;
        System.out.println(f);
        System.out.println(1.0 / 0.0);
        System.out.println(-1.0 / 0.0);
        double zero = 0.0;
        System.out.println(zero / zero);
        System.out.println(10.5 % 3.0);
        System.out.println(-10.5 % 3.0);
        System.out.println((int) 3.99 + " " + (int) -3.99 + " " + (int) 1e20 + " " + (long) -1e30);
        double nan = zero / zero;
        System.out.println((int) nan + " " + (nan == nan) + " " + (nan != nan));
        System.out.println(100.0 * 1000000);
        System.out.println(1.5e-5);
        System.out.println(0.001);
        float g = 1.0f / 3;
        System.out.println(g);
        System.out.println((double) g);
        long big = 123456789012345L;
        System.out.println((float) (big / 1000000000));
        System.out.println((double) big);
        int n = 7;
        System.out.println(n / 2.0);
    }
}
