package shapes.app;

import shapes.core.Figure;

class Triangle extends Figure {
    private final int base, height;

    Triangle(int base, int height) {
        super("triangle", 0);
        this.base = base;
        this.height = height;
    }

    public int area() {
        return base * height / 2;
    }

    protected String tag() {
        return "shape " + name.length();
    }
}
