class Config {
    static int base = compute();
    static String name;
    static int[] table = new int[4];
    static {
        name = "cfg" + base;
        for (int i = 0; i < table.length; i++) table[i] = base * i;
        System.out.println("Config ready");
    }
    static int compute() {
        System.out.println("computing");
        return 7;
    }
}
class Lazy {
    static { System.out.println("Lazy initialised"); }
    static int value = 42;
    static void touch() { System.out.println("touch " + value); }
}
public class StaticInit {
    static int counter = 100;
    static { System.out.println("main class first: " + counter); }
    public static void main(String[] args) {
        System.out.println("main starts");
        System.out.println(Config.name + " " + Config.table[3]);
        System.out.println(Config.base);
        Lazy.touch();
        Lazy.touch();
        counter++;
        System.out.println(counter);
    }
}
