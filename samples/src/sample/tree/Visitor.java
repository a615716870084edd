package sample.tree;

/** An operation over expression trees: one method per kind of node. */
public interface Visitor {
    Object visitLiteral(Literal n) throws Exception;

    Object visitName(Name n) throws Exception;

    Object visitUnary(Unary n) throws Exception;

    Object visitBinary(Binary n) throws Exception;

    Object visitConditional(Conditional n) throws Exception;

    Object visitCall(Call n) throws Exception;

    Object visitAssign(Assign n) throws Exception;
}
