package stops;

// Loaded only when the program has run a while: a breakpoint in it is set
// before the program starts and binds when the class loads.
class Later {
    int work(int from) {
        int sum = from + 1; // LATER
        return sum;
    }

    static void fail() {
        throw new IllegalStateException("caught"); // FAIL
    }
}
