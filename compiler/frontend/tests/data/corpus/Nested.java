/** @deprecated the whole file is old */
class Nested {
    static int counter;

    /** Member classes at several levels. */
    public static class Level1 {
        protected class Level2 {
            private final class Level3 {
                int depth() { return 3; }
            }
        }
    }

    interface Callback {
        void call(int value);
    }

    Callback make(final int base) {
        final int[] seen = new int[1];
        class Counter implements Callback {
            public void call(int value) { seen[0] += base + value; }
        }
        Callback anon = new Callback() {
            int calls;
            public void call(int value) {
                calls++;
                new Object() {
                    public String toString() { return "inner" + calls; }
                }.toString();
            }
        };
        anon.call(1);
        return new Counter();
    }

    Level1.Level2 level2() {
        Level1 one = new Level1();
        return one.new Level2();
    }

    /**
     * Old method.
     * @deprecated replaced
     */
    synchronized strictfp double compute(double a, float b, long c, short s, byte t, char u, boolean v) {
        double r = a * b + c - s / (t | 1) + u;
        r = v ? r : -r;
        return r;
    }

    static {
        counter = 0;
    }
}
