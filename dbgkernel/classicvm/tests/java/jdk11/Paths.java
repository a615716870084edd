package jdk11;

// Values reached by paths: a local, a String, an object's array of objects.
public class Paths {
    public static void main(String[] args) {
        Holder a = new Holder();
        a.b[2] = new Item(7, "seven");
        String s = "text";
        int n = 5;
        System.out.println(n);
    }
}

class Holder {
    Item[] b = new Item[3];
}

class Item {
    int c;
    String name;

    Item(int c, String name) {
        this.c = c;
        this.name = name;
    }
}
