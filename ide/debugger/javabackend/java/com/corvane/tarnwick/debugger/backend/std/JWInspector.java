package com.corvane.tarnwick.debugger.backend.std;

import com.sun.jdi.*;

import java.util.List;

/**
 * An inspector of one value: a local of a frame, a field of an object or
 * static, or an element or field of another inspector's value. Its value is
 * read again on refresh while the thread stays suspended.
 */
public class JWInspector {
    final int id;
    final String title;
    ThreadReference thread;
    int frame; // 1-based, for a local or a name read in a frame
    String name; // local or field name in that frame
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
            StackFrame f = thread.frame(frame - 1);
            LocalVariable v = f.visibleVariableByName(name);
            if (v != null) {
                value = f.getValue(v);
                type = v.typeName();
                return true;
            }
            ObjectReference self = f.thisObject();
            ReferenceType t = self != null ? self.referenceType() : f.location().declaringType();
            Field fl = t.fieldByName(name);
            if (fl == null) return false;
            value = fl.isStatic() ? t.getValue(fl) : self.getValue(fl);
            type = fl.typeName();
            return true;
        } catch (Exception e) {
            return false;
        }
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
