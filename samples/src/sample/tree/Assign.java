package sample.tree;

public class Assign extends Node {
    public final String name;
    public final Node value;

    public Assign(String name, Node value, int column) {
        super(column);
        this.name = name;
        this.value = value;
    }

    public Object accept(Visitor v) throws Exception {
        return v.visitAssign(this);
    }
}
