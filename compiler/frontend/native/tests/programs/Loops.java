public class Loops {
    public static void main(String[] args) {
        int i = 0, s = 0;
        while (i < 10) {
            s += i;
            i++;
        }
        System.out.println(s);
        int n = 27, steps = 0;
        do {
            n = n % 2 == 0 ? n / 2 : 3 * n + 1;
            steps++;
        } while (n != 1);
        System.out.println(steps);
        int k = 100;
        do k -= 7; while (k > 0);
        System.out.println(k);
        for (int a = 0, b = 10; a < b; a++, b--) System.out.print(a + ":" + b + " ");
        System.out.println();
        int c = 0;
        for (;;) {
            if (++c > 5) break;
        }
        System.out.println(c);
        int x = 0;
        for (x = 3; x > 0; x--) ;
        System.out.println(x);
        int odd = 0;
        for (int j = 0; j < 20; j++) {
            if (j % 2 == 0) continue;
            odd += j;
        }
        System.out.println(odd);
        int w = 0;
        while (true) {
            w++;
            if (w < 3) continue;
            break;
        }
        System.out.println(w);
    }
}
