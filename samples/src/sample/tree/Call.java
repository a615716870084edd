package sample.tree;

public class Call extends Node {
    public final String function;
    public final Node[] args;

    public Call(String function, Node[] args, int column) {
        super(column);
        this.function = function;
        this.args = args;
    }

    public Object accept(Visitor v) throws Exception {
        return v.visitCall(this);
    }
}
