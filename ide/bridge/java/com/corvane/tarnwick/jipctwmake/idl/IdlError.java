package com.corvane.tarnwick.jipctwmake.idl;

// The first error of a parse: the file, its line and the text.
public class IdlError extends Exception {
    public String file;
    public int line;
    public String text;

    public IdlError(String file, int line, String text) {
        super(file + ":" + line + ": " + text);
        this.file = file;
        this.line = line;
        this.text = text;
    }
}
