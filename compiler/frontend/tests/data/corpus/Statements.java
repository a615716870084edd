package corpus.stat;

import java.io.*;
import java.util.Vector;

/**
 * Every statement form.
 */
public class Statements {
    int field = 1, other[] = {1, 2}, third;

    static { field2 = 3; }
    { third = 4; }
    static int field2;

    int loops(int n) throws IOException, RuntimeException {
        int total = 0;
        for (int i = 0, j = n; i < j; i++, j--) total += i;
        for (final int k = 0; ; ) break;
        for (total = 0, n = 1; total < 10; total++) ;
        for (;;) { break; }
        while (n > 0) n--;
        while (n > 100) { n--; continue; }
        while (n > 200) { if (n == 201) break; }
        do { n++; } while (n < 10);
        outer:
        for (int a = 0; a < 3; a++) {
            inner: while (true) {
                if (a == 1) continue outer;
                else if (a == 2) break inner;
                else break outer;
            }
        }
        label: total++;
        return total;
    }

    void branches(int x) {
        if (x > 0) x = 1;
        if (x > 0) { x = 2; } else { x = 3; }
        if (x < 0) if (x < -1) x = 4; else x = 5;
        switch (x) {
        case 1:
        case 2:
            x++;
            break;
        case 'a':
            { int y = x; x = y; }
        default:
            x--;
        }
        switch (x) { }
    }

    void exceptions(Object lock) throws Exception {
        try { loops(1); } catch (IOException e) { throw e; } catch (final RuntimeException e) { } finally { field = 0; }
        try { field = 1; } finally { }
        synchronized (lock) { field++; }
        synchronized (this) { }
        throw new Exception("done");
    }

    void locals() throws IOException {
        int a, b = 2, c[] = new int[3], d[][] = {{1}, {2, 3,}, {}};
        final int e = 5;
        long f = 6L;
        String[] s = new String[] {"x", "y"};
        java.util.Vector v = new Vector();
        Vector[] vs = new Vector[2];
        int[][] m = new int[2][];
        ;
        {}
        class Local extends Object { int q; }
        final class Local2 { }
        abstract class Local3 { abstract void m(); }
        strictfp class Local4 { }
        Local l = new Local();
        new Local();
        a = b = 3;
        a++;
        --a;
        loops(a);
        return;
    }
}
