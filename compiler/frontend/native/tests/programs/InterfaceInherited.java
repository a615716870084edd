interface Op {
    int apply(int x);
    String name();
}
abstract class Named implements Op {
    public String name() { return "named"; }
}
class Double extends Named {
    public int apply(int x) { return 2 * x; }
}
class Square extends Double {
    public int apply(int x) { return x * x; }
    public String name() { return "square"; }
}
class Runner {
    public void run() { System.out.println("run from the superclass"); }
}
class Task extends Runner implements Runnable {
}
public class InterfaceInherited {
    public static void main(String[] args) {
        Op[] ops = {new Double(), new Square()};
        for (int i = 0; i < ops.length; i++) System.out.println(ops[i].name() + " " + ops[i].apply(7));
        Runnable r = new Task();
        r.run();
        Named n = new Square();
        System.out.println(n.name() + " " + n.apply(3));
    }
}
