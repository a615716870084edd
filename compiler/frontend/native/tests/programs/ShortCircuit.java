public class ShortCircuit {
    static int evals;
    static boolean yes() { evals++; return true; }
    static boolean no() { evals++; return false; }
    public static void main(String[] args) {
        boolean r = no() && yes();
        System.out.println(r + " " + evals);
        r = yes() || no();
        System.out.println(r + " " + evals);
        r = no() || (yes() && no());
        System.out.println(r + " " + evals);
        r = no() & yes();
        System.out.println(r + " " + evals);
        r = yes() | no();
        System.out.println(r + " " + evals);
        r = yes() ^ yes();
        System.out.println(r + " " + evals);
        int[] a = null;
        boolean safe = a != null && a.length > 0;
        System.out.println(safe);
    }
}
