// Nested classes: static, inner, local, anonymous; outer access both ways.
public class Nested {
    private int value = 10;
    private static int statics = 1;

    private int secret() {
        return value * 2;
    }

    static class StaticNested {
        int twice(Nested n) {
            // private members of the outer class through an instance
            return n.value + n.secret() + statics++;
        }
    }

    class Inner {
        int own = 5;

        int sum() {
            return own + value + secret();
        }

        class Deeper {
            int own = 7;

            String show() {
                return own + "/" + Inner.this.own + "/" + Nested.this.value;
            }
        }

        void bump() {
            value++;
        }
    }

    interface Op {
        int apply(int x);
    }

    Op adder(final int by) {
        return new Op() {
            public int apply(int x) {
                return x + by + value;
            }
        };
    }

    static Op[] counters() {
        Op[] ops = new Op[3];
        for (int i = 0; i < ops.length; i++) {
            final int k = i;
            ops[i] = new Op() {
                int calls;

                public int apply(int x) {
                    calls++;
                    return x * k + calls;
                }
            };
        }
        return ops;
    }

    String local(final String tag) {
        final int base = value;
        class Local {
            final int n;

            Local(int n) {
                this.n = n;
            }

            String text() {
                return tag + (base + n) + ":" + value;
            }
        }
        Local a = new Local(1);
        value = 100;
        return a.text() + " " + new Local(2).text();
    }

    static abstract class Template {
        final String name;

        Template(String name) {
            this.name = name;
        }

        abstract String fill();

        public String toString() {
            return name + "=" + fill();
        }
    }

    private static String hidden = "hidden";

    public static void main(String[] args) {
        Nested outer = new Nested();
        System.out.println(new StaticNested().twice(outer) + " " + new Nested.StaticNested().twice(outer));
        Nested.Inner in = outer.new Inner();
        System.out.println(in.sum());
        in.bump();
        Nested.Inner.Deeper deep = in.new Deeper();
        System.out.println(deep.show() + " " + outer.value);
        Op add = outer.adder(3);
        System.out.println(add.apply(1));
        outer.value = 0;
        System.out.println(add.apply(1));
        Op[] ops = counters();
        System.out.println(ops[0].apply(5) + " " + ops[1].apply(5) + " " + ops[2].apply(5) + " " + ops[2].apply(5));
        outer.value = 4;
        System.out.println(outer.local("L"));
        Template t = new Template("anon") {
            String fill() {
                return hidden + statics;
            }
        };
        System.out.println(t);
        Object o = new Object() {
            public String toString() {
                return "object subclass";
            }
        };
        System.out.println(o + " " + (o.getClass() != Object.class) + " " + in.getClass().getName() + " "
                + StaticNested.class.getName());
    }
}
