package com.corvane.tarnwick.debugger.backend.std;

import com.sun.jdi.*;

import java.util.List;

/**
 * Expressions read in a stopped frame: a name (a local, a field of this
 * object or of the frame's class, a class for its static fields), paths of
 * fields and elements below it (a.b[2].c, an array's length), literals, and
 * the arithmetic, comparison and logical operators on those. Method calls,
 * assignments, object creation, casts, shifts and bit operators are refused
 * with the position where they start. The last path read is its place: a new
 * value can be assigned there.
 */
class JWEval {
    /** Not evaluated: why, and where (0-based). */
    static class Refused extends Exception {
        final int pos;

        Refused(int pos, String why) {
            super(why);
            this.pos = pos;
        }
    }

    /** Where a value lives: a local, a field (object null: a static one) or an array element. */
    static class Place {
        StackFrame frame;
        LocalVariable local;
        ObjectReference object;
        ReferenceType type;
        Field field;
        ArrayReference array;
        int index = -1;
        String typeName = "";
    }

    final VirtualMachine vm;
    final StackFrame frame;
    final String s;
    int p;
    Place place;
    ReferenceType typeOnly; // a class named by the path so far (its static fields follow)
    boolean live = true; // false while the right side of && or || is skipped
    int ops; // operators and parentheses taken: a value with any is no path

    JWEval(StackFrame frame, String text) {
        this.frame = frame;
        vm = frame.virtualMachine();
        s = text == null ? "" : text;
    }

    // ---- entry points -------------------------------------------------------------

    /** The value of the whole text. */
    Value value() throws Refused {
        Value v = or();
        end();
        if (ops > 0) place = null;
        return v;
    }

    /** The place of the whole text (a path); refused when it is not one. */
    Place path() throws Refused {
        skip();
        int at = p;
        postfix();
        if (place == null) throw new Refused(at, "not a variable");
        return place;
    }

    void end() throws Refused {
        skip();
        if (typeOnly != null) throw new Refused(p, "a class has no value");
        if (p < s.length()) throw new Refused(p, "unexpected text");
    }

    /** Assigns the value to the place, converted to its type. */
    void assign(Place pl, Value v, int at) throws Refused {
        Value c = convert(pl.typeName, v, at);
        try {
            if (pl.local != null)
                pl.frame.setValue(pl.local, c);
            else if (pl.field != null && pl.object != null)
                pl.object.setValue(pl.field, c);
            else if (pl.field != null && pl.type instanceof ClassType)
                ((ClassType) pl.type).setValue(pl.field, c);
            else if (pl.array != null)
                pl.array.setValue(pl.index, c);
            else
                throw new Refused(at, "not a variable");
        } catch (Refused r) {
            throw r;
        } catch (Exception e) {
            // A final field, a type the place does not take.
            throw new Refused(at, "cannot be assigned: " + e);
        }
    }

    /** Reads the value a place holds now. */
    static Value read(Place pl) {
        if (pl.local != null) return pl.frame.getValue(pl.local);
        if (pl.field != null) return pl.object != null ? pl.object.getValue(pl.field) : pl.type.getValue(pl.field);
        if (pl.array != null) return pl.array.getValue(pl.index);
        return null;
    }

    // ---- conversion ---------------------------------------------------------------

    static boolean isNumber(Value v) {
        return v instanceof PrimitiveValue && !(v instanceof BooleanValue);
    }

    static boolean isFloating(Value v) {
        return v instanceof DoubleValue || v instanceof FloatValue;
    }

