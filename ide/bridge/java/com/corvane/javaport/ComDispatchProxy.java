package com.corvane.javaport;

/**
 * Base of every X_ComProxy: a Java object that forwards calls to an IDE object,
 * named by the handle of its dispatch. The reference on the IDE object is given
 * up by done().
 */
public class ComDispatchProxy {
    private final int dispatch;
    private boolean done;

    protected ComDispatchProxy(int dispatch) {
        this.dispatch = dispatch;
    }

    public int idOfName(String name) {
        return nIdOfName(dispatch, name);
    }

    public void invoke(int method, JavaCallStack stack) {
        nInvoke(dispatch, method, ((JavaCallStackProxy) stack).handle());
    }

    public synchronized void done() {
        if (!done) {
            done = true;
            nDone(dispatch);
        }
    }

    public JavaCallStack createStack() {
        return new JavaCallStackProxy(nCreateStack(dispatch));
    }

    /** Empties the stack and gives it back; it is not used afterwards. */
    public void clearStack(JavaCallStack stack) {
        nClearStack(dispatch, ((JavaCallStackProxy) stack).handle());
    }

    private static native int nIdOfName(int dispatch, String name);
    private static native void nInvoke(int dispatch, int method, int stack);
    private static native void nDone(int dispatch);
    private static native int nCreateStack(int dispatch);
    private static native void nClearStack(int dispatch, int stack);
}
