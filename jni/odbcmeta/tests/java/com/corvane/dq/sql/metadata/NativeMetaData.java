package com.corvane.dq.sql.metadata;

import java.nio.charset.StandardCharsets;

// The Java side of the ODBC data-source natives, as the data-access library
// declares them, with a listing routine for the tests.
public class NativeMetaData {
    public native int getOdbcEnv();
    public native int freeOdbcEnv(int env);
    public native boolean getOdbcDataSource(int env, boolean first, byte[] name, byte[] description);

    // The text an array holds: its length byte, then that many bytes.
    public static String text(byte[] a) {
        int n = a[0] & 0xFF;
        return new String(a, 1, n, StandardCharsets.UTF_8);
    }

    // Loads the library and lists every data source as "name|description"
    // lines, with arrays of the given sizes.
    public static String list(String library, String nameBytes, String descriptionBytes) {
        System.load(library);
        NativeMetaData m = new NativeMetaData();
        int env = m.getOdbcEnv();
        if (env == 0) return "no environment";
        byte[] name = new byte[Integer.parseInt(nameBytes)];
        byte[] description = new byte[Integer.parseInt(descriptionBytes)];
        StringBuilder out = new StringBuilder();
        for (boolean first = true; m.getOdbcDataSource(env, first, name, description); first = false)
            out.append(text(name)).append('|').append(text(description)).append('\n');
        int rc = m.freeOdbcEnv(env);
        if (rc != 0) out.append("freeOdbcEnv ").append(rc).append('\n');
        return out.toString();
    }
}