    /** The value as the type takes it: numbers within the type's range, 1 and 0 for booleans. */
    Value convert(String type, Value v, int at) throws Refused {
        if (type.equals("boolean")) {
            if (v instanceof BooleanValue) return v;
            if (isNumber(v) && !isFloating(v)) {
                long n = ((PrimitiveValue) v).longValue();
                if (n == 0 || n == 1) return vm.mirrorOf(n == 1);
            }
            throw new Refused(at, "not a boolean");
        }
        boolean primitive = type.equals("int") || type.equals("long") || type.equals("short") || type.equals("byte")
                || type.equals("char") || type.equals("float") || type.equals("double");
        if (!primitive) {
            if (v == null || v instanceof ObjectReference) return v;
            throw new Refused(at, "not an object");
        }
        if (!isNumber(v)) throw new Refused(at, "not a number");
        PrimitiveValue n = (PrimitiveValue) v;
        if (type.equals("double")) return vm.mirrorOf(n.doubleValue());
        if (type.equals("float")) return vm.mirrorOf((float) n.doubleValue());
        if (isFloating(v)) throw new Refused(at, "not a whole number");
        long x = n.longValue();
        if (type.equals("long")) return vm.mirrorOf(x);
        long min = type.equals("int") ? Integer.MIN_VALUE : type.equals("short") ? Short.MIN_VALUE
                : type.equals("byte") ? Byte.MIN_VALUE : 0;
        long max = type.equals("int") ? Integer.MAX_VALUE : type.equals("short") ? Short.MAX_VALUE
                : type.equals("byte") ? Byte.MAX_VALUE : 0xFFFF;
        if (x < min || x > max) throw new Refused(at, "out of range");
        if (type.equals("int")) return vm.mirrorOf((int) x);
        if (type.equals("short")) return vm.mirrorOf((short) x);
        if (type.equals("byte")) return vm.mirrorOf((byte) x);
        return vm.mirrorOf((char) x);
    }

    // ---- the scanner --------------------------------------------------------------

    void skip() {
        while (p < s.length() && Character.isWhitespace(s.charAt(p))) p++;
    }

    /** Takes the operator when it stands here and is not the start of a longer one. */
    boolean eat(String op) {
        skip();
        if (!s.startsWith(op, p)) return false;
        int after = p + op.length();
        if (after < s.length()) {
            char c = s.charAt(after);
            // "<" is not "<=" nor "<<", "=" is not "==", "&" is not "&&".
            if ((op.equals("<") || op.equals(">")) && (c == '=' || c == op.charAt(0))) return false;
            if ((op.equals("!") || op.equals("=")) && c == '=') return false;
            if ((op.equals("&") || op.equals("|")) && c == op.charAt(0)) return false;
        }
        p = after;
        return true;
    }

    static boolean truth(Value v, int at) throws Refused {
        if (v instanceof BooleanValue) return ((BooleanValue) v).value();
        throw new Refused(at, "not a boolean");
    }

    // ---- the grammar --------------------------------------------------------------

    Value or() throws Refused {
        Value a = and();
        for (;;) {
            skip();
            int at = p;
            if (!eat("||")) return a;
            ops++;
            boolean was = live;
            boolean left = live && truth(a, at);
            if (left) live = false;
            Value b = and();
            live = was;
            if (live) a = vm.mirrorOf(left || truth(b, at));
        }
    }

    Value and() throws Refused {
        Value a = equality();
        for (;;) {
            skip();
            int at = p;
            if (!eat("&&")) return a;
            ops++;
            boolean was = live;
            boolean left = live && truth(a, at);
            if (!left) live = false;
            Value b = equality();
            live = was;
            if (live) a = vm.mirrorOf(left && truth(b, at));
        }
    }

    Value equality() throws Refused {
        Value a = relation();
        for (;;) {
            skip();
            int at = p;
            boolean eq;
            if (eat("=="))
                eq = true;
            else if (eat("!="))
                eq = false;
            else if (p < s.length() && s.charAt(p) == '=')
                throw new Refused(p, "assignments are not evaluated");
            else
                return a;
            ops++;
            Value b = relation();
            if (live) a = vm.mirrorOf(same(a, b, at) == eq);
        }
    }

