package com.corvane.tarnwick.debugger.javaport.implementation;

import com.corvane.tarnwick.debugger.javaport.generated.Jni_ITDebugInspector;

/** An inspector of one value: the one the process's server made last, taken at init. */
public class TJniDebugInspector implements Jni_ITDebugInspector {
    int processId;
    Integer inspector;

    public void init(int processId) {
        this.processId = processId;
        Object r = call("take", new Object[0]);
        inspector = r instanceof Integer ? (Integer) r : null;
    }

    Object call(String m, Object[] more) {
        TJniDebugProcess p = TJniDebugProcess.of(processId);
        if (p == null) return null;
        if (m.equals("take")) return p.call("inspect.take", new Object[] {new Integer(p.id)});
        if (inspector == null) return null;
        Object[] a = new Object[more.length + 2];
        a[0] = new Integer(p.id);
        a[1] = inspector;
        System.arraycopy(more, 0, a, 2, more.length);
        return p.call("inspect." + m, a);
    }

    static int num(Object o) {
        return o instanceof Integer ? ((Integer) o).intValue() : 0;
    }

    static String str(Object o) {
        return o instanceof String ? (String) o : "";
    }

    static Integer I(int v) {
        return new Integer(v);
    }

    public boolean isValid() {
        return Boolean.TRUE.equals(call("isValid", new Object[0]));
    }

    public String getExpr() {
        return str(call("getExpr", new Object[0]));
    }

    public String getTitleLine() {
        return str(call("getTitleLine", new Object[0]));
    }

    public String getTypeName() {
        return str(call("getTypeName", new Object[0]));
    }

    public int getVarType() {
        return num(call("getVarType", new Object[0]));
    }

    public int getMethodCount() {
        return num(call("getMethodCount", new Object[0]));
    }

    public int getFlags() {
        return num(call("getFlags", new Object[0]));
    }

    public int getMemberCount() {
        return num(call("getMemberCount", new Object[0]));
    }

    public String getValue() {
        return str(call("getValue", new Object[0]));
    }

    public int getRangeStartIndex() {
        return num(call("getRangeStartIndex", new Object[0]));
    }

    public String[] getMember(int member) {
        Object r = call("getMember", new Object[] {I(member)});
        return r instanceof String[] ? (String[]) r : null;
    }

    public void getSubInspect(int member) {
        call("getSubInspect", new Object[] {I(member)});
    }

    public boolean changeValue(String value) {
        return Boolean.TRUE.equals(call("changeValue", new Object[] {value}));
    }

    public boolean refresh() {
        return Boolean.TRUE.equals(call("refresh", new Object[0]));
    }

    public void setOptions(byte decimal) {
        call("setOptions", new Object[] {I(decimal)});
    }

    public void setRange(int first, int count) {
        call("setRange", new Object[] {I(first), I(count)});
    }

    public void delete() {
        call("delete", new Object[0]);
    }
}
