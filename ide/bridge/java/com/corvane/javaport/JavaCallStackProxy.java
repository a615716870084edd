package com.corvane.javaport;

/** A call stack of the IDE, named by its handle; every operation is a native of the IDE. */
public final class JavaCallStackProxy implements JavaCallStack {
    private final int stack;

    public JavaCallStackProxy(int stack) {
        this.stack = stack;
    }

    public int handle() {
        return stack;
    }

    public void pushInt(int value) { nPushInt(stack, value); }
    public void pushDate(double value) { nPushDate(stack, value); }
    public void pushString(String text) { nPushString(stack, text == null ? "" : text); }
    public void pushObject(Object object) { nPushObject(stack, object); }
    public void pushBytes(byte[] bytes) { nPushBytes(stack, bytes == null ? new byte[0] : bytes); }
    public int popInt() { return nPopInt(stack); }
    public double popDate() { return nPopDate(stack); }
    public String popString() { return nPopString(stack); }
    public Object popObject() { return nPopObject(stack); }
    public byte[] popBytes() { return nPopBytes(stack); }
    public void popBytesInto(byte[] into) { nPopBytesInto(stack, into); }
    public void CallFailed() { nCallFailed(stack); }

    private static native void nPushInt(int stack, int value);
    private static native void nPushDate(int stack, double value);
    private static native void nPushString(int stack, String text);
    private static native void nPushObject(int stack, Object object);
    private static native void nPushBytes(int stack, byte[] bytes);
    private static native int nPopInt(int stack);
    private static native double nPopDate(int stack);
    private static native String nPopString(int stack);
    private static native Object nPopObject(int stack);
    private static native byte[] nPopBytes(int stack);
    private static native void nPopBytesInto(int stack, byte[] into);
    private static native void nCallFailed(int stack);
}
