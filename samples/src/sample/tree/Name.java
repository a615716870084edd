package sample.tree;

public class Name extends Node {
    public final String name;

    public Name(String name, int column) {
        super(column);
        this.name = name;
    }

    public Object accept(Visitor v) throws Exception {
        return v.visitName(this);
    }
}
