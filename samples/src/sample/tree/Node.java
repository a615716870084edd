package sample.tree;

/** A node of an expression tree. */
public abstract class Node {
    private final int column;

    protected Node(int column) {
        this.column = column;
    }

    public int getColumn() {
        return column;
    }

    public abstract Object accept(Visitor v) throws Exception;

    /** The expression in fully parenthesised form. */
    public String toString() {
        try {
            return (String) accept(new Printer());
        } catch (Exception e) {
            return "<" + e.getMessage() + ">";
        }
    }
}
