public class StringBuild {
    static String pad(int n) {
        String s = "";
        for (int i = 0; i < n; i++) s += "*";
        return s;
    }
    public static void main(String[] args) {
        for (int i = 1; i <= 4; i++) System.out.println(pad(i));
        String csv = "";
        int[] v = {3, 1, 4, 1, 5};
        for (int i = 0; i < v.length; i++) {
            if (i > 0) csv += ",";
            csv += v[i];
        }
        System.out.println(csv);
        String s = "a";
        s += 'b';
        s += 3;
        s += 4.5;
        s += null;
        System.out.println(s);
        char c = 'q';
        System.out.println("" + c + c);
        System.out.println(c + c + "");
    }
}