    boolean same(Value a, Value b, int at) throws Refused {
        if (isNumber(a) && isNumber(b)) {
            if (isFloating(a) || isFloating(b))
                return ((PrimitiveValue) a).doubleValue() == ((PrimitiveValue) b).doubleValue();
            return ((PrimitiveValue) a).longValue() == ((PrimitiveValue) b).longValue();
        }
        if (a instanceof BooleanValue && b instanceof BooleanValue)
            return ((BooleanValue) a).value() == ((BooleanValue) b).value();
        if ((a == null || a instanceof ObjectReference) && (b == null || b instanceof ObjectReference))
            return a == null ? b == null : a.equals(b);
        throw new Refused(at, "cannot be compared");
    }

    Value relation() throws Refused {
        Value a = sum();
        for (;;) {
            skip();
            int at = p;
            String op = null;
            if (s.startsWith("<<", p) || s.startsWith(">>", p)) throw new Refused(p, "shifts are not evaluated");
            if (eat("<="))
                op = "<=";
            else if (eat(">="))
                op = ">=";
            else if (eat("<"))
                op = "<";
            else if (eat(">"))
                op = ">";
            else if (s.startsWith("instanceof", p))
                throw new Refused(p, "instanceof is not evaluated");
            if (op == null) return a;
            ops++;
            Value b = sum();
            if (!live) continue;
            if (!isNumber(a) || !isNumber(b)) throw new Refused(at, "not a number");
            double x = ((PrimitiveValue) a).doubleValue(), y = ((PrimitiveValue) b).doubleValue();
            long lx = ((PrimitiveValue) a).longValue(), ly = ((PrimitiveValue) b).longValue();
            boolean floating = isFloating(a) || isFloating(b);
            int c = floating ? (x < y ? -1 : x > y ? 1 : 0) : (lx < ly ? -1 : lx > ly ? 1 : 0);
            boolean r = op.equals("<") ? c < 0 : op.equals("<=") ? c <= 0 : op.equals(">") ? c > 0 : c >= 0;
            a = vm.mirrorOf(r);
        }
    }

    Value sum() throws Refused {
        Value a = product();
        for (;;) {
            skip();
            int at = p;
            char op;
            if (s.startsWith("++", p) || s.startsWith("--", p)) throw new Refused(p, "assignments are not evaluated");
            if (eat("+"))
                op = '+';
            else if (eat("-"))
                op = '-';
            else
                return a;
            ops++;
            Value b = product();
            if (live) a = arithmetic(op, a, b, at);
        }
    }

    Value product() throws Refused {
        Value a = unary();
        for (;;) {
            skip();
            int at = p;
            char op;
            if (eat("*"))
                op = '*';
            else if (eat("/"))
                op = '/';
            else if (eat("%"))
                op = '%';
            else if (p < s.length() && "&|^".indexOf(s.charAt(p)) >= 0 && !s.startsWith("&&", p)
                    && !s.startsWith("||", p))
                throw new Refused(p, "bit operators are not evaluated");
            else
                return a;
            ops++;
            Value b = unary();
            if (live) a = arithmetic(op, a, b, at);
        }
    }

    Value arithmetic(char op, Value a, Value b, int at) throws Refused {
        if (op == '+' && (a instanceof StringReference || b instanceof StringReference))
            return vm.mirrorOf(concatText(a, at) + concatText(b, at));
        if (!isNumber(a) || !isNumber(b)) throw new Refused(at, "not a number");
        PrimitiveValue x = (PrimitiveValue) a, y = (PrimitiveValue) b;
        if (isFloating(a) || isFloating(b)) {
            double l = x.doubleValue(), r = y.doubleValue();
            double v = op == '+' ? l + r : op == '-' ? l - r : op == '*' ? l * r : op == '/' ? l / r : l % r;
            return a instanceof DoubleValue || b instanceof DoubleValue ? (Value) vm.mirrorOf(v)
                    : (Value) vm.mirrorOf((float) v);
        }
        long l = x.longValue(), r = y.longValue();
        if ((op == '/' || op == '%') && r == 0) throw new Refused(at, "division by zero");
        boolean wide = a instanceof LongValue || b instanceof LongValue;
        if (!wide) {
            int li = (int) l, ri = (int) r;
            int v = op == '+' ? li + ri : op == '-' ? li - ri : op == '*' ? li * ri : op == '/' ? li / ri : li % ri;
            return vm.mirrorOf(v);
        }
        long v = op == '+' ? l + r : op == '-' ? l - r : op == '*' ? l * r : op == '/' ? l / r : l % r;
        return vm.mirrorOf(v);
    }

