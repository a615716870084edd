package com.corvane.compiler.loader;

// A handle on a location of the stopped program: the frame itself (its
// locals and "this" are its fields), a field, a static field or an array
// element. Values of a reference type are handles too.
public interface IEvaluatorContext {
    IEvaluatorContext getField(String name);
    IEvaluatorContext getStatic(String className, String name);
    IEvaluatorContext getIndexed(int index);
    byte getByteValue();
    char getCharValue();
    short getShortValue();
    int getIntValue();
    long getLongValue();
    float getFloatValue();
    double getDoubleValue();
    boolean getBooleanValue();
    Object getObjectValue();
    void setByteValue(byte v);
    void setCharValue(char v);
    void setShortValue(short v);
    void setIntValue(int v);
    void setLongValue(long v);
    void setFloatValue(float v);
    void setDoubleValue(double v);
    void setBooleanValue(boolean v);
    void setObjectValue(Object v);
}
