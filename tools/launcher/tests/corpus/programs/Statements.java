// Control flow: conditionals, loops, labelled jumps, switch forms, blocks.
public class Statements {
    static int sparse(int k) {
        switch (k) {
        case -1000:
            return 1;
        case 7:
            return 2;
        case 1 << 20:
            return 3;
        default:
            return 0;
        }
    }

    static String dense(int k) {
        String r = "";
        switch (k) {
        case 0:
            r += "zero ";
        case 1:
            r += "one ";
            break;
        case 2:
        case 3:
            r += "two-or-three ";
            break;
        case 4: {
            int local = k * 10;
            r += "four:" + local + " ";
        }
        // falls through to the default
        default:
            r += "other";
        }
        return r;
    }

    static String chars(char c) {
        switch (c) {
        case 'a':
        case 'e':
        case 'i':
        case 'o':
        case 'u':
            return "vowel";
        case ' ':
            return "blank";
        }
        return "consonant";
    }

    static int firstFactor(int n) {
        for (int i = 2; i * i <= n; i++) {
            if (n % i == 0) {
                return i;
            }
        }
        return n;
    }

    static int nested() {
        int found = 0;
        outer:
        for (int i = 0; i < 10; i++) {
            inner:
            for (int j = 0; j < 10; j++) {
                if (j > i) {
                    continue outer;
                }
                if ((i + j) % 7 == 6) {
                    found += i * 100 + j;
                    if (found > 1000) {
                        break outer;
                    }
                    continue inner;
                }
            }
        }
        return found;
    }

    static int whileLoops(int n) {
        int steps = 0;
        while (n != 1) {
            n = (n % 2 == 0) ? n / 2 : 3 * n + 1;
            steps++;
        }
        int k = 0;
        do {
            k += 3;
        } while (k < 10);
        return steps * 100 + k;
    }

    static int emptyAndComma() {
        int i, j;
        for (i = 0, j = 10; i < j; i++, j--)
            ;
        int sum = 0;
        for (;;) {
            if (++sum > 5) break;
        }
        while (true) {
            if (sum++ % 4 == 3) break;
        }
        do {
            if (--sum < 4) break;
        } while (true);
        spin:
        for (;;) {
            for (;;) {
                if (++sum > 9) break spin;
            }
        }
        {
            int block = sum * 2;
            sum = block;
        }
        return i * 1000 + j * 100 + sum;
    }

    static final Object lock = new Object();
    static int counter;

    static int synced(int n) {
        for (int i = 0; i < n; i++) {
            synchronized (lock) {
                counter += i;
                if (counter > 20) {
                    break;
                }
            }
        }
        return counter;
    }

    static boolean flags(boolean a, boolean b) {
        if (a && !b) {
            return true;
        } else if (!a || b) {
            return false;
        } else {
            return a;
        }
    }

    public static void main(String[] args) {
        int[] keys = { -1000, 7, 1 << 20, 5, -1 };
        for (int i = 0; i < keys.length; i++) {
            System.out.println("sparse " + keys[i] + " -> " + sparse(keys[i]));
        }
        for (int i = 0; i <= 5; i++) {
            System.out.println("dense " + i + " -> " + dense(i));
        }
        String text = "hi you";
        for (int i = 0; i < text.length(); i++) {
            System.out.println(text.charAt(i) + " " + chars(text.charAt(i)));
        }
        System.out.println("factors " + firstFactor(91) + " " + firstFactor(97) + " " + firstFactor(1024));
        System.out.println("nested " + nested());
        System.out.println("while " + whileLoops(27));
        System.out.println("empty " + emptyAndComma());
        System.out.println("synced " + synced(100));
        System.out.println("flags " + flags(true, false) + flags(false, false) + flags(true, true));
    }
}
