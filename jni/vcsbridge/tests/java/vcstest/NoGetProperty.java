package vcstest;

// A callback object whose class lacks GetProperty.
public class NoGetProperty {
    public void Trace(String text) {}
    public void Message(String text) {}
    public boolean SaveProject() { return true; }
    public boolean SaveFile(String name) { return true; }
    public boolean ReloadFile(String name) { return true; }
    public void DisplayTempFile(String name) {}
    public String GetProjectName() { return ""; }
    public int GetUnitCount() { return 0; }
    public String GetUnitName(int index) { return ""; }
    public boolean IsFileOpen(String name) { return false; }
    public void RaiseException(String text) {}
    public void SetProperty(String name, String value) {}
}