    // What a value adds to a text; an object would need its toString run in the program.
    static String concatText(Value v, int at) throws Refused {
        if (v == null) return "null";
        if (v instanceof StringReference) return ((StringReference) v).value();
        if (v instanceof CharValue) return String.valueOf(((CharValue) v).value());
        if (v instanceof PrimitiveValue) return v.toString();
        throw new Refused(at, "an object's text is not evaluated");
    }

    Value unary() throws Refused {
        skip();
        int at = p;
        if (eat("!")) {
            ops++;
            Value v = unary();
            return live ? vm.mirrorOf(!truth(v, at)) : null;
        }
        if (s.startsWith("++", p) || s.startsWith("--", p)) throw new Refused(p, "assignments are not evaluated");
        if (eat("-")) {
            ops++;
            Value v = unary();
            return live ? arithmetic('-', vm.mirrorOf(0), v, at) : null;
        }
        if (eat("+")) {
            ops++;
            Value v = unary();
            if (live && !isNumber(v)) throw new Refused(at, "not a number");
            return v;
        }
        if (eat("~")) throw new Refused(at, "bit operators are not evaluated");
        Value v = postfix();
        // An operand that is not a path leaves no place behind.
        return v;
    }

    /** A primary and its steps: .field, .length of an array, [index]. */
    Value postfix() throws Refused {
        place = null;
        typeOnly = null;
        Value v = primary();
        for (;;) {
            skip();
            int at = p;
            if (eat(".")) {
                skip();
                int nameAt = p;
                String name = identifier();
                if (name == null) throw new Refused(p, "a name is missing");
                skip();
                if (p < s.length() && s.charAt(p) == '(') throw new Refused(nameAt, "method calls are not evaluated");
                if (!live) continue;
                if (typeOnly != null) {
                    v = classStep(name, nameAt);
                    continue;
                }
                v = fieldStep(v, name, nameAt);
            } else if (eat("[")) {
                Place saved = place;
                ReferenceType keep = typeOnly;
                int opsBefore = ops;
                Value index = or();
                ops = opsBefore;
                skip();
                if (!eat("]")) throw new Refused(p, "\"]\" is missing");
                place = saved;
                typeOnly = keep;
                if (!live) continue;
                if (typeOnly != null) throw new Refused(at, "a class has no elements");
                if (!(v instanceof ArrayReference)) throw new Refused(at, v == null ? "null" : "not an array");
                if (!isNumber(index) || isFloating(index)) throw new Refused(at + 1, "not an index");
                ArrayReference a = (ArrayReference) v;
                long i = ((PrimitiveValue) index).longValue();
                if (i < 0 || i >= a.length()) throw new Refused(at + 1, "index out of range");
                Place pl = new Place();
                pl.array = a;
                pl.index = (int) i;
                String t = a.referenceType().name();
                pl.typeName = t.endsWith("[]") ? t.substring(0, t.length() - 2) : t;
                place = pl;
                v = a.getValue((int) i);
            } else {
                return v;
            }
        }
    }

