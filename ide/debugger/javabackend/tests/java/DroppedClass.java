/** The class ClassDropper loads and lets go of. */
public class DroppedClass {
}
