package jdk11;

// Three activations of one method, each with its own argument.
public class Recur {
    static int depth(int n) {
        if (n == 0) {
            return 0;
        }
        int below = depth(n - 1);
        return below + n;
    }

    public static void main(String[] args) {
        int r = depth(2);
        System.out.println(r);
    }
}
