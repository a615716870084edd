package gendoubles;

/** The call log of the recording doubles, rendered as the C++ doubles render it. */
public final class Log {
    private static StringBuffer log = new StringBuffer();

    private Log() {
    }

    public static synchronized void add(String entry) {
        log.append(entry).append('\n');
    }

    /** The entries since the last take, each ended by a line feed. */
    public static synchronized String take() {
        String s = log.toString();
        log = new StringBuffer();
        return s;
    }

    public static String r(int v) { return String.valueOf(v); }
    public static String r(byte v) { return String.valueOf(v & 0xFF); }
    public static String r(boolean v) { return v ? "true" : "false"; }
    public static String r(String v) { return v; }
    public static String r(Object v) { return v == null ? "null" : "obj"; }

    public static String r(String[] v) {
        if (v == null) {
            return "null";
        }
        StringBuffer b = new StringBuffer("[");
        for (int i = 0; i < v.length; i++) {
            b.append(i == 0 ? "" : "|").append(v[i]);
        }
        return b.append("]").toString();
    }

    public static String r(byte[] v) {
        String hex = "0123456789abcdef";
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < v.length; i++) {
            b.append(hex.charAt((v[i] >> 4) & 15)).append(hex.charAt(v[i] & 15));
        }
        return b.toString();
    }
}
