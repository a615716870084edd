package com.corvane.javaport;

/** The compound kinds of the generated bridges: string lists and sized byte blocks. */
public final class StackLists {
    private StackLists() {
    }

    /** A count (-1 for no list), then the strings. */
    public static void pushStrings(JavaCallStack stack, String[] list) {
        if (list == null) {
            stack.pushInt(-1);
            return;
        }
        stack.pushInt(list.length);
        for (int i = 0; i < list.length; i++) {
            stack.pushString(list[i]);
        }
    }

    public static String[] popStrings(JavaCallStack stack) {
        int n = stack.popInt();
        if (n < 0) {
            return null;
        }
        String[] list = new String[n];
        for (int i = 0; i < n; i++) {
            list[i] = stack.popString();
        }
        return list;
    }

    /** A block of exactly n bytes (n below 0 counts as 0), padded or cut from data. */
    public static void pushBlock(JavaCallStack stack, byte[] data, int n) {
        if (n < 0) {
            n = 0;
        }
        byte[] block = new byte[n];
        if (data != null) {
            System.arraycopy(data, 0, block, 0, Math.min(n, data.length));
        }
        stack.pushBytes(block);
    }

    public static byte[] popBlock(JavaCallStack stack, int n) {
        byte[] block = new byte[n < 0 ? 0 : n];
        stack.popBytesInto(block);
        return block;
    }
}
