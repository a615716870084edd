package sample.eval;

/** A statement that parsed but cannot be evaluated. */
public class EvalError extends Exception {
    private final int column;

    public EvalError(String message, int column) {
        super(message);
        this.column = column;
    }

    public int getColumn() {
        return column;
    }
}
