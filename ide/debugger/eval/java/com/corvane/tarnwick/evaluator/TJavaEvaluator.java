package com.corvane.tarnwick.evaluator;

import com.corvane.compiler.loader.IEvaluatorContext;
import com.corvane.compiler.loader.IExpression;
import com.corvane.tarnwick.jipctwmake.portal.ComStorage;
import com.corvane.tarnwick.jipctwmake.portal.IJavaEvaluator;
import com.corvane.tarnwick.jipctwmake.portal.IVariableFetcher;
import java.util.Hashtable;

// The IDE's side of a debugger expression: loads the class the expression
// compiler wrote into the storage, runs its eval against a handle on the
// stopped frame and answers the value as text. Every value of the stopped
// program is asked of the IDE by its access path ("a.b[3]", "pkg.C.s")
// through the variable fetcher; nothing is kept from one evaluation to the
// next, so every stop is read afresh.
public class TJavaEvaluator implements IJavaEvaluator {
    // The prefix under which the debugger takes a text as a failure.
    static final String FAILED = "error in expression (column = 1): ";

    private IVariableFetcher fetcher;

    public void init(IVariableFetcher fetcher) {
        this.fetcher = fetcher;
    }

    public String evaluateExpression(String className, int key, int location, ComStorage storage) {
        if (fetcher == null) return FAILED + "the evaluator has no variable fetcher";
        byte[] bytes = readAll(storage);
        if (bytes.length == 0) return FAILED + "no compiled expression";
        Object result;
        try {
            OneClassLoader loader = new OneClassLoader(getClass().getClassLoader(), className, bytes);
            IExpression expression = (IExpression) loader.loadClass(className).newInstance();
            result = expression.eval(new Frame(new Values(fetcher, key, location)));
        } catch (Unavailable e) {
            return FAILED + e.getMessage();
        } catch (ArithmeticException e) {
            return FAILED + "arithmetic error: " + e.getMessage();
        } catch (Throwable e) {
            return FAILED + e.toString();
        }
        return text(result);
    }

    // The value as the debugger shows values: strings and characters quoted.
    static String text(Object r) {
        if (r == null) return "null";
        if (r instanceof String) return "\"" + r + "\"";
        if (r instanceof Character) return "'" + r + "'";
        return r.toString();
    }

    static byte[] readAll(ComStorage storage) {
        if (storage == null) return new byte[0];
        int size = storage.getAvailable();
        if (size <= 0) return new byte[0];
        byte[] all = new byte[size];
        int got = 0;
        while (got < size) {
            byte[] part = new byte[size - got];
            int n = storage.read(size - got, part);
            if (n <= 0) break;
            System.arraycopy(part, 0, all, got, n);
            got += n;
        }
        if (got == size) return all;
        byte[] cut = new byte[got];
        System.arraycopy(all, 0, cut, 0, got);
        return cut;
    }

    // Defines the one evaluation class; everything else comes from the parent
    // (the support interfaces the class implements).
    static class OneClassLoader extends ClassLoader {
        private final String name;
        private byte[] bytes;

        OneClassLoader(ClassLoader parent, String name, byte[] bytes) {
            super(parent);
            this.name = name;
            this.bytes = bytes;
        }

        protected Class findClass(String wanted) throws ClassNotFoundException {
            if (!wanted.equals(name) || bytes == null) throw new ClassNotFoundException(wanted);
            byte[] b = bytes;
            bytes = null;
            return defineClass(wanted, b, 0, b.length);
        }
    }

    // A value the stopped program does not give (no such variable here).
    static class Unavailable extends RuntimeException {
        Unavailable(String message) {
            super(message);
        }
    }

    // The value texts of one evaluation, each path asked once.
    static class Values {
        private final IVariableFetcher fetcher;
        private final int key, location;
        private final Hashtable known = new Hashtable();

        Values(IVariableFetcher fetcher, int key, int location) {
            this.fetcher = fetcher;
            this.key = key;
            this.location = location;
        }

