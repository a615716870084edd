package com.corvane.javaport;

/**
 * Base of every X_JavaDispatch: calls a Java object for the IDE by method number.
 * No Java exception leaves invoke: it becomes a failed call on the stack.
 */
public abstract class JavaDispatch {
    protected final Object target;

    protected JavaDispatch(Object target) {
        this.target = target;
    }

    public abstract void invoke(int method, JavaCallStack stack);

    public abstract int idOfName(String name);

    /** The position (from 1) of name in names, compared exactly. */
    protected static int lookUpName(String name, String[] names) {
        for (int i = 0; i < names.length; i++) {
            if (names[i].equals(name)) {
                return i + 1;
            }
        }
        throw new IllegalArgumentException("JavaPort: Unsupported method name " + name);
    }

    /** Reports t as the failure of the call: tag 7 and the text. */
    protected static void trapException(JavaCallStack stack, Throwable t) {
        stack.CallFailed();
        stack.pushString(t.toString());
    }
}
