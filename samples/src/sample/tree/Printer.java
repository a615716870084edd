package sample.tree;

/** Prints a tree with every operation in parentheses. */
public class Printer implements Visitor {
    public Object visitLiteral(Literal n) {
        return Long.toString(n.value);
    }

    public Object visitName(Name n) {
        return n.name;
    }

    public Object visitUnary(Unary n) throws Exception {
        return "(" + n.op + n.operand.accept(this) + ")";
    }

    public Object visitBinary(Binary n) throws Exception {
        return "(" + n.left.accept(this) + " " + n.op + " " + n.right.accept(this) + ")";
    }

    public Object visitConditional(Conditional n) throws Exception {
        return "(" + n.cond.accept(this) + " ? " + n.then.accept(this) + " : " + n.otherwise.accept(this) + ")";
    }

    public Object visitCall(Call n) throws Exception {
        StringBuffer b = new StringBuffer(n.function).append('(');
        for (int i = 0; i < n.args.length; i++) {
            if (i > 0) {
                b.append(", ");
            }
            b.append(n.args[i].accept(this));
        }
        return b.append(')').toString();
    }

    public Object visitAssign(Assign n) throws Exception {
        return n.name + " = " + n.value.accept(this);
    }
}
