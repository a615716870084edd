public class SwitchSparse {
    static int code(int v) {
        int r;
        switch (v) {
        case 1000000: r = 1; break;
        case -5: r = 2; break;
        case 3: r = 3; break;
        case 77: r = 4; break;
        case 2147483647: r = 5; break;
        case -2147483648: r = 6; break;
        default: r = 0;
        }
        return r;
    }
    public static void main(String[] args) {
        int[] vs = {3, 77, -5, 1000000, 2147483647, -2147483648, 4, 0};
        String out = "";
        for (int i = 0; i < vs.length; i++) out += code(vs[i]);
        System.out.println(out);
        int n = 0;
        for (int i = 0; i < 10; i++) {
            switch (i * 37 % 11) {
            case 9:
                continue;
            case 3:
                n += 3;
                break;
            }
            n++;
        }
        System.out.println(n);
        switch (5) {
        }
        switch (n) {
        default:
            System.out.println("only default");
        }
    }
}
