public class IntArith {
    static int add(int a, int b) { return a + b; }
    public static void main(String[] args) {
        int a = 2147483647, b = 1;
        System.out.println(add(a, b));
        System.out.println(a * 3);
        System.out.println(-2147483648 / -1 == -2147483648);
        int m = -2147483648;
        System.out.println(m / -1);
        System.out.println(m % -1);
        System.out.println(-7 / 2 + " " + -7 % 2 + " " + 7 % -2);
        int x = 13;
        System.out.println((x << 30) + " " + (x >> 2) + " " + (-x >> 2) + " " + (-x >>> 28) + " " + (x << 33));
        System.out.println((x & 6) + " " + (x | 6) + " " + (x ^ 6) + " " + ~x);
        int z = 0;
        try {
            System.out.println(x / z);
        } catch (ArithmeticException e) {
            System.out.println("caught " + e.getMessage());
        }
        try {
            System.out.println(x % z);
        } catch (ArithmeticException e) {
            System.out.println("caught again " + e.getMessage());
        }
    }
}
