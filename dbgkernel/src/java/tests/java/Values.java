// The program the value tests drive: locals of every kind, fields, statics
// and constants, a String, an int[260], an object path a.b[3].c, an inner
// class's enclosing instance, a package class's static, a recursion four deep
// and a method called twice. Marked lines carry their marker as a comment.
import pkg.Util;

public class Values {
    static int counter = 7;
    static final int K = 42;
    static final long BIG = 5000000000L;
    static boolean lazyRan;
    static String label = "values";

    byte b = -1;
    char ch = 'A';
    short sh = (short) 0x8000;
    long big = -2;
    float f = 1.5f;
    double d = 2.25;
    boolean flag = true;
    int y = 11;
    Node a = new Node();

    static class Node {
        Node[] b = new Node[5];
        int c = 1;
    }

    // A class the program links but never initialises.
    static class Lazy {
        static final int K = 17;
        static final long L = 1L << 40;
        static int plain = 99;
        static {
            lazyRan = true;
        }
    }

    interface Shape {
        int SIDES = 4;
    }

    static class Square implements Shape {
        int side = 2;
    }

    class Inner {
        int z = 5;

        int read() {
            int sum = y + z; // INNER
            return sum;
        }
    }

    static int rec(int n) {
        if (n == 0)
            return n; // REC BASE
        return rec(n - 1) + n;
    }

    static int visit(int k) {
        int local = k * 10;
        return local + 1; // VISIT
    }

    int work() {
        int x = 41;
        String s = "hello";
        int[] arr = new int[260];
        for (int i = 0; i < arr.length; i++) arr[i] = i * 3;
        byte lb = -1;
        Object none = null;
        Square sq = new Square();
        int v = 5;
        long lv = 1L << 33;
        double dv = 0.5;
        char cv = 'q';
        boolean zv = true; // WORK
        System.out.println("v=" + v + " arr250=" + arr[250] + " counter=" + counter + " lv=" + lv); // PRINT
        return x + s.length() + lb + (none == null ? 0 : 1) + sq.side + (int) dv + cv + (zv ? 1 : 0);
    }

    public static void main(String[] args) throws Exception {
        int linked = Lazy.class.getDeclaredFields().length;
        Values o = new Values();
        o.a.b[3] = new Node();
        o.a.b[3].c = 33;
        Values.Inner in = o.new Inner();
        int seen = Util.count + Util.Inner.depth;
        o.work();
        rec(3);
        in.read();
        visit(1);
        int between = seen + linked; // BETWEEN
        visit(2);
        System.out.println("lazyRan=" + lazyRan + " between=" + between);
    }
}
