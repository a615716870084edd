package sample.lang;

import java.util.Vector;

import sample.tree.*;

/**
 * Parses one line: "def f(a, b) = expression", "name = expression" or an
 * expression. Operators bind as in Java; "a ? b : c" is the conditional.
 */
public class Parser implements TokenKinds {
    /** Binary operators, from the loosest to the tightest. */
    private static final String[][] LEVELS = {
        { "||" }, { "&&" }, { "|" }, { "^" }, { "&" }, { "==", "!=" }, { "<", "<=", ">", ">=" },
        { "<<", ">>" }, { "+", "-" }, { "*", "/", "%" },
    };

    private final Vector tokens;
    private int index;

    public Parser(String line) throws SyntaxError {
        tokens = new Lexer(line).tokens();
    }

    /** A Definition or a Node. */
    public Object parseLine() throws SyntaxError {
        Object result;
        if (peek().kind == NAME && peek().text.equals("def")) {
            result = definition();
        } else if (peek().kind == NAME && peek(1).is("=")) {
            Token name = take();
            take();
            result = new Assign(name.text, expression(), name.column);
        } else {
            result = expression();
        }
        if (peek().kind != END) {
            throw new SyntaxError("unexpected " + peek(), peek().column);
        }
        return result;
    }

    private Definition definition() throws SyntaxError {
        take();
        Token name = expect(NAME, null);
        expect(OPERATOR, "(");
        Vector params = new Vector();
        if (!peek().is(")")) {
            do {
                Token p = expect(NAME, null);
                if (params.contains(p.text)) {
                    throw new SyntaxError("parameter " + p.text + " given twice", p.column);
                }
                params.addElement(p.text);
            } while (accept(","));
        }
        expect(OPERATOR, ")");
        expect(OPERATOR, "=");
        String[] names = new String[params.size()];
        params.copyInto(names);
        return new Definition(name.text, names, expression());
    }

    private Node expression() throws SyntaxError {
        Node cond = binary(0);
        Token t = peek();
        if (accept("?")) {
            Node then = expression();
            expect(OPERATOR, ":");
            Node otherwise = expression();
            return new Conditional(cond, then, otherwise, t.column);
        }
        return cond;
    }

    private Node binary(int level) throws SyntaxError {
        if (level == LEVELS.length) {
            return unary();
        }
        Node left = binary(level + 1);
        outer:
        while (true) {
            Token t = peek();
            String[] ops = LEVELS[level];
            for (int i = 0; i < ops.length; i++) {
                if (t.is(ops[i])) {
                    take();
                    left = new Binary(ops[i], left, binary(level + 1), t.column);
                    continue outer;
                }
            }
            break;
        }
        return left;
    }

    private Node unary() throws SyntaxError {
        Token t = peek();
        if (t.is("-") || t.is("!") || t.is("~")) {
            take();
            return new Unary(t.text.charAt(0), unary(), t.column);
        }
        return primary();
    }

    private Node primary() throws SyntaxError {
        Token t = take();
        switch (t.kind) {
        case NUMBER:
            return new Literal(t.value, t.column);
        case NAME:
            if (accept("(")) {
                Vector args = new Vector();
                if (!peek().is(")")) {
                    do {
                        args.addElement(expression());
                    } while (accept(","));
                }
                expect(OPERATOR, ")");
                Node[] a = new Node[args.size()];
                args.copyInto(a);
                return new Call(t.text, a, t.column);
            }
            return new Name(t.text, t.column);
        default:
            if (t.is("(")) {
                Node inner = expression();
                expect(OPERATOR, ")");
                return inner;
            }
            throw new SyntaxError("expression expected, found " + t, t.column);
        }
    }

    private Token peek() {
        return peek(0);
    }

    private Token peek(int ahead) {
        int i = Math.min(index + ahead, tokens.size() - 1);
        return (Token) tokens.elementAt(i);
    }

    private Token take() {
        Token t = peek();
        if (t.kind != END) {
            index++;
        }
        return t;
    }

    private boolean accept(String op) {
        if (peek().is(op)) {
            take();
            return true;
        }
        return false;
    }

    private Token expect(int kind, String op) throws SyntaxError {
        Token t = peek();
        if (t.kind != kind || (op != null && !t.text.equals(op))) {
            String wanted = op != null ? "'" + op + "'" : Token.describe(kind);
            throw new SyntaxError(wanted + " expected, found " + t, t.column);
        }
        return take();
    }
}
