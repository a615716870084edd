public class Overloads {
    static String f(int x) { return "int " + x; }
    static String f(long x) { return "long " + x; }
    static String f(double x) { return "double " + x; }
    static String f(char x) { return "char " + x; }
    static String f(String x) { return "String " + x; }
    static String f(Object x) { return "Object"; }
    String g(int a, int b) { return "g2 " + (a + b); }
    String g(int a) { return "g1 " + a; }
    public static void main(String[] args) {
        byte b = 3;
        short s = 4;
        System.out.println(f(b) + "; " + f(s) + "; " + f(5) + "; " + f(6L) + "; " + f(7.5f) + "; " + f('c') + "; " + f("s") + "; " + f(new int[0]));
        Overloads o = new Overloads();
        System.out.println(o.g(1) + " " + o.g(1, 2));
    }
}
