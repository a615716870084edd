import com.corvane.compiler.loader.IEvaluatorContext;
import com.corvane.compiler.loader.IExpression;
import java.lang.reflect.Array;
import java.lang.reflect.Constructor;
import java.lang.reflect.Field;
import java.util.HashMap;
import java.util.Map;

// Runs evaluation classes against a map-backed frame of a method of
// t.Target: prints each result, then (for Target.m) the frame's x and d and
// the field count of the Target afterwards.
public class Runner {
    abstract static class Cell implements IEvaluatorContext {
        abstract Object get();
        abstract void set(Object v);
        public IEvaluatorContext getField(String n) {
            Object o = get();
            if (o.getClass().isArray() && n.equals("length")) return new ValueCell(Array.getLength(o));
            return new FieldCell(o, field(o.getClass(), n));
        }
        public IEvaluatorContext getStatic(String c, String n) { throw new IllegalStateException("getStatic on a value"); }
        public IEvaluatorContext getIndexed(int i) { return new ElemCell(get(), i); }
        public byte getByteValue() { return (Byte) get(); }
        public char getCharValue() { return (Character) get(); }
        public short getShortValue() { return (Short) get(); }
        public int getIntValue() { return (Integer) get(); }
        public long getLongValue() { return (Long) get(); }
        public float getFloatValue() { return (Float) get(); }
        public double getDoubleValue() { return (Double) get(); }
        public boolean getBooleanValue() { return (Boolean) get(); }
        public Object getObjectValue() { return new ValueCell(get()); }
        public void setByteValue(byte v) { set(v); }
        public void setCharValue(char v) { set(v); }
        public void setShortValue(short v) { set(v); }
        public void setIntValue(int v) { set(v); }
        public void setLongValue(long v) { set(v); }
        public void setFloatValue(float v) { set(v); }
        public void setDoubleValue(double v) { set(v); }
        public void setBooleanValue(boolean v) { set(v); }
        public void setObjectValue(Object v) { set(v instanceof Cell ? ((Cell) v).get() : v); }
        // A handle of a reference value stands for that value in texts
        // (string concatenation in an expression).
        public String toString() { return String.valueOf(get()); }
    }
    static Field field(Class<?> c, String n) {
        for (Class<?> k = c; k != null; k = k.getSuperclass()) {
            try {
                Field f = k.getDeclaredField(n);
                f.setAccessible(true);
                return f;
            } catch (NoSuchFieldException e) {
                // inherited, perhaps
            }
        }
        throw new RuntimeException("no field " + n);
    }
    static class ValueCell extends Cell {
        final Object v;
        ValueCell(Object v) { this.v = v; }
        Object get() { return v; }
        void set(Object x) { throw new IllegalStateException("store into a value"); }
    }
    static class FieldCell extends Cell {
        final Object o;
        final Field f;
        FieldCell(Object o, Field f) { this.o = o; this.f = f; }
        Object get() { try { return f.get(o); } catch (Exception e) { throw new RuntimeException(e); } }
        void set(Object v) { try { f.set(o, v); } catch (Exception e) { throw new RuntimeException(e); } }
    }
    static class ElemCell extends Cell {
        final Object a;
        final int i;
        ElemCell(Object a, int i) { this.a = a; this.i = i; }
        Object get() { return Array.get(a, i); }
        void set(Object v) { Array.set(a, i, v); }
    }
    static class LocalCell extends Cell {
        final Map<String, Object> m;
        final String n;
        LocalCell(Map<String, Object> m, String n) {
            if (!m.containsKey(n)) throw new IllegalStateException("no local " + n);
            this.m = m;
            this.n = n;
        }
        Object get() { return m.get(n); }
        void set(Object v) { m.put(n, v); }
    }
    static class Frame extends Cell {
        final Map<String, Object> locals = new HashMap<>();
        Object get() { throw new IllegalStateException("the frame has no value"); }
        void set(Object v) { throw new IllegalStateException("the frame has no value"); }
        public IEvaluatorContext getField(String n) { return new LocalCell(locals, n); }
        public IEvaluatorContext getStatic(String c, String n) {
            try {
                return new FieldCell(null, field(Class.forName(c), n));
            } catch (ClassNotFoundException e) {
                throw new RuntimeException(e);
            }
        }
    }

    // The one constructor of a class of the debuggee: int parameters take
    // `value`, the others the outer instance.
    static Object make(String name, Object outer, int value) throws Exception {
        Constructor<?> c = Class.forName(name).getDeclaredConstructors()[0];
        c.setAccessible(true);
        Class<?>[] types = c.getParameterTypes();
        Object[] args = new Object[types.length];
        for (int i = 0; i < types.length; i++) args[i] = types[i] == int.class ? (Object) value : outer;
        return c.newInstance(args);
    }

    // Each argument names a class after the frame it runs against: "m:"
    // (Target.m), "deeper:" (Target.In.Deeper.probe, p = 3) or "local:" (get
    // of the local class of Target.withLocal, cap = 20, a = 1).
    public static void main(String[] args) throws Exception {
        for (String arg : args) {
            int colon = arg.indexOf(':');
            String kind = arg.substring(0, colon);
            String name = arg.substring(colon + 1);
            Object target = Class.forName("t.Target").getDeclaredConstructor().newInstance();
            Frame frame = new Frame();
            if (kind.equals("m")) {
                frame.locals.put("this", target);
                frame.locals.put("x", 7);
                frame.locals.put("d", 2.5);
                frame.locals.put("a", new int[] {10, 20, 30});
                frame.locals.put("y", 14);
            } else if (kind.equals("deeper")) {
                Object in = make("t.Target$In", target, 0);
                frame.locals.put("this", make("t.Target$In$Deeper", in, 0));
                frame.locals.put("p", 3);
            } else {
                frame.locals.put("this", make("t.Target$1$Loc", target, 20));
                frame.locals.put("a", 1);
            }
            String result;
            try {
                IExpression e = (IExpression) Class.forName(name).getDeclaredConstructor().newInstance();
                Object r = e.eval(frame);
                result = r instanceof Cell ? String.valueOf(((Cell) r).get()) : String.valueOf(r);
            } catch (Throwable t) {
                result = "threw " + t;
            }
            String count = "count=" + field(target.getClass(), "count").get(target);
            System.out.println(result + " | " + (kind.equals("m") ? "x=" + frame.locals.get("x") + " d=" + frame.locals.get("d") + " " : "") + count);
        }
    }
}
