package sample.eval;

import java.util.Hashtable;

/** The functions every calculator knows. */
public final class Builtins {
    private static final Hashtable TABLE = new Hashtable();

    /** One-argument functions share this shape. */
    private abstract static class Unary implements Function {
        public int arity() {
            return 1;
        }

        public long apply(long[] args) throws EvalError {
            return apply(args[0]);
        }

        abstract long apply(long x) throws EvalError;
    }

    static {
        TABLE.put("abs", new Unary() {
            long apply(long x) {
                return x < 0 ? -x : x;
            }
        });
        TABLE.put("fact", new Unary() {
            long apply(long x) throws EvalError {
                if (x < 0) {
                    throw new EvalError("fact of a negative number", 0);
                }
                long r = 1;
                for (long i = 2; i <= x; i++) {
                    if (r > Long.MAX_VALUE / i) {
                        throw new EvalError("fact(" + x + ") overflows", 0);
                    }
                    r *= i;
                }
                return r;
            }
        });
        TABLE.put("isqrt", new Unary() {
            long apply(long x) throws EvalError {
                if (x < 0) {
                    throw new EvalError("isqrt of a negative number", 0);
                }
                long r = (long) Math.sqrt((double) x);
                while (r * r > x) {
                    r--;
                }
                while ((r + 1) * (r + 1) <= x) {
                    r++;
                }
                return r;
            }
        });
        TABLE.put("gcd", new Function() {
            public int arity() {
                return 2;
            }

            public long apply(long[] a) {
                long x = Math.abs(a[0]), y = Math.abs(a[1]);
                while (y != 0) {
                    long t = x % y;
                    x = y;
                    y = t;
                }
                return x;
            }
        });
        TABLE.put("max", new Extreme(true));
        TABLE.put("min", new Extreme(false));
        TABLE.put("sum", new Function() {
            public int arity() {
                return -1;
            }

            public long apply(long[] a) {
                long s = 0;
                int i = 0;
                do {
                    s += a[i];
                } while (++i < a.length);
                return s;
            }
        });
    }

    /** max and min of any number of arguments. */
    private static class Extreme implements Function {
        private final boolean largest;

        Extreme(boolean largest) {
            this.largest = largest;
        }

        public int arity() {
            return -1;
        }

        public long apply(long[] a) {
            long best = a[0];
            for (int i = 1; i < a.length; i++) {
                if (largest ? a[i] > best : a[i] < best) {
                    best = a[i];
                }
            }
            return best;
        }
    }

    private Builtins() {
    }

    public static Function lookup(String name) {
        return (Function) TABLE.get(name);
    }
}
