package sample.tree;

public class Literal extends Node {
    public final long value;

    public Literal(long value, int column) {
        super(column);
        this.value = value;
    }

    public Object accept(Visitor v) throws Exception {
        return v.visitLiteral(this);
    }
}
