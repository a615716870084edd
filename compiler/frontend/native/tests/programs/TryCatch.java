class MyException extends Exception {
    int code;
    MyException(String m, int code) { super(m); this.code = code; }
}
class Other extends RuntimeException {
    Other() { super("other"); }
}
public class TryCatch {
    static int parse(int v) throws MyException {
        if (v < 0) throw new MyException("negative " + v, v);
        if (v == 0) throw new Other();
        return 100 / v;
    }
    public static void main(String[] args) {
        int[] vs = {5, -3, 0, 200};
        for (int i = 0; i < vs.length; i++) {
            try {
                System.out.println("got " + parse(vs[i]));
            } catch (MyException e) {
                System.out.println("mine " + e.getMessage() + " " + e.code);
            } catch (RuntimeException e) {
                System.out.println("runtime " + e.getMessage());
            }
        }
        try {
            try {
                throw new Other();
            } catch (IllegalStateException e) {
                System.out.println("wrong");
            }
        } catch (Other e) {
            System.out.println("outer caught " + e.getMessage());
        }
        try {
            Object o = "str";
            Integer bad = (Integer) o;
            System.out.println("no");
        } catch (ClassCastException e) {
            System.out.println("cast failed");
        }
        try {
            int[] neg = new int[-1];
        } catch (NegativeArraySizeException e) {
            System.out.println("negative size " + e.getMessage());
        }
        try {
            String s = null;
            s.length();
        } catch (NullPointerException e) {
            System.out.println("null");
        }
    }
}
