package com.corvane.tarnwick.jipctwmake.idl;

import java.util.Hashtable;
import java.util.Vector;

// The tokens of an IDL text, with the preprocessor's lines handled on the
// way: #include is recorded (the includer reads the file), #define and
// #undef set symbols, #ifdef, #ifndef, #if, #else and #endif skip text, and
// #pragma and line markers are ignored. Offsets are character offsets of
// the text, lines count from 1.
public class IdlLexer {
    public static final int EOF = 0, IDENT = 1, INT = 2, FLOAT = 3, STRING = 4, CHAR = 5, PUNCT = 6;

    public static class Include {
        public String name;
        public int offset, line;
        public Include(String name, int offset, int line) {
            this.name = name;
            this.offset = offset;
            this.line = line;
        }
    }

    private final String text;
    private final String file;
    private int pos = 0, line = 1;
    private boolean lineStart = true;
    public Hashtable symbols;
    public Vector includes = new Vector();
    // The open conditionals: true where the text is kept.
    private Vector conditions = new Vector();

    public int kind;
    public String token = "";
    public int tokOffset, tokLine;

    public IdlLexer(String text, String file, Hashtable symbols) {
        this.text = text;
        this.file = file;
        this.symbols = symbols == null ? new Hashtable() : symbols;
    }

    private boolean skipping() {
        for (int i = 0; i < conditions.size(); ++i)
            if (!((Boolean) conditions.elementAt(i)).booleanValue()) return true;
        return false;
    }

    private char at(int p) {
        return p < text.length() ? text.charAt(p) : '\0';
    }

    public void next() throws IdlError {
        for (;;) {
            skipBlanks();
            if (pos >= text.length()) {
                if (conditions.size() > 0) throw new IdlError(file, line, "Unterminated conditional directive");
                kind = EOF;
                token = "";
                tokOffset = text.length();
                tokLine = line;
                return;
            }
            char c = text.charAt(pos);
            if (c == '#' && lineStart) {
                directive();
                continue;
            }
            if (skipping()) {
                skipRestOfLine();
                continue;
            }
            lineStart = false;
            tokOffset = pos;
            tokLine = line;
            if (Character.isLetter(c) || c == '_') {
                int s = pos;
                while (pos < text.length() && (Character.isLetterOrDigit(text.charAt(pos)) || text.charAt(pos) == '_'))
                    ++pos;
                kind = IDENT;
                token = text.substring(s, pos);
                return;
            }
            if (Character.isDigit(c) || (c == '.' && Character.isDigit(at(pos + 1)))) {
                number();
                return;
            }
            if (c == '"') {
                quoted('"', STRING);
                return;
            }
            if (c == '\'') {
                quoted('\'', CHAR);
                return;
            }
            kind = PUNCT;
            String two = pos + 1 < text.length() ? text.substring(pos, pos + 2) : "";
            if (two.equals("::") || two.equals("<<") || two.equals(">>")) {
                token = two;
                pos += 2;
            } else {
                token = String.valueOf(c);
                ++pos;
            }
            return;
        }
    }

    private void skipBlanks() throws IdlError {
        while (pos < text.length()) {
            char c = text.charAt(pos);
            if (c == '\n') {
                ++line;
                ++pos;
                lineStart = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
                ++pos;
            } else if (c == '/' && at(pos + 1) == '/') {
                while (pos < text.length() && text.charAt(pos) != '\n') ++pos;
            } else if (c == '/' && at(pos + 1) == '*') {
                int start = line;
                pos += 2;
                while (pos < text.length() && !(text.charAt(pos) == '*' && at(pos + 1) == '/')) {
                    if (text.charAt(pos) == '\n') ++line;
                    ++pos;
                }
                if (pos >= text.length()) throw new IdlError(file, start, "Unterminated comment");
                pos += 2;
            } else {
                return;
            }
        }
    }

    private void skipRestOfLine() {
        while (pos < text.length() && text.charAt(pos) != '\n') ++pos;
    }

    private void number() throws IdlError {
        int s = pos;
        kind = INT;
        if (text.charAt(pos) == '0' && (at(pos + 1) == 'x' || at(pos + 1) == 'X')) {
            pos += 2;
            while (pos < text.length() && Character.digit(text.charAt(pos), 16) >= 0) ++pos;
        } else {
            while (pos < text.length() && Character.isDigit(text.charAt(pos))) ++pos;
            if (at(pos) == '.') {
                kind = FLOAT;
                ++pos;
                while (pos < text.length() && Character.isDigit(text.charAt(pos))) ++pos;
            }
            if (at(pos) == 'e' || at(pos) == 'E') {
                kind = FLOAT;
                ++pos;
                if (at(pos) == '+' || at(pos) == '-') ++pos;
                while (pos < text.length() && Character.isDigit(text.charAt(pos))) ++pos;
            }
            if (at(pos) == 'd' || at(pos) == 'D') ++pos;  // fixed-point literal
        }
        token = text.substring(s, pos);
    }

