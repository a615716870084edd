class Base {
    static String log = "";
    static { log += "B"; }
    int id;
    Base() { id = 1; log += "b"; }
}
class Derived extends Base {
    static { log += "D"; }
    Derived() { super(); id += 10; log += "d"; }
}
public class StaticOrder {
    public static void main(String[] args) {
        Derived d = new Derived();
        System.out.println(Base.log + " " + d.id);
        new Base();
        System.out.println(Base.log);
    }
}
