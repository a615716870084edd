package com.corvane.tarnwick.jipctwmake.idl;

import java.util.Hashtable;
import java.util.Vector;

// One declaration of an IDL file, nested as in the file. The kinds are the
// numbers the IDE's structure pane shows (kinds 15 and 16 are the include
// list and its entries; kinds above 17 are reported but not kept there).
public class IdlDecl {
    public static final int ROOT = 0, MODULE = 1, INTERFACE = 2, OPERATION = 3, PARAMETER = 4, ATTRIBUTE = 5,
            STRUCT = 6, ENUM = 7, ENUMERATOR = 8, FORWARD = 9, EXCEPTION = 10, MEMBER = 11, CONST = 12,
            TYPEDEF = 13, UNION = 14, INCLUDES = 15, INCLUDE = 16, CASE = 17, RAISES = 18;

    public int kind;
    public String name;
    public int offset;
    public int line;
    public IdlDecl parent;
    public Vector children = new Vector();
    // The declared type as written (members, parameters, attributes,
    // results, typedefs, constants) and what it names, when it is a scoped name.
    public String type = "";
    public IdlType typeRef;
    public String mode = "";          // a parameter's in, out or inout
    public boolean readonly, oneway, included;
    public Vector bases = new Vector();   // an interface's bases (IdlDecl)
    public Vector raises = new Vector();  // an operation's exceptions (IdlDecl)
    public String value = "";         // a constant's expression, a case label
    public Hashtable scope;           // names declared inside (modules share one per name)

    public IdlDecl(int kind, String name, int offset, int line) {
        this.kind = kind;
        this.name = name;
        this.offset = offset;
        this.line = line;
    }

    public void add(IdlDecl child) {
        child.parent = this;
        children.addElement(child);
    }

    public IdlDecl child(int i) {
        return (IdlDecl) children.elementAt(i);
    }

    // "::M::I" for a declaration inside module M, interface I.
    public String scopedName() {
        if (parent == null || kind == ROOT) return "";
        return parent.scopedName() + "::" + name;
    }

    public boolean isScope() {
        return kind == MODULE || kind == INTERFACE || kind == STRUCT || kind == UNION || kind == EXCEPTION
                || kind == ROOT;
    }

    public String kindName() {
        switch (kind) {
            case MODULE: return "module";
            case INTERFACE: return "interface";
            case FORWARD: return "forward interface";
            case OPERATION: return "operation";
            case PARAMETER: return "parameter";
            case ATTRIBUTE: return "attribute";
            case STRUCT: return "struct";
            case ENUM: return "enum";
            case ENUMERATOR: return "enumerator";
            case EXCEPTION: return "exception";
            case MEMBER: return "member";
            case CONST: return "constant";
            case TYPEDEF: return "typedef";
            case UNION: return "union";
            default: return "declaration";
        }
    }
}
