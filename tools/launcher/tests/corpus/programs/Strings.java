// Strings: concatenation of every type, buffers, comparisons, characters.
public class Strings {
    static String describe(Object o) {
        return "<" + o + ">";
    }

    public static void main(String[] args) {
        String s = "abc";
        String t = null;
        char c = 'x';
        int i = 4;
        long l = -5L;
        float f = 1.25f;
        double d = 2.5;
        boolean b = true;
        Object o = new StringBuffer("buf");
        System.out.println(s + t + c + i + l + f + d + b + o);
        System.out.println(1 + 2 + s + 1 + 2 + ('a' + 'b') + 'a' + 'b');
        System.out.println(c + i + s + (char) (c + 1));
        String acc = "";
        for (int k = 0; k < 4; k++) {
            acc += k;
            acc += ',';
        }
        s += t;
        s += 1.5;
        System.out.println(acc + " " + s + " " + describe(null) + describe(acc.substring(2, 5)));

        StringBuffer sb = new StringBuffer();
        sb.append("x=").append(10).append(' ').append(true).append(2.0f).insert(0, '[').append(']');
        sb.reverse();
        System.out.println(sb + " " + sb.length() + " " + sb.charAt(0));

        String a = "Hello";
        String h = "Hel" + "lo";
        String built = new String("Hello");
        System.out.println((a == h) + " " + (a == built) + " " + a.equals(built) + " " + (a == built.intern()));
        System.out.println(a.toUpperCase() + a.toLowerCase() + " " + a.indexOf('l') + " " + a.lastIndexOf("l") + " "
                + a.compareTo("Help") + " " + a.replace('l', 'L') + " " + "  trim ".trim() + "|" + a.startsWith("He")
                + a.endsWith("x") + " " + a.equalsIgnoreCase("hELLO"));
        char[] chars = { 'q', 'r' };
        System.out.println(String.valueOf(chars) + String.valueOf(3.0) + String.valueOf(false) + " " + chars.length
                + " " + "\t\"quoted\"\\ \u0041\101\0".length());
        System.out.println(Character.isDigit('7') + " " + Character.toUpperCase('q') + " " + (char) ('a' + 25) + " "
                + Character.forDigit(11, 16) + " " + Integer.toString(255, 2) + " " + Integer.toHexString(-1) + " "
                + Long.parseLong("-123") + " " + Integer.parseInt("77", 8));
        String u = "\u00e9t\u00e9";
        System.out.println(u.length() + " " + (int) u.charAt(0));
    }
}