    private void quoted(char q, int k) throws IdlError {
        int s = pos++;
        while (pos < text.length() && text.charAt(pos) != q) {
            if (text.charAt(pos) == '\\') ++pos;
            if (pos < text.length() && text.charAt(pos) == '\n')
                throw new IdlError(file, line, "Unterminated " + (q == '"' ? "string" : "character") + " literal");
            ++pos;
        }
        if (pos >= text.length())
            throw new IdlError(file, line, "Unterminated " + (q == '"' ? "string" : "character") + " literal");
        ++pos;
        kind = k;
        token = text.substring(s, pos);
    }

    private void directive() throws IdlError {
        int start = pos, dline = line;
        // The directive runs to the end of the line (a backslash continues it).
        StringBuffer b = new StringBuffer();
        ++pos;
        while (pos < text.length() && text.charAt(pos) != '\n') {
            if (text.charAt(pos) == '\\' && at(pos + 1) == '\n') {
                pos += 2;
                ++line;
                continue;
            }
            b.append(text.charAt(pos++));
        }
        String d = b.toString().trim();
        String word = d, rest = "";
        int sp = 0;
        while (sp < d.length() && Character.isLetterOrDigit(d.charAt(sp))) ++sp;
        word = d.substring(0, sp);
        rest = d.substring(sp).trim();
        if (word.equals("ifdef") || word.equals("ifndef")) {
            boolean defined = symbols.containsKey(firstWord(rest));
            conditions.addElement(new Boolean(word.equals("ifdef") ? defined : !defined));
        } else if (word.equals("if")) {
            conditions.addElement(new Boolean(evaluate(rest)));
        } else if (word.equals("else")) {
            if (conditions.size() == 0) throw new IdlError(file, dline, "#else without #if");
            boolean b0 = ((Boolean) conditions.lastElement()).booleanValue();
            conditions.setElementAt(new Boolean(!b0), conditions.size() - 1);
        } else if (word.equals("endif")) {
            if (conditions.size() == 0) throw new IdlError(file, dline, "#endif without #if");
            conditions.removeElementAt(conditions.size() - 1);
        } else if (skipping()) {
            // Other directives of skipped text are not looked at.
        } else if (word.equals("include")) {
            String n = rest;
            if (n.length() >= 2 && ((n.charAt(0) == '"' && n.charAt(n.length() - 1) == '"')
                    || (n.charAt(0) == '<' && n.charAt(n.length() - 1) == '>'))) {
                includes.addElement(new Include(n.substring(1, n.length() - 1), start, dline));
            } else {
                throw new IdlError(file, dline, "#include expects \"FILENAME\" or <FILENAME>");
            }
        } else if (word.equals("define")) {
            String name = firstWord(rest);
            if (name.length() == 0) throw new IdlError(file, dline, "no macro name given in #define directive");
            symbols.put(name, rest.substring(name.length()).trim());
        } else if (word.equals("undef")) {
            symbols.remove(firstWord(rest));
        } else if (word.equals("pragma") || word.length() == 0 || Character.isDigit(word.charAt(0))
                || word.equals("line")) {
            // pragmas and line markers
        } else {
            throw new IdlError(file, dline, "invalid preprocessing directive #" + word);
        }
        lineStart = true;
    }

    private static String firstWord(String s) {
        int i = 0;
        while (i < s.length() && (Character.isLetterOrDigit(s.charAt(i)) || s.charAt(i) == '_')) ++i;
        return s.substring(0, i);
    }

    // "#if": a number, a defined symbol's value, defined(X), !expr.
    private boolean evaluate(String e) {
        e = e.trim();
        if (e.startsWith("!")) return !evaluate(e.substring(1));
        if (e.startsWith("defined")) {
            String n = e.substring(7).trim();
            if (n.startsWith("(") && n.endsWith(")")) n = n.substring(1, n.length() - 1).trim();
            return symbols.containsKey(n);
        }
        if (symbols.containsKey(e)) return evaluate((String) symbols.get(e));
        try {
            return Long.parseLong(e) != 0;
        } catch (NumberFormatException x) {
            return false;
        }
    }
}
