public class SwitchInLoop {
    public static void main(String[] args) {
        int i = 0, hits = 0;
        while (i < 10) {
            i++;
            switch (i % 4) {
            case 0:
                break;
            case 1:
                continue;
            case 2:
                hits += 10;
                break;
            default:
                hits++;
            }
            hits += 100;
        }
        System.out.println(hits + " " + i);
        String s = "";
        scan:
        for (int k = 0; k < 10; k++) {
            switch (k) {
            case 2: s += "two "; break;
            case 5: break scan;
            default: s += k + " ";
            }
        }
        System.out.println(s);
    }
}
