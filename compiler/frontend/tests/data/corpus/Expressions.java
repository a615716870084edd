package corpus.expr;

/** Every expression form and literal kind. @deprecated use nothing */
public abstract strictfp class Expressions extends java.lang.Object implements Cloneable, java.io.Serializable {
    static final int I1 = 0, I2 = 2147483647, I3 = -2147483648, I4 = 0x7fffffff, I5 = 0xFFFFFFFF, I6 = 037777777777, I7 = 0777;
    static final long L1 = 0L, L2 = 9223372036854775807L, L3 = -9223372036854775808L, L4 = 0xFFFFFFFFFFFFFFFFL, L5 = 01777777777777777777777L, L6 = 12l;
    static final float F1 = 1.0f, F2 = 3.4028235e38f, F3 = 1.4e-45f, F4 = .5F, F5 = 1e10f, F6 = 0.0f, F7 = 1f;
    static final double D1 = 1.0, D2 = 1.7976931348623157e308, D3 = 4.9e-324, D4 = .5, D5 = 1e-5, D6 = 2.5D, D7 = 09.5, D8 = 1e+3, D9 = 7d, D10 = 0e-999;
    static final char C1 = 'a', C2 = '\n', C3 = '\'', C4 = '\\', C5 = '\u0041', C6 = '\377', C7 = '\0', C8 = '"', C9 = '\t', C10 = '\b', C11 = '\f', C12 = '\r', C13 = '\uuu00e9';
    static final String S1 = "", S2 = "plain", S3 = "esc \" \\ \n \t \b \f \r \' \101 \7 \u00e9 \u20ac", S4 = "a\\u0041", S5 = "tab\there";
    static final boolean B1 = true, B2 = false;
    static final Object O1 = null;

    int x, y, z;
    int[] arr = new int[10];
    Object o;

    int arithmetic() {
        x = y + z * 2 - (y - z) / 3 % 4;
        x = y - z - x;
        x = y - (z - x);
        x = -x + +y - ~z;
        x = - -x;
        x = -(-x);
        x = y << 2 >> 1 >>> 3;
        x = (y & z) | (x ^ y);
        x += 1; x -= 1; x *= 2; x /= 2; x %= 3;
        x <<= 1; x >>= 1; x >>>= 1; x &= 7; x |= 8; x ^= 9;
        x = y = z;
        x++; x--; ++x; --x;
        arr[0]++;
        arr[x + 1] = arr[arr[0]];
        return x > 0 ? x : y < 0 ? -y : 0;
    }

    boolean logic() {
        boolean b = x < y && y <= z || !(x >= z) && x != y;
        b = x == y == (y == z);
        b = o instanceof String;
        b = (o instanceof String) == b;
        b = b ? b : !b;
        b = (b ? x : y) > 0;
        return b & b | b ^ !b;
    }

    Object casts() {
        int i = (int) 3.5;
        i = (int) -1;
        i = (int) +i;
        i = (char) i;
        long l = (long) (i + 1);
        Object s = (String) "x";
        s = (Object) s;
        s = (java.lang.String) s;
        s = (Object[]) null;
        s = (int[]) arr;
        i = (i) - 1;
        double d = (double) i / 2;
        return (Object) (Cloneable) this;
    }

    Object creation() throws Exception {
        Object a = new Object();
        a = new java.util.Vector(10);
        a = new int[3];
        a = new int[3][4];
        a = new int[3][];
        a = new int[] {1, 2, 3};
        a = new int[][] {{1}, {2}};
        a = new String[0].length;
        a = new Runnable() {
            int count;
            public void run() { count++; }
        };
        a = new Object() { };
        a = this.new Inner();
        a = new Expressions.Inner().new Deeper();
        a = int.class;
        a = int[].class;
        a = void.class;
        a = String.class;
        a = String[][].class;
        a = java.lang.String.class;
        a = Expressions.this;
        a = Expressions.super.toString();
        a = this;
        a = super.toString();
        a = ((Object) a).toString().length();
        a = "x" + 1 + 'c' + 2L + 3.0f + 4.0 + null + true;
        return a;
    }

    class Inner {
        Inner() { this(1); }
        Inner(int n) { super(); }
        class Deeper {
            Deeper() { Expressions.this.x = 1; }
        }
    }

    static abstract class Nested extends Expressions {
        Nested() { super(); }
        public int arithmetic() { return super.arithmetic(); }
    }

    class Sub extends Inner {
        Sub(Expressions e) { e.super(); }
    }

    abstract void abstractMethod();
    native void nativeMethod();
    public synchronized final void syncMethod() { }
    protected static transient volatile int flags;
    private int[] arrayResult()[] { return null; }
}

interface Shape extends Cloneable, Runnable {
    int SIDES = 4;
    double area();
    interface Inner { void f(); }
    class Impl { }
}

/** @deprecated */
class Old {
    /**
     * @deprecated not used
     */
    int field;
    /** Not deprecated. */
    int other;
}