        String of(String path) {
            String v = (String) known.get(path);
            if (v != null) return v;
            v = fetcher.getVariableValue(key, location, path);
            if (v == null || v.length() == 0) throw new Unavailable(path + " is not available here");
            known.put(path, v);
            return v;
        }
    }

    // The frame: its fields are the method's locals and "this"; statics are
    // named by their class.
    static class Frame extends Handle {
        Frame(Values values) {
            super(values, null);
        }

        public IEvaluatorContext getField(String name) {
            return new Handle(values, name);
        }

        public IEvaluatorContext getStatic(String className, String name) {
            return new Handle(values, className + "." + name);
        }
    }

    // A location of the stopped program named by its access path.
    static class Handle implements IEvaluatorContext {
        final Values values;
        final String path;

        Handle(Values values, String path) {
            this.values = values;
            this.path = path;
        }

        String value() {
            if (path == null) throw new Unavailable("the frame has no value");
            return values.of(path);
        }

        public IEvaluatorContext getField(String name) {
            return new Handle(values, path + "." + name);
        }

        public IEvaluatorContext getStatic(String className, String name) {
            return new Handle(values, className + "." + name);
        }

        public IEvaluatorContext getIndexed(int index) {
            return new Handle(values, path + "[" + index + "]");
        }

        public byte getByteValue() {
            return (byte) integer(-128, 127);
        }

        public char getCharValue() {
            String v = value();
            if (v.length() == 0) throw new Unavailable(path + " is no character");
            return v.charAt(0);
        }

        public short getShortValue() {
            return (short) integer(-32768, 32767);
        }

        public int getIntValue() {
            return (int) integer(Integer.MIN_VALUE, Integer.MAX_VALUE);
        }

        public long getLongValue() {
            return integer(Long.MIN_VALUE, Long.MAX_VALUE);
        }

        public float getFloatValue() {
            return (float) real();
        }

        public double getDoubleValue() {
            return real();
        }

        public boolean getBooleanValue() {
            String v = value();
            if (v.equals("true")) return true;
            if (v.equals("false")) return false;
            throw new Unavailable(path + " = " + v + " is no boolean");
        }

        // A reference: null, or this handle standing for the object.
        public Object getObjectValue() {
            return value().equals("null") ? null : this;
        }

        private long integer(long min, long max) {
            String v = value();
            long n;
            try {
                n = Long.parseLong(v);
            } catch (NumberFormatException e) {
                throw new Unavailable(path + " = " + v + " is no number");
            }
            if (n < min || n > max) throw new Unavailable(path + " = " + v + " is out of range");
            return n;
        }

        private double real() {
            String v = value();
            if (v.equals("inf")) return Double.POSITIVE_INFINITY;
            if (v.equals("-inf")) return Double.NEGATIVE_INFINITY;
            if (v.equals("nan") || v.equals("-nan")) return Double.NaN;
            try {
                return Double.valueOf(v).doubleValue();
            } catch (NumberFormatException e) {
                throw new Unavailable(path + " = " + v + " is no number");
            }
        }

        // An evaluated expression only reads: a change of the program's
        // variables goes through Modify.
        private void refuse() {
            throw new Unavailable("an evaluated expression cannot change " + (path == null ? "the frame" : path));
        }

        public void setByteValue(byte v) { refuse(); }
        public void setCharValue(char v) { refuse(); }
        public void setShortValue(short v) { refuse(); }
        public void setIntValue(int v) { refuse(); }
        public void setLongValue(long v) { refuse(); }
        public void setFloatValue(float v) { refuse(); }
        public void setDoubleValue(double v) { refuse(); }
        public void setBooleanValue(boolean v) { refuse(); }
        public void setObjectValue(Object v) { refuse(); }

        // A handle stands for its value in texts (string concatenation).
        public String toString() {
            return value();
        }
    }
}
