// Arrays: creation, defaults, initializers, multi-dimensional, copies, failures.
public class Arrays {
    static String show(int[] a) {
        StringBuffer b = new StringBuffer("[");
        for (int i = 0; i < a.length; i++) {
            if (i > 0) b.append(',');
            b.append(a[i]);
        }
        return b.append(']').toString();
    }

    static void sort(int[] a) {
        for (int i = 1; i < a.length; i++) {
            int v = a[i], j = i - 1;
            while (j >= 0 && a[j] > v) {
                a[j + 1] = a[j];
                j--;
            }
            a[j + 1] = v;
        }
    }

    public static void main(String[] args) {
        int[] empty = new int[0];
        boolean[] flags = new boolean[2];
        double[] ds = new double[1];
        String[] ss = new String[2];
        char[] cs = new char[1];
        System.out.println(empty.length + " " + flags[1] + " " + ds[0] + " " + ss[0] + " " + (int) cs[0]);

        int[] data = { 5, 3, 9, -1, 0, 3 };
        int[] copy = (int[]) data.clone();
        sort(copy);
        System.out.println(show(data) + " " + show(copy) + " " + (data != copy));

        int[][] grid = new int[3][4];
        for (int i = 0; i < grid.length; i++)
            for (int j = 0; j < grid[i].length; j++)
                grid[i][j] = i * j;
        int[][] ragged = { { 1 }, { 2, 3 }, {}, null };
        int[][][] cube = new int[2][3][];
        long[][] longs = new long[][] { { 1L, 2L }, { 3L } };
        System.out.println(show(grid[2]) + " " + ragged[1][1] + " " + ragged[2].length + " " + ragged[3] + " " + cube[1].length
                + " " + cube[1][2] + " " + longs[1][0]);

        Object[] objs = new String[] { "a", "b" };
        try {
            objs[0] = new Integer(1);
            System.out.println("stored");
        } catch (ArrayStoreException e) {
            System.out.println("ArrayStoreException");
        }
        try {
            int[] neg = new int[data.length - 10];
            System.out.println(neg.length);
        } catch (NegativeArraySizeException e) {
            System.out.println("NegativeArraySizeException");
        }
        try {
            System.out.println(data[data.length]);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("ArrayIndexOutOfBoundsException");
        }
        int[] target = new int[8];
        System.arraycopy(data, 1, target, 2, 4);
        System.out.println(show(target));
        String[][] names = { { "x", "y" }, { "z" } };
        Object[] asObjects = names;
        System.out.println(((String[]) asObjects[0])[1] + " " + names[1][0].length() + " " + asObjects.getClass().getName());
        byte[] bytes = "AZ".getBytes();
        bytes[0]++;
        bytes[1] += 1;
        System.out.println(new String(bytes) + " " + bytes.length);
        short[] shorts = { 1, 2 };
        shorts[0] -= 3;
        float[] floats = { 1.5f };
        floats[0] *= 2;
        char[] letters = { 'a', 'b' };
        letters[1]++;
        System.out.println(shorts[0] + " " + floats[0] + " " + new String(letters) + " " + letters.length);
    }
}
