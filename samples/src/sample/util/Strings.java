package sample.util;

import java.util.Enumeration;
import java.util.Vector;

/** Small text helpers used when printing results. */
public final class Strings {
    private Strings() {
    }

    /** The text padded with blanks on the right to at least the width. */
    public static String padRight(String text, int width) {
        StringBuffer b = new StringBuffer(text);
        while (b.length() < width) {
            b.append(' ');
        }
        return b.toString();
    }

    /** The text padded with blanks on the left to at least the width. */
    public static String padLeft(String text, int width) {
        int missing = width - text.length();
        if (missing <= 0) {
            return text;
        }
        return repeat(' ', missing) + text;
    }

    public static String repeat(char c, int count) {
        char[] chars = new char[count];
        for (int i = 0; i < count; i++) {
            chars[i] = c;
        }
        return new String(chars);
    }

    /** The elements' texts, separated by the separator. */
    public static String join(Enumeration e, String separator) {
        StringBuffer b = new StringBuffer();
        boolean first = true;
        while (e.hasMoreElements()) {
            if (!first) {
                b.append(separator);
            }
            b.append(e.nextElement());
            first = false;
        }
        return b.toString();
    }

    public static String join(Vector v, String separator) {
        return join(v.elements(), separator);
    }
}
