public class StaticCalls {
    static int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }
    static long fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
    static double half(double d) { return d / 2; }
    static void show(String s, int n) { System.out.println(s + "=" + n); }
    static boolean even(int n) { return n == 0 ? true : odd(n - 1); }
    static boolean odd(int n) { return n == 0 ? false : even(n - 1); }
    public static void main(String[] args) {
        System.out.println(fact(10));
        System.out.println(fib(20));
        System.out.println(half(7));
        show("seven", 7);
        System.out.println(even(10) + " " + odd(7) + " " + even(3));
        fib(5);
        half(3);
    }
}
