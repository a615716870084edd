package shapes.core;

import java.util.Vector;

public class Registry {
    private final Vector figures = new Vector();

    public Registry add(Figure f) {
        figures.addElement(f);
        return this;
    }

    public int count() {
        return figures.size();
    }

    public Figure get(int i) {
        return (Figure) figures.elementAt(i);
    }

    public int total() {
        int sum = 0;
        for (int i = 0; i < count(); i++) {
            sum += get(i).area();
        }
        return sum;
    }
}
