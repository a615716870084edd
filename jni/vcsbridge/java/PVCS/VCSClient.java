package PVCS;

/**
 * The Java side of the version-control bridge: the natives of the library
 * vcsbridge. InitLibrary and MessageLoop run on one thread of their own; the
 * other requests may come from any thread and are carried onto that one.
 */
public class VCSClient {
    public native boolean InitLibrary(Object object, Object callbacks);
    public native void MessageLoop();
    public native boolean UnInitLibrary();
    public native String GetIDString();
    public native String GetMenuName();
    public native int GetVerbCount();
    public native String GetVerb(int index);
    public native int GetVerbState(int index);
    public native boolean ExecuteVerb(int index);
    public native int ProjectChange();
    public native int LoadDesktop();
    public native int SaveDesktop();
}
