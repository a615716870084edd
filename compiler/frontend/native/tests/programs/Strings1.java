public class Strings1 {
    public static void main(String[] args) {
        String s = "Hello";
        String t = s + ", " + "world" + '!';
        System.out.println(t);
        System.out.println(t.length() + " " + t.charAt(4));
        System.out.println("x" + 1 + 2);
        System.out.println(1 + 2 + "x");
        System.out.println("long " + 12345678901L + " double " + 2.5 + " float " + 1.25f + " bool " + true + " char " + 'c');
        String n = null;
        System.out.println("null: " + n);
        Object o = null;
        System.out.println(o + "!");
        System.out.println(s.equals("Hello") + " " + s.equals(t));
        System.out.println("abc".hashCode());
        System.out.println("hello".substring(1, 3) + "hello".indexOf('l'));
        String a = "lit";
        String b = "lit";
        System.out.println(a == b);
        System.out.println("b".compareTo("a"));
    }
}
