// Interfaces: constants, inheritance among interfaces, calls through them.
interface Named {
    String PREFIX = "#";
    int WIDTH = PREFIX.length() + 2;

    String name();
}

interface Counted {
    int count();
}

interface Item extends Named, Counted {
    int LIMIT = 10 * WIDTH;

    Item merge(Item other);
}

interface Visitor {
    void visit(Item item);
}

class Box implements Item {
    private final String label;
    private final int n;

    Box(String label, int n) {
        this.label = label;
        this.n = n;
    }

    public String name() {
        return PREFIX + label;
    }

    public int count() {
        return n;
    }

    public Item merge(Item other) {
        return new Box(label + "+" + other.name(), n + other.count());
    }
}

class Counter implements Visitor, Counted {
    private int total;

    public void visit(Item item) {
        total += item.count();
    }

    public int count() {
        return total;
    }
}

abstract class Partial implements Item {
    public int count() {
        return 1;
    }
}

public class Interfaces {
    static void walk(Item[] items, Visitor v) {
        for (int i = 0; i < items.length; i++) {
            v.visit(items[i]);
        }
    }

    static String kinds(Object o) {
        return (o instanceof Named ? "N" : "-") + (o instanceof Counted ? "C" : "-") + (o instanceof Item ? "I" : "-")
                + (o instanceof Visitor ? "V" : "-");
    }

    public static void main(String[] args) {
        Item a = new Box("a", 2);
        Item b = new Box("b", 5);
        Item c = a.merge(b).merge(a);
        Item p = new Partial() {
            public String name() {
                return "partial";
            }

            public Item merge(Item other) {
                return this;
            }
        };
        Item[] items = { a, b, c, p };
        Counter counter = new Counter();
        walk(items, counter);
        Counted counted = counter;
        System.out.println(c.name() + " " + c.count() + " " + counted.count());
        System.out.println(Named.PREFIX + Named.WIDTH + " " + Item.LIMIT + " " + Box.LIMIT);
        System.out.println(kinds(a) + " " + kinds(counter) + " " + kinds(p) + " " + kinds("x"));
        Named n = (Named) items[3];
        System.out.println(n.name() + " " + ((Counted) n).count() + " " + p.merge(a).name());
        try {
            Visitor v = (Visitor) (Object) a;
            System.out.println("cast passed " + v);
        } catch (ClassCastException e) {
            System.out.println("not a visitor");
        }
        Runnable r = new Runnable() {
            public void run() {
                System.out.println("run through Runnable");
            }
        };
        r.run();
        Comparable cmp = "abc";
        System.out.println(cmp.compareTo("abd") + " " + ((Comparable) new Integer(5)).compareTo(new Integer(3)));
    }
}
