package com.corvane.compiler.loader;

// Boxes the value of an evaluated expression; overload resolution picks the
// method by the expression's type, so the result says what type it had.
public class EvalSupport {
    public static Object box(boolean v) { return new Boolean(v); }
    public static Object box(byte v) { return new Byte(v); }
    public static Object box(char v) { return new Character(v); }
    public static Object box(short v) { return new Short(v); }
    public static Object box(int v) { return new Integer(v); }
    public static Object box(long v) { return new Long(v); }
    public static Object box(float v) { return new Float(v); }
    public static Object box(double v) { return new Double(v); }
    public static Object box(Object v) { return v; }
}
