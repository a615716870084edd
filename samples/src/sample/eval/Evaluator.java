package sample.eval;

import java.util.Hashtable;

import sample.tree.*;

/** Computes the value of a tree. Values are Long objects. */
public class Evaluator implements Visitor {
    /** Calls nested deeper than this are taken for endless recursion. */
    public static final int MAX_DEPTH = 200;

    private final Scope scope;
    private final Hashtable functions;
    private final int depth;

    public Evaluator(Scope scope, Hashtable functions) {
        this(scope, functions, 0);
    }

    private Evaluator(Scope scope, Hashtable functions, int depth) {
        this.scope = scope;
        this.functions = functions;
        this.depth = depth;
    }

    public long eval(Node n) throws EvalError {
        try {
            return ((Long) n.accept(this)).longValue();
        } catch (EvalError e) {
            throw e;
        } catch (Exception e) {
            throw new EvalError("internal failure: " + e, n.getColumn());
        }
    }

    private static Long box(long v) {
        return new Long(v);
    }

    private static long truth(boolean b) {
        return b ? 1 : 0;
    }

    public Object visitLiteral(Literal n) {
        return box(n.value);
    }

    public Object visitName(Name n) throws EvalError {
        return box(scope.get(n.name, n.getColumn()));
    }

    public Object visitUnary(Unary n) throws EvalError {
        long v = eval(n.operand);
        switch (n.op) {
        case '-':
            return box(-v);
        case '!':
            return box(truth(v == 0));
        case '~':
            return box(~v);
        }
        throw new EvalError("unknown operator " + n.op, n.getColumn());
    }

    public Object visitBinary(Binary n) throws EvalError {
        String op = n.op;
        long a = eval(n.left);
        // && and || evaluate their right operand only when needed
        if (op.equals("&&")) {
            return box(truth(a != 0 && eval(n.right) != 0));
        }
        if (op.equals("||")) {
            return box(truth(a != 0 || eval(n.right) != 0));
        }
        long b = eval(n.right);
        try {
            if (op.equals("+")) return box(a + b);
            if (op.equals("-")) return box(a - b);
            if (op.equals("*")) return box(a * b);
            if (op.equals("/")) return box(a / b);
            if (op.equals("%")) return box(a % b);
        } catch (ArithmeticException e) {
            throw new EvalError("division by zero", n.getColumn());
        }
        if (op.equals("<<")) return box(a << b);
        if (op.equals(">>")) return box(a >> b);
        if (op.equals("&")) return box(a & b);
        if (op.equals("|")) return box(a | b);
        if (op.equals("^")) return box(a ^ b);
        if (op.equals("==")) return box(truth(a == b));
        if (op.equals("!=")) return box(truth(a != b));
        if (op.equals("<")) return box(truth(a < b));
        if (op.equals("<=")) return box(truth(a <= b));
        if (op.equals(">")) return box(truth(a > b));
        if (op.equals(">=")) return box(truth(a >= b));
        throw new EvalError("unknown operator " + op, n.getColumn());
    }

    public Object visitConditional(Conditional n) throws EvalError {
        return box(eval(n.cond) != 0 ? eval(n.then) : eval(n.otherwise));
    }

    public Object visitCall(Call n) throws EvalError {
        long[] args = new long[n.args.length];
        for (int i = 0; i < args.length; i++) {
            args[i] = eval(n.args[i]);
        }
        Definition d = (Definition) functions.get(n.function);
        if (d != null) {
            return box(callUser(d, args, n));
        }
        Function f = Builtins.lookup(n.function);
        if (f == null) {
            throw new EvalError("unknown function " + n.function, n.getColumn());
        }
        int arity = f.arity();
        if (arity >= 0 ? args.length != arity : args.length == 0) {
            throw new EvalError(n.function + " takes " + (arity < 0 ? "at least 1" : String.valueOf(arity))
                    + " argument" + (arity == 1 || arity < 0 ? "" : "s") + ", not " + args.length, n.getColumn());
        }
        try {
            return box(f.apply(args));
        } catch (EvalError e) {
            // builtins do not know where they were called from
            throw new EvalError(e.getMessage(), n.getColumn());
        }
    }

    private long callUser(Definition d, long[] args, Call n) throws EvalError {
        if (args.length != d.params.length) {
            throw new EvalError(d.name + " takes " + d.params.length + " arguments, not " + args.length,
                    n.getColumn());
        }
        if (depth >= MAX_DEPTH) {
            throw new EvalError("calls nested too deeply in " + d.name, n.getColumn());
        }
        Scope local = new Scope(scope.root());
        for (int i = 0; i < args.length; i++) {
            local.set(d.params[i], args[i]);
        }
        return new Evaluator(local, functions, depth + 1).eval(d.body);
    }

    public Object visitAssign(Assign n) throws EvalError {
        long v = eval(n.value);
        scope.set(n.name, v);
        return box(v);
    }
}
