package t;

import java.util.Vector;

public class Target extends Base {
    int count = 5;
    long big = 1099511627776L;
    int[] arr = {10, 20, 30};
    static String name = "tw";
    static double ratio = 0.5;
    static final int LIMIT = 100;

    int m(int x, double d, int[] a) {
        int y = x * 2;
        return y + count;
    }

    int n(int k) {
        try {
            k++;
        } catch (RuntimeException first) {
            k--;
        } catch (Error second) {
            k = 0;
        } finally {
            int done = k;
        }
        {
            int inner = k;
        }

        int later = 1;
        return k + later;
    }

    public String toString() { return "target"; }

    int[][] grid = {{1, 2}, {3}};

    class In {
        int own = 4;

        Target up() { return Target.this; }

        class Deeper {
            int z = 9;

            In mid() { return In.this; }

            int probe(int p) {
                return p + z;
            }
        }
    }

    int withLocal(final int cap) {
        class Loc {
            int lf = 2;

            int get(int a) {
                return a + cap + lf;
            }
        }
        return new Loc().get(1);
    }
}

class Base {
    int baseField = 3;
}

// Its class literal must not run the initialiser.
class Lazy {
    static {
        Target.name = "lazy";
    }
}
