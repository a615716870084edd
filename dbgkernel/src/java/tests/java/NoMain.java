// Its only "main" differs in case: not a program entry.
public class NoMain {
    public static void Main(String[] args) {
    }
}
