package com.corvane.tarnwick.debugger.javaport.implementation;

import com.corvane.tarnwick.debugger.javaport.generated.Jni_ITDebugThread;

/** A thread of a debugged process, by its id; the process's server answers. */
public class TJniDebugThread implements Jni_ITDebugThread {
    int id, processId;

    public void init(int id, int processId) {
        this.id = id;
        this.processId = processId;
    }

    Object call(String m, Object[] more) {
        TJniDebugProcess p = TJniDebugProcess.of(processId);
        if (p == null) return null;
        Object[] a = new Object[more.length + 2];
        a[0] = new Integer(p.id);
        a[1] = new Integer(id);
        System.arraycopy(more, 0, a, 2, more.length);
        return p.call("thread." + m, a);
    }

    static Integer I(int v) {
        return new Integer(v);
    }

    static String[] list(Object o) {
        return o instanceof String[] ? (String[]) o : null;
    }

    public void stepOver() {
        call("stepOver", new Object[0]);
    }

    public void traceInto() {
        call("traceInto", new Object[0]);
    }

    public int getId() {
        return id;
    }

    public int getState() {
        Object r = call("getState", new Object[0]);
        return r instanceof Integer ? ((Integer) r).intValue() : 64;
    }

    public String[] getInfo() {
        return list(call("getInfo", new Object[0]));
    }

    public String[] evaluate(int unitId, int line, int moduleId, String expr) {
        return list(call("evaluate", new Object[] {I(unitId), I(line), I(moduleId), expr}));
    }

    public String[] modify(String assignment) {
        return list(call("modify", new Object[] {assignment}));
    }

    public boolean newInspect(String expr, int unitId, int line, int moduleId, int frame) {
        return Boolean.TRUE.equals(call("newInspect", new Object[] {expr, I(unitId), I(line), I(moduleId), I(frame)}));
    }

    public boolean evalCondition(String condition) {
        return Boolean.TRUE.equals(call("evalCondition", new Object[] {condition}));
    }

    public int getCallCount() {
        Object r = call("getCallCount", new Object[0]);
        return r instanceof Integer ? ((Integer) r).intValue() : 0;
    }

    public String getCallHeader(int frame) {
        Object r = call("getCallHeader", new Object[] {I(frame)});
        return r instanceof String ? (String) r : "";
    }

    public String[] getCallPos(int frame, boolean startWanted, byte endWanted) {
        return list(call("getCallPos", new Object[] {I(frame)}));
    }

    public String[] getCodePos() {
        return list(call("getCodePos", new Object[0]));
    }

    public String[] getScopeList(int unitId, int line, int moduleId) {
        return list(call("getScopeList", new Object[] {I(unitId), I(line), I(moduleId)}));
    }

    public String[] getVariableInfo(int count, int kindBits, int scopeId, int frame, int number) {
        return list(call("getVariableInfo", new Object[] {I(count), I(kindBits), I(scopeId), I(frame), I(number)}));
    }

    public boolean getVariableInfoEx(int count, int kindBits, int scopeId, int frame, int number) {
        return Boolean.TRUE.equals(call("getVariableInfoEx", new Object[] {I(count), I(kindBits), I(scopeId), I(frame),
                I(number)}));
    }
}
