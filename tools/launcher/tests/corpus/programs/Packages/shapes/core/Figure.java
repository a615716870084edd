package shapes.core;

/** A figure with a name; its size is package business. */
public abstract class Figure {
    protected final String name;
    int size;

    protected Figure(String name, int size) {
        this.name = name;
        this.size = size;
    }

    public abstract int area();

    protected String tag() {
        return "figure";
    }

    public String toString() {
        return tag() + " " + name + " " + area();
    }
}
