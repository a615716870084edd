package com.corvane.tarnwick.debugger.javaport.implementation;

import com.corvane.tarnwick.debugger.javaport.generated.Jni_ITDebugInspector;

/** An inspector of one value. This back end makes none (newInspect answers false), so an inspector stays invalid. */
public class TJniDebugInspector implements Jni_ITDebugInspector {
    int processId;

    public void init(int processId) {
        this.processId = processId;
    }

    public boolean isValid() {
        return false;
    }

    public String getExpr() {
        return "";
    }

    public String getTitleLine() {
        return "";
    }

    public String getTypeName() {
        return "";
    }

    public int getVarType() {
        return 0;
    }

    public int getMethodCount() {
        return 0;
    }

    public int getFlags() {
        return 0;
    }

    public int getMemberCount() {
        return 0;
    }

    public String getValue() {
        return "";
    }

    public int getRangeStartIndex() {
        return 0;
    }

    public String[] getMember(int member) {
        return null;
    }

    public void getSubInspect(int member) {
    }

    public boolean changeValue(String value) {
        return false;
    }

    public boolean refresh() {
        return false;
    }

    public void setOptions(byte decimal) {
    }

    public void setRange(int first, int count) {
    }

    public void delete() {
    }
}
