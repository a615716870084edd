public class CompoundConflict {
    static int[] data = {10, 20, 30};
    static int idx;
    static int bump() { return ++idx; }
    public static void main(String[] args) {
        int[] a = {1, 2, 3, 4};
        int i = 0;
        a[i] += i++;
        System.out.println(a[0] + " " + a[1] + " " + i);
        a[i++] += a[i];
        System.out.println(a[1] + " " + i);
        int j = 5;
        j += j++;
        System.out.println(j);
        data[idx] += bump();
        System.out.println(data[0] + " " + data[1] + " " + idx);
        long[] l = {100};
        int k = 0;
        l[k] *= k + 3;
        System.out.println(l[0]);
        double[] d = {1.5};
        int z = 0;
        d[z] -= ++z;
        System.out.println(d[0] + " " + z);
    }
}
