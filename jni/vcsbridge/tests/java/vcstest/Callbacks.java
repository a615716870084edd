package vcstest;

import java.util.HashMap;
import java.util.Map;
import java.util.concurrent.Semaphore;

// The callback object: every call is written to the transcript with the name
// of the thread it ran on; the answers are fixed so that the add-in's view of
// them can be checked.
public class Callbacks {
    final StringBuffer log;
    final Semaphore done = new Semaphore(0);
    int projectCalls = 0;
    final Map<String, String> properties = new HashMap<>();

    Callbacks(StringBuffer log) {
        this.log = log;
        properties.put("name", "value");
        properties.put("num", "12abc");
        properties.put("neg", " -15x");
        properties.put("zero", "0");
        properties.put("empty", "");
        properties.put("umlauts", "\u00fc".repeat(300));
    }

    void note(String text) { log.append(text).append(" [").append(Thread.currentThread().getName()).append("]\n"); }

    public void Trace(String text) {
        note("Trace(" + text + ")");
        if (text.startsWith("done")) done.release();
    }
    public void Message(String text) { note("Message(" + text + ")"); }
    public boolean SaveProject() { note("SaveProject()"); return true; }
    public boolean SaveFile(String name) { note("SaveFile(" + name + ")"); return name.endsWith(".java"); }
    public boolean ReloadFile(String name) { note("ReloadFile(" + name + ")"); return false; }
    public void DisplayTempFile(String name) { note("DisplayTempFile(" + name + ")"); }
    public String GetProjectName() {
        note("GetProjectName()");
        StringBuilder name = new StringBuilder("project-" + (++projectCalls) + "-");
        while (name.length() < 300) name.append('p');
        return name.toString();
    }
    public int GetUnitCount() { note("GetUnitCount()"); return 2; }
    public String GetUnitName(int index) { note("GetUnitName(" + index + ")"); return index == 0 ? "Unit0.java" : null; }
    public boolean IsFileOpen(String name) { note("IsFileOpen(" + name + ")"); return name.equals("src/A.java"); }
    public void RaiseException(String text) { note("RaiseException(" + text + ")"); }
    public void SetProperty(String name, String value) { note("SetProperty(" + name + "," + value + ")"); }
    public String GetProperty(String name) {
        note("GetProperty(" + name + ")");
        if (name.equals("throw")) throw new IllegalStateException("no such property");
        return properties.get(name);
    }
}
