public class Arrays1 {
    public static void main(String[] args) {
        int[] a = new int[5];
        for (int i = 0; i < a.length; i++) a[i] = i * i;
        int sum = 0;
        for (int i = 0; i < a.length; i++) sum += a[i];
        System.out.println(sum + " " + a.length + " " + a[4]);
        long[] l = {1L, 2L, 3000000000L};
        System.out.println(l[0] + l[1] + l[2]);
        double[] d = new double[3];
        d[1] = 2.5;
        d[2] += d[1] * 2;
        System.out.println(d[0] + " " + d[1] + " " + d[2]);
        char[] cs = {'h', 'i', '!'};
        System.out.println(cs.length + " " + cs[0] + cs[1]);
        byte[] bs = new byte[2];
        bs[0] = (byte) 200;
        bs[1]++;
        System.out.println(bs[0] + " " + bs[1]);
        short[] ss = {1, -2};
        ss[1] *= 1000;
        System.out.println(ss[1]);
        float[] fs = {1.5f};
        fs[0] /= 4;
        System.out.println(fs[0]);
        int[] empty = {};
        System.out.println(empty.length);
        try {
            a[5] = 1;
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("bounds: " + e.getMessage());
        }
        try {
            int x = a[-1];
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("negative: " + e.getMessage());
        }
    }
}
