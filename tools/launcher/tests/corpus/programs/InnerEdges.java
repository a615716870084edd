// Harder shapes of nested classes: constructor arguments of anonymous classes,
// inner classes extending inner classes, Outer.super calls, captured locals in
// constructors, private members reached both ways, class literals.
class Base {
    protected String name;

    Base(String name) {
        this.name = name;
    }

    String who() {
        return "Base " + name;
    }
}

public class InnerEdges extends Base {
    private int hidden = 7;
    private static String sHidden = "static-private";

    InnerEdges() {
        super("outer");
    }

    String who() {
        return "InnerEdges " + name;
    }

    private int twice(int x) {
        return 2 * x;
    }

    class Inner {
        private int own = 3;

        String call() {
            return InnerEdges.super.who() + " | " + InnerEdges.this.who() + " | " + twice(hidden) + " " + sHidden;
        }
    }

    class SubInner extends Inner {
        String call() {
            return "sub(" + super.call() + ")";
        }
    }

    static class Counter {
        private int n;

        private void inc() {
            n++;
        }
    }

    interface Maker {
        Base make(String s);
    }

    Maker maker(final String suffix) {
        return new Maker() {
            public Base make(String s) {
                return new Base(s + suffix) {
                    String who() {
                        return "anon " + name + " in " + InnerEdges.this.name + " " + hidden;
                    }
                };
            }
        };
    }

    String localCtor(final int k) {
        final String prefix = "k=";
        class Local {
            final String text;

            Local() {
                text = prefix + k;
            }

            Local(int extra) {
                this();
            }
        }
        return new Local().text + "," + new Local(5).text;
    }

    int readInnerPrivate() {
        Inner in = new Inner();
        in.own += 10;
        return in.own;
    }

    public static void main(String[] args) {
        InnerEdges o = new InnerEdges();
        System.out.println(o.new Inner().call());
        System.out.println(o.new SubInner().call());
        Counter c = new Counter();
        c.inc();
        c.inc();
        System.out.println(c.n);
        System.out.println(o.maker("!").make("made").who());
        System.out.println(o.localCtor(4));
        System.out.println(o.readInnerPrivate());
        System.out.println(InnerEdges.class.getName() + " " + Inner.class.getName() + " " + int[].class.getName() + " "
                + String[][].class.getName() + " " + (Counter.class == c.getClass()));
        final int[] box = { 0 };
        Runnable r = new Runnable() {
            public void run() {
                box[0] += o_hidden(box.length);
            }

            int o_hidden(int x) {
                return x + 41;
            }
        };
        r.run();
        System.out.println(box[0]);
    }
}
