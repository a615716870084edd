package com.corvane.compiler.loader;

// Boxes the value of an evaluated expression; overload resolution picks the
// method by the expression's type.
public class EvalSupport {
    public static Object box(boolean v) { return Boolean.valueOf(v); }
    public static Object box(byte v) { return Byte.valueOf(v); }
    public static Object box(char v) { return Character.valueOf(v); }
    public static Object box(short v) { return Short.valueOf(v); }
    public static Object box(int v) { return Integer.valueOf(v); }
    public static Object box(long v) { return Long.valueOf(v); }
    public static Object box(float v) { return Float.valueOf(v); }
    public static Object box(double v) { return Double.valueOf(v); }
    public static Object box(Object v) { return v; }
}
