package stops;

// Loaded once Spin's loop has ended.
class SpinLater {
    String done() {
        return " done"; // DONE
    }
}
