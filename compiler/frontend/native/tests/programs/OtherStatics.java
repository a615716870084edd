interface Limits {
    int MAX = 10;
    String NAME = "limits";
}
class Registry {
    static int count;
    static String[] names = new String[Limits.MAX];
    static long total = 1L << 40;
    static void add(String n) { names[count++] = n; }
}
public class OtherStatics implements Limits {
    public static void main(String[] args) {
        Registry.add("a");
        Registry.add("b");
        Registry.count += 5;
        Registry.total++;
        System.out.println(Registry.count + " " + Registry.names[1] + " " + Registry.total + " " + MAX + " " + NAME);
        int[] copy = new int[MAX];
        System.out.println(copy.length);
        Registry.names[Registry.count - 6] += "!";
        System.out.println(Registry.names[1]);
    }
}
