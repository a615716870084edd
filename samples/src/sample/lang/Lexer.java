package sample.lang;

import java.util.Vector;

/** Splits a line into tokens. */
public class Lexer implements TokenKinds {
    private static final String OPERATORS = "+-*/%()=,?:<>!&|^~";
    private final String line;
    private int pos;

    public Lexer(String line) {
        this.line = line;
    }

    public Vector tokens() throws SyntaxError {
        Vector result = new Vector();
        Token t;
        do {
            t = next();
            result.addElement(t);
        } while (t.kind != END);
        return result;
    }

    private Token next() throws SyntaxError {
        while (pos < line.length() && Character.isWhitespace(line.charAt(pos))) {
            pos++;
        }
        int start = pos;
        if (pos >= line.length()) {
            return new Token(END, "", 0, start + 1);
        }
        char c = line.charAt(pos);
        if (Character.isDigit(c)) {
            return number(start);
        }
        if (Character.isLetter(c) || c == '_') {
            while (pos < line.length() && (Character.isLetterOrDigit(line.charAt(pos)) || line.charAt(pos) == '_')) {
                pos++;
            }
            return new Token(NAME, line.substring(start, pos), 0, start + 1);
        }
        if (OPERATORS.indexOf(c) >= 0) {
            pos++;
            // two-character operators
            if (pos < line.length()) {
                String two = line.substring(start, pos + 1);
                if (two.equals("<<") || two.equals(">>") || two.equals("<=") || two.equals(">=")
                        || two.equals("==") || two.equals("!=") || two.equals("&&") || two.equals("||")) {
                    pos++;
                    return new Token(OPERATOR, two, 0, start + 1);
                }
            }
            return new Token(OPERATOR, String.valueOf(c), 0, start + 1);
        }
        throw new SyntaxError("unexpected character '" + c + "'", start + 1);
    }

    private Token number(int start) throws SyntaxError {
        int radix = 10;
        if (line.startsWith("0x", pos) || line.startsWith("0X", pos)) {
            radix = 16;
            pos += 2;
        }
        long value = 0;
        int digits = 0;
        for (; pos < line.length(); pos++) {
            int d = Character.digit(line.charAt(pos), radix);
            if (d < 0) {
                break;
            }
            if (value > (Long.MAX_VALUE - d) / radix) {
                throw new SyntaxError("number too large", start + 1);
            }
            value = value * radix + d;
            digits++;
        }
        if (digits == 0) {
            throw new SyntaxError("digits expected", start + 1);
        }
        if (pos < line.length() && Character.isLetter(line.charAt(pos))) {
            throw new SyntaxError("bad digit '" + line.charAt(pos) + "'", pos + 1);
        }
        return new Token(NUMBER, line.substring(start, pos), value, start + 1);
    }
}
