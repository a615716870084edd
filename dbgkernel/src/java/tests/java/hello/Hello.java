package hello;

// A lambda and a string concatenation: the class file holds method handles
// and invokedynamic entries.
public class Hello {
    public static void main(String[] args) {
        Runnable r = () -> System.out.println("args: " + args.length);
        r.run();
    }
}
