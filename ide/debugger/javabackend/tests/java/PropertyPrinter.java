/** Prints the system properties the debugger's VM parameters set. */
public class PropertyPrinter {
    public static void main(String[] args) {
        System.out.println("greeting=" + System.getProperty("tw.greeting"));
        System.out.println("words=" + System.getProperty("tw.words"));
    }
}
