/** Ends with an exception nobody catches, after one that is caught. */
public class Thrower {
    public static void main(String[] args) {
        try {
            fail("caught");
        } catch (IllegalStateException e) {
            System.out.println("caught " + e.getMessage());
        }
        fail("uncaught");
    }

    static void fail(String why) {
        throw new IllegalStateException(why);
    }
}
