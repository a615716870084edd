interface Shape {
    double area();
    String label();
}
interface Named {
    String label();
}
interface Solid extends Shape {
    double volume(double h);
}
class Square implements Shape, Named {
    double s;
    Square(double s) { this.s = s; }
    public double area() { return s * s; }
    public String label() { return "square"; }
}
class Circle implements Solid {
    double r;
    Circle(double r) { this.r = r; }
    public double area() { return 3 * r * r; }
    public String label() { return "circle"; }
    public double volume(double h) { return area() * h; }
}
class BigSquare extends Square {
    BigSquare() { super(10); }
    public String label() { return "big " + super.label(); }
}
public class Interfaces {
    static void show(Shape s) { System.out.println(s.label() + " " + s.area()); }
    public static void main(String[] args) {
        Shape[] all = {new Square(2), new Circle(1), new BigSquare()};
        for (int i = 0; i < all.length; i++) show(all[i]);
        Named n = new BigSquare();
        System.out.println(n.label());
        Solid c = new Circle(2);
        System.out.println(c.volume(2) + " " + c.label());
        Object o = all[1];
        System.out.println(o instanceof Shape);
        System.out.println(o instanceof Named);
        System.out.println(all[0] instanceof Named);
    }
}
