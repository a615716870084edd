abstract class Expr {
    abstract int eval();
    String show() { return "" + eval(); }
}
class Num extends Expr {
    int v;
    Num(int v) { this.v = v; }
    int eval() { return v; }
}
class Add extends Expr {
    Expr l, r;
    Add(Expr l, Expr r) { this.l = l; this.r = r; }
    int eval() { return l.eval() + r.eval(); }
    String show() { return "(" + l.show() + "+" + r.show() + ")"; }
}
class Mul extends Expr {
    Expr l, r;
    Mul(Expr l, Expr r) { this.l = l; this.r = r; }
    int eval() { return l.eval() * r.eval(); }
    String show() { return l.show() + "*" + r.show(); }
}
public class Abstracts {
    public static void main(String[] args) {
        Expr e = new Mul(new Add(new Num(2), new Num(3)), new Add(new Num(4), new Mul(new Num(5), new Num(6))));
        System.out.println(e.show() + " = " + e.eval());
    }
}
