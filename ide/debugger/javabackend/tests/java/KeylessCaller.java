import com.corvane.tarnwick.debugger.backend.std.JWRemote;

import java.rmi.registry.LocateRegistry;

/**
 * Another program on the machine that finds the back-end server in its
 * registry and calls it without the session's key (and with a wrong one):
 * prints what each call got.
 */
public class KeylessCaller {
    public static void main(String[] args) throws Exception {
        JWRemote server = (JWRemote) LocateRegistry.getRegistry("127.0.0.1", Integer.parseInt(args[0])).lookup("JWMain");
        String[] keys = {null, "0123456789abcdef0123456789abcdef"};
        for (int i = 0; i < keys.length; i++) {
            try {
                Object r = server.call(keys[i], "newProcess", new Object[] {new Integer(2), null, "Evil", "", null, ""});
                System.out.println("answered " + r);
            } catch (SecurityException e) {
                System.out.println("refused");
            } catch (Exception e) {
                System.out.println("failed " + e);
            }
        }
    }
}
