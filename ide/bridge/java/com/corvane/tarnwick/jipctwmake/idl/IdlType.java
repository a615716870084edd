package com.corvane.tarnwick.jipctwmake.idl;

// A type as the parser read it: a basic type, a sequence, a string, or a
// scoped name resolved to its declaration (null while lookups are off).
public class IdlType {
    public static final int BASIC = 0, SEQUENCE = 1, NAMED = 2, STRING = 3;

    public int form;
    public String text;        // as written, for the structure pane
    public String basic = "";  // the basic type's IDL words
    public IdlType element;    // a sequence's element
    public IdlDecl decl;       // what a scoped name names

    public IdlType(int form, String text) {
        this.form = form;
        this.text = text;
    }
}
