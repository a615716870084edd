package sample.tree;

public class Binary extends Node {
    public final String op;
    public final Node left, right;

    public Binary(String op, Node left, Node right, int column) {
        super(column);
        this.op = op;
        this.left = left;
        this.right = right;
    }

    public Object accept(Visitor v) throws Exception {
        return v.visitBinary(this);
    }
}