    Value fieldStep(Value v, String name, int at) throws Refused {
        if (v instanceof ArrayReference && name.equals("length")) {
            place = null;
            return vm.mirrorOf(((ArrayReference) v).length());
        }
        if (v == null) throw new Refused(at, "null has no fields");
        if (!(v instanceof ObjectReference)) throw new Refused(at, "not an object");
        ObjectReference o = (ObjectReference) v;
        Field f = o.referenceType().fieldByName(name);
        if (f == null) throw new Refused(at, "no field " + name);
        Place pl = new Place();
        pl.field = f;
        pl.type = f.declaringType();
        pl.object = f.isStatic() ? null : o;
        pl.typeName = f.typeName();
        place = pl;
        return f.isStatic() ? f.declaringType().getValue(f) : o.getValue(f);
    }

    // After a class: a static field, or a nested class, or a longer package name.
    Value classStep(String name, int at) throws Refused {
        Field f = typeOnly.fieldByName(name);
        if (f != null && f.isStatic()) {
            Place pl = new Place();
            pl.field = f;
            pl.type = f.declaringType();
            pl.typeName = f.typeName();
            place = pl;
            typeOnly = null;
            return f.declaringType().getValue(f);
        }
        ReferenceType nested = classNamed(typeOnly.name() + "$" + name);
        if (nested == null) throw new Refused(at, "no static field " + name);
        typeOnly = nested;
        return null;
    }

    ReferenceType classNamed(String name) {
        List cs = vm.classesByName(name);
        return cs.isEmpty() ? null : (ReferenceType) cs.get(0);
    }

    String identifier() {
        if (p >= s.length() || !Character.isJavaIdentifierStart(s.charAt(p))) return null;
        int start = p;
        while (p < s.length() && Character.isJavaIdentifierPart(s.charAt(p))) p++;
        return s.substring(start, p);
    }

    Value primary() throws Refused {
        skip();
        int at = p;
        if (p >= s.length()) throw new Refused(p, "an operand is missing");
        char c = s.charAt(p);
        if (c == '(') {
            p++;
            ops++;
            Value v = or();
            skip();
            if (!eat(")")) throw new Refused(p, "\")\" is missing");
            place = null;
            typeOnly = null;
            return v;
        }
        if (Character.isDigit(c) || (c == '.' && p + 1 < s.length() && Character.isDigit(s.charAt(p + 1))))
            return number();
        if (c == '\'') return character();
        if (c == '"') return vm.mirrorOf(string());
        String name = identifier();
        if (name == null) throw new Refused(at, "unexpected text");
        skip();
        if (p < s.length() && s.charAt(p) == '(') throw new Refused(at, "method calls are not evaluated");
        if (name.equals("true") || name.equals("false")) return vm.mirrorOf(name.equals("true"));
        if (name.equals("null")) return null;
        if (name.equals("new")) throw new Refused(at, "new objects are not evaluated");
        if (name.equals("this")) {
            ObjectReference self = frame.thisObject();
            if (self == null) throw new Refused(at, "no this in a static method");
            return self;
        }
        if (!live) return null;
        return name(name, at);
    }

    // A local, a field of this or of the frame's class, else a class.
    Value name(String name, int at) throws Refused {
        try {
            LocalVariable v = frame.visibleVariableByName(name);
            if (v != null) {
                Place pl = new Place();
                pl.frame = frame;
                pl.local = v;
                pl.typeName = v.typeName();
                place = pl;
                return frame.getValue(v);
            }
        } catch (AbsentInformationException e) {
            // Compiled without local names: fields and classes still serve.
        }
        ObjectReference self = frame.thisObject();
        ReferenceType type = self != null ? self.referenceType() : frame.location().declaringType();
        Field f = type.fieldByName(name);
        if (f != null && (f.isStatic() || self != null)) {
            Place pl = new Place();
            pl.field = f;
            pl.type = f.declaringType();
            pl.object = f.isStatic() ? null : self;
            pl.typeName = f.typeName();
            place = pl;
            return f.isStatic() ? f.declaringType().getValue(f) : self.getValue(f);
        }
        // A class: by its full name (package steps taken as they come), in the
        // frame's package, or the frame's class itself by its simple name.
        String own = frame.location().declaringType().name();
        int dot = own.lastIndexOf('.');
        String pkg = dot < 0 ? "" : own.substring(0, dot + 1);
        ReferenceType t = classNamed(name);
        if (t == null) t = classNamed(pkg + name);
        String dotted = name;
        while (t == null) {
            int save = p;
            skip();
            if (!eat(".")) {
                p = save;
                break;
            }
            skip();
            String next = identifier();
            if (next == null) {
                p = save;
                break;
            }
            dotted = dotted + "." + next;
            t = classNamed(dotted);
        }
        if (t == null) throw new Refused(at, "unknown name " + name);
        typeOnly = t;
        return null;
    }

