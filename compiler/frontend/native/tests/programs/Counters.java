public class Counters {
    static int instances;
    final int id;
    int hits;
    Counters() { id = ++instances; }
    Counters hit() { hits++; return this; }
    public static void main(String[] args) {
        Counters a = new Counters(), b = new Counters();
        a.hit().hit().hit();
        b.hit();
        Counters[] all = {a, b, new Counters()};
        int total = 0;
        for (int i = 0; i < all.length; i++) total += all[i].hits * all[i].id;
        System.out.println(total + " " + instances);
    }
}
