package jdk11;

// Ends with an exception no handler catches.
public class Fails {
    static void deeper(int n) throws Oops {
        throw new Oops(n);
    }

    public static void main(String[] args) throws Exception {
        System.out.println("failing");
        deeper(5);
        System.out.println("not reached");
    }
}
