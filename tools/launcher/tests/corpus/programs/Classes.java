// Construction order, inheritance, overriding, overloading, hiding, statics.
abstract class Shape {
    static int made;
    static String log = "";
    protected String name;

    static {
        log += "Shape.static ";
    }

    {
        made++;
        log += "Shape.init ";
    }

    Shape(String name) {
        this.name = name;
        log += "Shape(" + describe() + ") ";
    }

    abstract double area();

    String describe() {
        return "shape " + name;
    }

    public String toString() {
        return describe() + " area " + area();
    }
}

class Rect extends Shape {
    static {
        log += "Rect.static ";
    }

    final double w, h;
    int side = 4;

    Rect(double w, double h) {
        super("rect");
        this.w = w;
        this.h = h;
        log += "Rect() ";
    }

    Rect(double s) {
        this(s, s);
        name = "square";
    }

    double area() {
        return w * h;
    }

    String describe() {
        // called from Shape's constructor before side is set
        return super.describe() + "/" + side;
    }
}

class Circle extends Shape {
    final int r;

    Circle(int r) {
        super("circle");
        this.r = r;
    }

    double area() {
        return 3 * r * r;
    }

    public boolean equals(Object o) {
        return o instanceof Circle && ((Circle) o).r == r;
    }

    public int hashCode() {
        return r;
    }
}

class Base {
    String field = "base field";
    static String who() {
        return "Base.who";
    }
    String call() {
        return "Base.call";
    }
    String viaThis() {
        return call() + "+" + field;
    }
}

class Derived extends Base {
    String field = "derived field";
    static String who() {
        return "Derived.who";
    }
    String call() {
        return "Derived.call";
    }
    String superCall() {
        return super.call() + "/" + super.field + "/" + ((Base) this).field;
    }
}

public class Classes {
    static String over(Object o) {
        return "Object";
    }

    static String over(String s) {
        return "String";
    }

    static String over(int i) {
        return "int";
    }

    static String over(long l) {
        return "long";
    }

    static String over(double d) {
        return "double";
    }

    static String two(Base a, Base b) {
        return "Base,Base";
    }

    static String two(Derived a, Base b) {
        return "Derived,Base";
    }

    private int counter;

    private Classes next(int by) {
        counter += by;
        return this;
    }

    public static void main(String[] args) {
        Shape[] shapes = { new Rect(2, 3), new Rect(4), new Circle(2) };
        System.out.println(Shape.log);
        for (int i = 0; i < shapes.length; i++) {
            System.out.println(shapes[i]);
        }
        System.out.println("made " + Shape.made);
        System.out.println(new Circle(2).equals(shapes[2]) + " " + shapes[2].equals(shapes[0]) + " " + shapes[2].hashCode());

        Base b = new Derived();
        Derived d = (Derived) b;
        System.out.println(b.call() + " " + b.field + " " + d.field + " " + b.viaThis() + " " + d.superCall());
        System.out.println(Base.who() + " " + Derived.who());

        byte by = 1;
        char ch = 'c';
        short sh = 2;
        float fl = 1f;
        System.out.println(over(by) + " " + over(ch) + " " + over(sh) + " " + over(3L) + " " + over(fl) + " "
                + over("s") + " " + over((Object) "s") + " " + over(null == null ? (Object) b : null));
        System.out.println(two(d, d) + " " + two(b, d));
        System.out.println(new Classes().next(1).next(2).next(3).counter);
        Object o = shapes;
        System.out.println((o instanceof Shape[]) + " " + (o instanceof Object[]) + " " + (o instanceof Rect[]));
        try {
            Object bad = (Rect) shapes[2];
            System.out.println("no cast failure " + bad);
        } catch (ClassCastException e) {
            System.out.println("ClassCastException");
        }
    }
}
