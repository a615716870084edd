public class Sorting {
    static void bubble(int[] a) {
        for (int i = 0; i < a.length; i++)
            for (int j = 0; j + 1 < a.length - i; j++)
                if (a[j] > a[j + 1]) {
                    int t = a[j];
                    a[j] = a[j + 1];
                    a[j + 1] = t;
                }
    }
    static void quick(long[] a, int lo, int hi) {
        if (lo >= hi) return;
        long p = a[(lo + hi) >>> 1];
        int i = lo, j = hi;
        while (i <= j) {
            while (a[i] < p) i++;
            while (a[j] > p) j--;
            if (i <= j) {
                long t = a[i];
                a[i++] = a[j];
                a[j--] = t;
            }
        }
        quick(a, lo, j);
        quick(a, i, hi);
    }
    static String show(int[] a) {
        String s = "";
        for (int i = 0; i < a.length; i++) s += a[i] + " ";
        return s;
    }
    public static void main(String[] args) {
        int[] a = {5, -2, 9, 0, 3, 3, -7, 12};
        bubble(a);
        System.out.println(show(a));
        long[] b = new long[20];
        long seed = 12345;
        for (int i = 0; i < b.length; i++) {
            seed = seed * 6364136223846793005L + 1442695040888963407L;
            b[i] = seed >> 40;
        }
        quick(b, 0, b.length - 1);
        boolean sorted = true;
        for (int i = 1; i < b.length; i++) if (b[i - 1] > b[i]) sorted = false;
        System.out.println(sorted + " " + b[0] + " " + b[19]);
    }
}
