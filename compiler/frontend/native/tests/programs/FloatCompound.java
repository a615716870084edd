public class FloatCompound {
    public static void main(String[] args) {
        double d = 17.5;
        d %= 5;
        System.out.println(d);
        float f = 9.25f;
        f %= 2.0f;
        System.out.println(f);
        double[] a = {10.0, 20.5};
        int i = 0;
        a[i] %= 3;
        a[i + 1] *= 2;
        System.out.println(a[0] + " " + a[1]);
        d += 1;
        d -= 0.25;
        d /= 2;
        System.out.println(d);
        double x = 1.0;
        ++x;
        x--;
        System.out.println(++x);
        float y = 2.5f;
        y++;
        System.out.println(y);
    }
}
