package sample.tree;

/**
 * A visitor that visits every node below the one it is given and answers
 * nothing; subclasses override what they are interested in and call super to
 * keep walking.
 */
public abstract class Walker implements Visitor {
    public Object visitLiteral(Literal n) throws Exception {
        return null;
    }

    public Object visitName(Name n) throws Exception {
        return null;
    }

    public Object visitUnary(Unary n) throws Exception {
        return n.operand.accept(this);
    }

    public Object visitBinary(Binary n) throws Exception {
        n.left.accept(this);
        return n.right.accept(this);
    }

    public Object visitConditional(Conditional n) throws Exception {
        n.cond.accept(this);
        n.then.accept(this);
        return n.otherwise.accept(this);
    }

    public Object visitCall(Call n) throws Exception {
        for (int i = 0; i < n.args.length; i++) {
            n.args[i].accept(this);
        }
        return null;
    }

    public Object visitAssign(Assign n) throws Exception {
        return n.value.accept(this);
    }
}
