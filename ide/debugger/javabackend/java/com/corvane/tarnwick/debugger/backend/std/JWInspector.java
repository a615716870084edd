package com.corvane.tarnwick.debugger.backend.std;

import com.sun.jdi.*;

import java.util.List;

/**
 * An inspector of one value: an expression read in a frame (a local, a
 * field, a path below them), or an element or field of another inspector's
 * value. Its value is read again on refresh while the thread stays
 * suspended; a value of a primitive type or a string can be changed.
 */
public class JWInspector {
    final int id;
    final String title;
    ThreadReference thread;
    int frame; // 1-based, for a local or a name read in a frame
    String name; // the expression read in that frame
    JWInspector parent;
    int index = -1; // member index within the parent
    Value value;
    String type = "";
    int first, count = -1;

    JWInspector(int id, String title) {
        this.id = id;
        this.title = title;
    }

    /** Reads the value from where it lives; false when it cannot be read any more. */
    boolean read() {
        try {
            if (parent != null) {
                Object[] m = parent.member(index);
                if (m == null) return false;
                value = (Value) m[2];
                type = (String) m[1];
                return true;
            }
            JWEval e = new JWEval(thread.frame(frame - 1), name);
            value = e.value();
            type = e.place != null ? e.place.typeName : value == null ? "" : value.type().name();
            return true;
        } catch (Exception e) {
            return false;
        }
    }

    /** The frame the value was read in (a member's: its root's). */
    StackFrame rootFrame() throws IncompatibleThreadStateException {
        JWInspector i = this;
        while (i.parent != null) i = i.parent;
        return i.thread.frame(i.frame - 1);
    }

    /** Whether a new value can be given: a value of a primitive type or a string. */
    boolean modifiable() {
        String t = type;
        return t.equals("int") || t.equals("long") || t.equals("short") || t.equals("byte") || t.equals("char")
                || t.equals("boolean") || t.equals("float") || t.equals("double") || t.equals("java.lang.String");
    }

    /**
     * Sets the value from a text (an expression of the frame, for a string
     * also the bare text); false when the text gives no value of the type.
     */
    boolean change(String text) {
        try {
            JWEval.Place pl = place();
            if (pl == null || !modifiable()) return false;
            JWEval e = new JWEval(rootFrame(), text);
            Value v;
            try {
                v = e.value();
            } catch (JWEval.Refused r) {
                if (!type.equals("java.lang.String")) return false;
                v = e.vm.mirrorOf(text);
            }
            e.assign(pl, v, 0);
            return read();
        } catch (Exception e) {
            return false;
        }
    }

    /** Where the value lives now. */
    JWEval.Place place() throws Exception {
        if (parent == null) return new JWEval(thread.frame(frame - 1), name).path();
        Value pv = parent.value;
        JWEval.Place pl = new JWEval.Place();
        pl.typeName = type;
        if (pv instanceof ArrayReference) {
            pl.array = (ArrayReference) pv;
            pl.index = parent.first + index;
            return pl;
        }
        if (!(pv instanceof ObjectReference)) return null;
        ObjectReference o = (ObjectReference) pv;
        Field f = (Field) o.referenceType().allFields().get(index);
        pl.field = f;
        pl.type = f.declaringType();
        pl.object = f.isStatic() ? null : o;
        return pl;
    }

    boolean isArray() {
        return value instanceof ArrayReference;
    }

    /** Members: elements of an array (within the range), fields of an object; none for strings and primitives. */
    int memberCount() {
        if (value instanceof ArrayReference) {
            int n = ((ArrayReference) value).length();
            int end = count < 0 ? n : Math.min(n, first + count);
            return Math.max(0, end - first);
        }
        if (value instanceof StringReference || !(value instanceof ObjectReference)) return 0;
        return ((ObjectReference) value).referenceType().allFields().size();
    }

    /** Member n (0-based): name, type name, value; null when there is none. */
    Object[] member(int n) {
        if (n < 0 || n >= memberCount()) return null;
        if (value instanceof ArrayReference) {
            ArrayReference a = (ArrayReference) value;
            String t = a.referenceType().name();
            return new Object[] {"[" + (first + n) + "]", t.substring(0, Math.max(0, t.length() - 2)),
                    a.getValue(first + n)};
        }
        ObjectReference o = (ObjectReference) value;
        List fs = o.referenceType().allFields();
        Field f = (Field) fs.get(n);
        Value v = f.isStatic() ? f.declaringType().getValue(f) : o.getValue(f);
        return new Object[] {f.name(), f.typeName(), v};
    }

    /** The visibility of member n as the IDE filters it: public 1, private 2, protected 4. */
    int memberAttributes(int n) {
        if (!(value instanceof ObjectReference) || value instanceof ArrayReference) return 0;
        List fs = ((ObjectReference) value).referenceType().allFields();
        if (n < 0 || n >= fs.size()) return 0;
        Field f = (Field) fs.get(n);
        return (f.isPublic() ? 1 : 0) | (f.isPrivate() ? 2 : 0) | (f.isProtected() ? 4 : 0);
    }
}
