package com.corvane.javaport;

/** The typed buffer of one bridged call, as the Java side reads and writes it. */
public interface JavaCallStack {
    void pushInt(int value);
    void pushDate(double value);
    void pushString(String text);
    void pushObject(Object object);
    void pushBytes(byte[] bytes);
    int popInt();
    double popDate();
    String popString();
    Object popObject();
    byte[] popBytes();
    void popBytesInto(byte[] into);
    void CallFailed();
}
