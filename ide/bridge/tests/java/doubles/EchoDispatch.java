package doubles;

import com.corvane.javaport.JavaCallStack;
import com.corvane.javaport.JavaDispatch;

/** Pops one item of every kind and pushes it back with the Java side's writer. */
public class EchoDispatch extends JavaDispatch {
    private static final String[] NAMES = {"echo", "fail", "overRead", "forged"};

    public EchoDispatch(Object target) {
        super(target);
    }

    public int idOfName(String name) {
        return lookUpName(name, NAMES);
    }

    public void invoke(int method, JavaCallStack s) {
        try {
            if (method == 1) {
                int i = s.popInt();
                double d = s.popDate();
                String wide = s.popString();
                String narrow = s.popString();
                byte[] bytes = s.popBytes();
                byte[] into = new byte[3];
                s.popBytesInto(into);
                Object none = s.popObject();
                s.pushInt(i);
                s.pushDate(d);
                s.pushString(wide);
                s.pushString(narrow);
                s.pushBytes(bytes);
                s.pushBytes(into);
                s.pushObject(none);
                s.pushObject(this);
            } else if (method == 2) {
                throw new IllegalStateException("boom \u00fc\nsecond line");
            } else if (method == 3) {
                s.popInt();
                s.popInt();  // one more than was pushed
            } else if (method == 4) {
                new com.corvane.javaport.JavaCallStackProxy(0x30012345).popInt();  // a forged stack handle
            }
        } catch (Throwable t) {
            trapException(s, t);
        }
    }
}
