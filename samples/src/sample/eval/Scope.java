package sample.eval;

import java.util.Enumeration;
import java.util.Hashtable;

import sample.util.SortedList;

/** Variables of one level; a function call's scope has the globals as parent. */
public class Scope {
    private final Hashtable values = new Hashtable();
    private final Scope parent;

    public Scope(Scope parent) {
        this.parent = parent;
    }

    /** The outermost scope: the globals. */
    public Scope root() {
        return parent == null ? this : parent.root();
    }

    public boolean has(String name) {
        return values.containsKey(name) || (parent != null && parent.has(name));
    }

    public long get(String name, int column) throws EvalError {
        Long v = (Long) values.get(name);
        if (v != null) {
            return v.longValue();
        }
        if (parent != null) {
            return parent.get(name, column);
        }
        throw new EvalError("undefined variable " + name, column);
    }

    public void set(String name, long value) {
        values.put(name, new Long(value));
    }

    /** The names of this level, sorted. */
    public SortedList names() {
        SortedList sorted = new SortedList();
        for (Enumeration e = values.keys(); e.hasMoreElements();) {
            sorted.add((String) e.nextElement());
        }
        return sorted;
    }
}
