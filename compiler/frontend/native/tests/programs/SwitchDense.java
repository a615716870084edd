public class SwitchDense {
    static String name(int d) {
        switch (d) {
        case 0: return "zero";
        case 1: return "one";
        case 2: return "two";
        case 3: return "three";
        case 4: return "four";
        default: return "many";
        }
    }
    public static void main(String[] args) {
        for (int i = -1; i < 7; i++) System.out.println(i + " " + name(i));
        int acc = 0;
        for (int i = 0; i < 6; i++) {
            switch (i) {
            case 0:
            case 1:
                acc += 1;
            case 2:
                acc += 10;
                break;
            case 3:
                acc += 100;
                break;
            case 5:
                acc += 1000;
            }
        }
        System.out.println(acc);
        char c = 'b';
        switch (c) {
        case 'a': System.out.println("A"); break;
        case 'b': System.out.println("B"); break;
        }
    }
}
