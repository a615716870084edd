public class StringPlusAssign {
    static int calls;
    static String[] box = {"a", "b", "c"};
    static int next() { calls++; return calls - 1; }
    String field = "f";
    public static void main(String[] args) {
        String[] s = {"x", "y", "z"};
        int i = 0;
        s[i++] += "!";
        s[i++] += "?";
        System.out.println(s[0] + s[1] + s[2] + " " + i);
        box[next()] += "1";
        box[next()] += "2";
        System.out.println(box[0] + box[1] + box[2] + " " + calls);
        StringPlusAssign o = new StringPlusAssign();
        o.field += "g";
        o.field += o.field;
        System.out.println(o.field);
        String t = "t";
        t += t + t;
        System.out.println(t);
    }
}
