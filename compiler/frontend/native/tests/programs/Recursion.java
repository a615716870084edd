public class Recursion {
    static int moves;
    static void hanoi(int n, char from, char to, char via) {
        if (n == 0) return;
        hanoi(n - 1, from, via, to);
        moves++;
        hanoi(n - 1, via, to, from);
    }
    static int ackermann(int m, int n) {
        if (m == 0) return n + 1;
        if (n == 0) return ackermann(m - 1, 1);
        return ackermann(m - 1, ackermann(m, n - 1));
    }
    static long power(long b, int e) {
        if (e == 0) return 1;
        long h = power(b, e / 2);
        return e % 2 == 0 ? h * h : h * h * b;
    }
    static int gcd(int a, int b) { return b == 0 ? a : gcd(b, a % b); }
    public static void main(String[] args) {
        hanoi(10, 'a', 'c', 'b');
        System.out.println(moves);
        System.out.println(ackermann(2, 3));
        System.out.println(power(3, 39));
        System.out.println(gcd(1071, 462));
    }
}
