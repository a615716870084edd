package sample.eval;

/** A function that calls can name. */
public interface Function {
    /** The number of arguments, or -1 for any number of at least one. */
    int arity();

    long apply(long[] args) throws EvalError;
}