    Value number() throws Refused {
        int start = p;
        if (s.startsWith("0x", p) || s.startsWith("0X", p)) {
            p += 2;
            while (p < s.length() && Character.digit(s.charAt(p), 16) >= 0) p++;
            String digits = s.substring(start + 2, p);
            boolean wide = p < s.length() && (s.charAt(p) == 'L' || s.charAt(p) == 'l');
            if (wide) p++;
            try {
                long v = Long.parseLong(digits, 16);
                if (!wide && v > 0xFFFFFFFFL) throw new Refused(start, "number too large");
                return wide ? (Value) vm.mirrorOf(v) : (Value) vm.mirrorOf((int) v);
            } catch (NumberFormatException e) {
                throw new Refused(start, "not a number");
            }
        }
        boolean floating = false;
        while (p < s.length() && (Character.isDigit(s.charAt(p)) || s.charAt(p) == '.')) {
            if (s.charAt(p) == '.') floating = true;
            p++;
        }
        if (p < s.length() && (s.charAt(p) == 'e' || s.charAt(p) == 'E')) {
            floating = true;
            p++;
            if (p < s.length() && (s.charAt(p) == '+' || s.charAt(p) == '-')) p++;
            while (p < s.length() && Character.isDigit(s.charAt(p))) p++;
        }
        String text = s.substring(start, p);
        char suffix = p < s.length() ? s.charAt(p) : ' ';
        try {
            if (suffix == 'f' || suffix == 'F') {
                p++;
                return vm.mirrorOf(Float.valueOf(text).floatValue());
            }
            if (suffix == 'd' || suffix == 'D' || floating) {
                if (suffix == 'd' || suffix == 'D') p++;
                return vm.mirrorOf(Double.valueOf(text).doubleValue());
            }
            if (suffix == 'l' || suffix == 'L') {
                p++;
                return vm.mirrorOf(Long.parseLong(text));
            }
            long v = Long.parseLong(text);
            if (v > Integer.MAX_VALUE) throw new Refused(start, "number too large for an int");
            return vm.mirrorOf((int) v);
        } catch (NumberFormatException e) {
            throw new Refused(start, "not a number");
        }
    }

    char escaped(int at) throws Refused {
        if (p >= s.length()) throw new Refused(at, "unfinished literal");
        char c = s.charAt(p++);
        if (c != '\\') return c;
        if (p >= s.length()) throw new Refused(at, "unfinished literal");
        c = s.charAt(p++);
        switch (c) {
            case 'n':
                return '\n';
            case 't':
                return '\t';
            case 'r':
                return '\r';
            case 'b':
                return '\b';
            case 'f':
                return '\f';
            case '0':
                return '\0';
            case '\\':
            case '\'':
            case '"':
                return c;
            default:
                throw new Refused(p - 2, "unknown escape");
        }
    }

    Value character() throws Refused {
        int at = p;
        p++;
        char c = escaped(at);
        if (p >= s.length() || s.charAt(p) != '\'') throw new Refused(at, "unfinished character");
        p++;
        return vm.mirrorOf(c);
    }

    String string() throws Refused {
        int at = p;
        p++;
        StringBuffer b = new StringBuffer();
        while (p < s.length() && s.charAt(p) != '"') b.append(escaped(at));
        if (p >= s.length()) throw new Refused(at, "unfinished text");
        p++;
        return b.toString();
    }
}
