package sample.lang;

/** One token of a calculator line. */
public class Token implements TokenKinds {
    public final int kind;
    public final String text;
    public final long value;
    public final int column;

    public Token(int kind, String text, long value, int column) {
        this.kind = kind;
        this.text = text;
        this.value = value;
        this.column = column;
    }

    public static String describe(int kind) {
        switch (kind) {
        case NUMBER:
            return "number";
        case NAME:
            return "name";
        case OPERATOR:
            return "operator";
        case END:
            return "end of line";
        default:
            return "token " + kind;
        }
    }

    public boolean is(String op) {
        return kind == OPERATOR && text.equals(op);
    }

    public String toString() {
        return kind == END ? "end of line" : "'" + text + "'";
    }
}
