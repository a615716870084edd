package pkg;

// A class of a package whose static field a path names by its full name.
public class Util {
    public static int count = 3;

    public static class Inner {
        public static int depth = 9;
    }
}
