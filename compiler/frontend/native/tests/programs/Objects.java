class Point {
    int x, y;
    Point(int x, int y) { this.x = x; this.y = y; }
    Point() { this(1, 1); }
    Point plus(Point o) { return new Point(x + o.x, y + o.y); }
    public String toString() { return "(" + x + "," + y + ")"; }
}
public class Objects {
    public static void main(String[] args) {
        Point a = new Point(2, 3);
        Point b = new Point();
        Point c = a.plus(b).plus(a);
        System.out.println(c);
        System.out.println("a=" + a + " b=" + b);
        Point n = null;
        System.out.println("n=" + n);
        System.out.println(a == b);
        Point d = a;
        System.out.println(a == d);
    }
}
