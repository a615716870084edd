import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;

/**
 * Loads a class of the directory given through a loader of its own, lets go
 * of both and collects, so that the class is unloaded.
 */
public class ClassDropper {
    public static void main(String[] args) throws Exception {
        URLClassLoader loader = new URLClassLoader(new URL[] {new File(args[0]).toURI().toURL()}, null);
        Object made = loader.loadClass("DroppedClass").newInstance();
        System.out.println("loaded " + made.getClass().getName());
        made = null;
        loader.close();
        loader = null;
        for (int i = 0; i < 20; i++) {
            System.gc();
            Thread.sleep(50);
        }
        System.out.println("collected");
    }
}
