package sample.tree;

public class Unary extends Node {
    public final char op;
    public final Node operand;

    public Unary(char op, Node operand, int column) {
        super(column);
        this.op = op;
        this.operand = operand;
    }

    public Object accept(Visitor v) throws Exception {
        return v.visitUnary(this);
    }
}
