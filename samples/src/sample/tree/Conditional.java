package sample.tree;

public class Conditional extends Node {
    public final Node cond, then, otherwise;

    public Conditional(Node cond, Node then, Node otherwise, int column) {
        super(column);
        this.cond = cond;
        this.then = then;
        this.otherwise = otherwise;
    }

    public Object accept(Visitor v) throws Exception {
        return v.visitConditional(this);
    }
}
