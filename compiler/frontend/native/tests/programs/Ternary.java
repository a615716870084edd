public class Ternary {
    static int sign(long v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
    public static void main(String[] args) {
        System.out.println(sign(-5) + " " + sign(0) + " " + sign(99));
        int a = 3, b = 7;
        int max = a > b ? a : b;
        double mixed = a > b ? 1 : 2.5;
        long lg = a < b ? a : 10L;
        String s = a == 3 ? "three" : null;
        System.out.println(max + " " + mixed + " " + lg + " " + s);
        boolean t = a < b;
        System.out.println(t ? (b > 5 ? "b>5" : "b<=5") : "no");
        char c = t ? 'y' : 'n';
        System.out.println(c);
    }
}
