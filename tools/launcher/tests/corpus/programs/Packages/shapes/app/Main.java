package shapes.app;

import shapes.core.*;

public class Main {
    public static void main(String[] args) {
        Registry r = new Registry().add(new Square(3)).add(new Triangle(4, 5)).add(new Square(2));
        for (int i = 0; i < r.count(); i++) {
            System.out.println(r.get(i));
        }
        System.out.println("total " + r.total());
        Square.growAll(r, 1);
        System.out.println("grown " + r.total() + " " + r.get(0));
        shapes.core.Figure f = r.get(1);
        System.out.println(f.getClass().getName() + " " + (f instanceof Triangle));
    }
}
