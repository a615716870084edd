package sample.lang;

/** A line that is not a calculator statement. */
public class SyntaxError extends Exception {
    private final int column;

    public SyntaxError(String message, int column) {
        super(message);
        this.column = column;
    }

    public int getColumn() {
        return column;
    }
}
