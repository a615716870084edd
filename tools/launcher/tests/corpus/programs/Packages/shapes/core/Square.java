package shapes.core;

public class Square extends Figure {
    public Square(int side) {
        super("square", side);
    }

    public int area() {
        return size * size;
    }

    /** Grows every square of the registry; reaches the package-private field. */
    public static void growAll(Registry r, int by) {
        for (int i = 0; i < r.count(); i++) {
            Figure f = r.get(i);
            if (f instanceof Square) {
                f.size += by;
            }
        }
    }
}
