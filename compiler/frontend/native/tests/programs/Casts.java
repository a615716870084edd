class A { String who() { return "A"; } }
class B extends A { String who() { return "B"; } String onlyB() { return "onlyB"; } }
class C extends B { String who() { return "C"; } }
public class Casts {
    public static void main(String[] args) {
        A[] xs = {new A(), new B(), new C(), null};
        for (int i = 0; i < xs.length; i++) {
            A x = xs[i];
            String s = (x instanceof B) ? ((B) x).onlyB() + " " + x.who() : "not B";
            System.out.println(s + " " + (x instanceof C) + " " + (x instanceof A));
        }
        Object o = new C();
        B b = (B) o;
        System.out.println(b.who());
        A a = (A) null;
        System.out.println(a == null);
        try {
            C c = (C) xs[1];
            System.out.println("no");
        } catch (ClassCastException e) {
            System.out.println("B is not C");
        }
        Object arr = new int[3];
        System.out.println(arr instanceof int[]);
        System.out.println(arr instanceof Object);
    }
}
