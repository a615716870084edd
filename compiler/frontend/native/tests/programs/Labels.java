public class Labels {
    public static void main(String[] args) {
        int found = -1;
        outer:
        for (int i = 0; i < 10; i++) {
            for (int j = 0; j < 10; j++) {
                if (i * j == 42) {
                    found = i * 100 + j;
                    break outer;
                }
            }
        }
        System.out.println(found);
        int count = 0;
        rows:
        for (int i = 0; i < 5; i++) {
            for (int j = 0; j < 5; j++) {
                if (j > i) continue rows;
                count++;
            }
        }
        System.out.println(count);
        int n = 0;
        loop:
        while (true) {
            n++;
            int m = 0;
            do {
                m++;
                if (m == 3) continue loop;
                if (n == 4) break loop;
            } while (m < 10);
        }
        System.out.println(n);
        block:
        {
            if (n > 2) break block;
            System.out.println("not printed");
        }
        System.out.println("after block");
        int t = 0;
        a:
        for (int i = 0; i < 3; i++) {
            b:
            for (int j = 0; j < 3; j++) {
                c:
                for (int k = 0; k < 3; k++) {
                    if (k == 1) continue b;
                    if (j == 2) continue a;
                    if (i == 2) break a;
                    t += 100 * i + 10 * j + k;
                }
            }
        }
        System.out.println(t);
    }
}
