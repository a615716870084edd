class Item {
    String n;
    Item(String n) { this.n = n; }
}
public class ObjectArrays {
    public static void main(String[] args) {
        Item[] items = new Item[3];
        items[0] = new Item("first");
        items[2] = new Item("third");
        for (int i = 0; i < items.length; i++) System.out.println(items[i] == null ? "null" : items[i].n);
        Object[] objs = items;
        System.out.println(objs.length);
        String[] s = {"x", "y", null};
        System.out.println(s[0] + s[1] + s[2]);
        int k = 0;
        String[] t = new String[2];
        t[k++] = "one";
        t[k++] = "two";
        System.out.println(k + " " + t[0] + t[1]);
        try {
            items[3] = null;
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println(e.getMessage());
        }
    }
}
