public class Locals {
    public static void main(String[] args) {
        int a = 1, b = 2;
        int c;
        c = a + b;
        a = b = c;
        System.out.println(a + " " + b + " " + c);
        int x = 5;
        int y = x++ + ++x;
        System.out.println(x + " " + y);
        int z = x-- - --x;
        System.out.println(x + " " + z);
        int k = 10;
        k += k++;
        System.out.println(k);
        int j = 3;
        j = j++ * 2;
        System.out.println(j);
        boolean t = true, u = false;
        System.out.println(t && !u || u);
        System.out.println(a > 2 ? "big" : "small");
    }
}
