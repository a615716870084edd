package com.tessarine.kestrix.tools;

import com.corvane.tarnwick.jipctwmake.idl.IdlDecl;
import com.corvane.tarnwick.jipctwmake.idl.IdlError;
import com.corvane.tarnwick.jipctwmake.idl.IdlParser;
import com.corvane.tarnwick.jipctwmake.idl.IdlType;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.util.Hashtable;
import java.util.Vector;

// The IDE's stand-in IDL-to-Java translator: reads one IDL file (with its
// includes and -D symbols), checks it, and writes plain Java for it below
// -root_dir: an interface per IDL interface, a class per struct, exception,
// enum and union, an interface per constant outside interfaces. Out and
// inout parameters become one-element arrays. Errors are printed as
//   "file.idl":LINE: text
// followed by the count ("1 error"); the exit code is 1 then, else 0.
public class idltrans {
    private String rootDir = ".";
    private String packagePrefix = "";
    private boolean comments = true;
    private Hashtable idl2package = new Hashtable();
    private String source = "";

    public static void main(String[] args) {
        System.exit(new idltrans().run(args));
    }

    int run(String[] args) {
        IdlParser p = new IdlParser(true);
        String file = null;
        for (int i = 0; i < args.length; ++i) {
            String a = args[i];
            if (a.equals("-root_dir") && i + 1 < args.length) rootDir = args[++i];
            else if (a.equals("-package") && i + 1 < args.length) packagePrefix = args[++i];
            else if (a.equals("-idl2package") && i + 2 < args.length) {
                idl2package.put(args[i + 1], args[i + 2]);
                i += 2;
            } else if (a.startsWith("-I") && a.length() > 2) p.includeDirs.addElement(a.substring(2));
            else if (a.startsWith("-D") && a.length() > 2) {
                String d = a.substring(2);
                int eq = d.indexOf('=');
                if (eq < 0) p.symbols.put(d, "1");
                else p.symbols.put(d.substring(0, eq), d.substring(eq + 1));
            } else if (a.equals("-no_comments")) comments = false;
            else if (a.equals("-strict") || a.equals("-smart_stub") || a.equals("-deprecated_skel")
                    || a.equals("-no_examples") || a.equals("-no_tie") || a.equals("-DORBdisableLocator")) {
                // Accepted; this translator writes neither examples, ties nor stubs.
            } else if (a.startsWith("-")) {
                System.out.println("idltrans: unknown option " + a);
                System.out.println("1 error");
                return 1;
            } else {
                file = a;
            }
        }
        if (file == null) {
            System.out.println("idltrans: no IDL file given");
            System.out.println("1 error");
            return 1;
        }
        source = new File(file).getName();
        try {
            p.parseFile(file);
        } catch (IdlError e) {
            System.out.println("\"" + (e.file.equals(file) ? file : e.file) + "\":" + e.line + ": " + e.text);
            System.out.println("1 error");
            return 1;
        }
        try {
            for (int i = 0; i < p.root.children.size(); ++i) write(p.root.child(i), "");
        } catch (IOException e) {
            System.out.println("idltrans: cannot write: " + e.getMessage());
            System.out.println("1 error");
            return 1;
        }
        return 0;
    }

    // ---- names ----

    private String packageOf(String modulePath) {
        String mapped = modulePath;
        if (idl2package.containsKey(modulePath)) mapped = (String) idl2package.get(modulePath);
        if (packagePrefix.length() == 0) return mapped;
        return mapped.length() == 0 ? packagePrefix : packagePrefix + "." + mapped;
    }

    // The Java package of what a declaration's scope holds.
    private String javaScope(IdlDecl d) {
        IdlDecl s = d.parent;
        if (s == null || s.kind == IdlDecl.ROOT) return packageOf("");
        String outer = javaScope(s);
        String part = s.kind == IdlDecl.MODULE ? s.name : s.name + "Package";
        String idlPath = moduleIdlPath(s);
        if (s.kind == IdlDecl.MODULE && idl2package.containsKey(idlPath)) return packageOf(idlPath);
        return outer.length() == 0 ? part : outer + "." + part;
    }

    private String moduleIdlPath(IdlDecl s) {
        String n = s.scopedName();
        return n.startsWith("::") ? n.substring(2) : n;
    }

    private String javaName(IdlDecl d) {
        // An enumerator is a constant of its enum's class.
        if (d.kind == IdlDecl.ENUMERATOR) {
            IdlDecl e = enumOf(d);
            if (e != null) return javaName(e) + "." + d.name;
        }
        if (d.kind == IdlDecl.CONST && d.parent.kind == IdlDecl.INTERFACE) return javaName(d.parent) + "." + d.name;
        if (d.kind == IdlDecl.CONST) {
            String s = javaScope(d);
            return (s.length() == 0 ? "" : s + ".") + d.name + ".value";
        }
        String s = javaScope(d);
        return s.length() == 0 ? d.name : s + "." + d.name;
    }

    private IdlDecl enumOf(IdlDecl v) {
        IdlDecl p = v.parent;
        return p != null && p.kind == IdlDecl.ENUM ? p : null;
    }

    private String javaType(IdlType t) {
        if (t == null) return "Object";
        if (t.form == IdlType.STRING) return "String";
        if (t.form == IdlType.SEQUENCE) return javaType(t.element) + "[]";
        if (t.form == IdlType.NAMED) {
            IdlDecl d = t.decl;
            if (d.kind == IdlDecl.TYPEDEF) {
                if (d.type.equals("native")) return "Object";
                return javaType(d.typeRef) + dims(d.type);
            }
            return javaName(d);
        }
        String b = t.basic;
        if (b.equals("void")) return "void";
        if (b.equals("short") || b.equals("unsigned short")) return "short";
        if (b.equals("long") || b.equals("unsigned long")) return "int";
        if (b.equals("long long") || b.equals("unsigned long long")) return "long";
        if (b.equals("float")) return "float";
        if (b.equals("double") || b.equals("long double")) return "double";
        if (b.equals("char") || b.equals("wchar")) return "char";
        if (b.equals("boolean")) return "boolean";
        if (b.equals("octet")) return "byte";
        if (b.equals("fixed")) return "java.math.BigDecimal";
        return "Object";
    }

    // "long[3][4]" has two array dimensions.
    private static String dims(String type) {
        StringBuffer b = new StringBuffer();
        int depth = 0;
        for (int i = 0; i < type.length(); ++i) {
            char c = type.charAt(i);
            if (c == '<') ++depth;
            else if (c == '>') --depth;
            else if (c == '[' && depth == 0) b.append("[]");
        }
        return b.toString();
    }

    private String declType(IdlDecl d) {
        return javaType(d.typeRef) + dims(d.type);
    }

    private static String defaultValue(String javaType) {
        if (javaType.endsWith("[]")) return "null";
        if (javaType.equals("boolean")) return "false";
        if (javaType.equals("char")) return "'\\0'";
        if (javaType.equals("short") || javaType.equals("int") || javaType.equals("long") || javaType.equals("byte")
                || javaType.equals("float") || javaType.equals("double"))
            return "(" + javaType + ") 0";
        return "null";
    }

    // A constant's value in Java: scoped names become Java names, TRUE and
    // FALSE lower case, integers of long long get their suffix.
    private String javaValue(IdlDecl c) {
        String v = c.value;
        StringBuffer b = new StringBuffer();
        int i = 0;
        String jt = javaType(c.typeRef);
        while (i < v.length()) {
            char ch = v.charAt(i);
            if (Character.isLetter(ch) || ch == '_' || ch == ':') {
                int s = i;
                while (i < v.length() && (Character.isLetterOrDigit(v.charAt(i)) || v.charAt(i) == '_'
                        || v.charAt(i) == ':'))
                    ++i;
                String w = v.substring(s, i);
                if (w.equals("TRUE")) b.append("true");
                else if (w.equals("FALSE")) b.append("false");
                else b.append(w.replace(':', ' ').trim().replace(' ', '.').replace("..", "."));
            } else if (Character.isDigit(ch)) {
                int s = i;
                while (i < v.length() && (Character.isLetterOrDigit(v.charAt(i)) || v.charAt(i) == '.')) ++i;
                String num = v.substring(s, i);
                if (num.endsWith("d") || num.endsWith("D")) num = num.substring(0, num.length() - 1);
                b.append(num);
                if (jt.equals("long") && num.indexOf('.') < 0) b.append("L");
            } else {
                b.append(ch);
                ++i;
            }
        }
        String text = b.toString();
        if (jt.equals("String") || jt.equals("boolean") || jt.equals("char")) return text;
        return "(" + jt + ") (" + text + ")";
    }

    // ---- files ----

    private void write(IdlDecl d, String unused) throws IOException {
        if (d.included) return;
        switch (d.kind) {
            case IdlDecl.MODULE:
                for (int i = 0; i < d.children.size(); ++i) write(d.child(i), "");
                break;
            case IdlDecl.INTERFACE:
                writeInterface(d);
                break;
            case IdlDecl.STRUCT:
                writeStruct(d, false);
                break;
            case IdlDecl.EXCEPTION:
                writeStruct(d, true);
                break;
            case IdlDecl.ENUM:
                writeEnum(d);
                break;
            case IdlDecl.UNION:
                writeUnion(d);
                break;
            case IdlDecl.CONST:
                writeConst(d);
                break;
            default:
                break;  // typedefs, forward declarations: nothing of their own
        }
    }

    private StringBuffer open(IdlDecl d) {
        StringBuffer b = new StringBuffer();
        if (comments) b.append("// Generated from ").append(source).append(" by idltrans; do not edit.\n");
        String pkg = javaScope(d);
        if (pkg.length() > 0) b.append("package ").append(pkg).append(";\n\n");
        return b;
    }

    private void save(IdlDecl d, StringBuffer b) throws IOException {
        String pkg = javaScope(d);
        File dir = new File(rootDir, pkg.replace('.', File.separatorChar));
        dir.mkdirs();
        FileOutputStream out = new FileOutputStream(new File(dir, d.name + ".java"));
        try {
            out.write(b.toString().getBytes("UTF-8"));
        } finally {
            out.close();
        }
    }

    private void writeInterface(IdlDecl d) throws IOException {
        StringBuffer b = open(d);
        b.append("public interface ").append(d.name);
        for (int i = 0; i < d.bases.size(); ++i)
            b.append(i == 0 ? " extends " : ", ").append(javaName((IdlDecl) d.bases.elementAt(i)));
        b.append(" {\n");
        for (int i = 0; i < d.children.size(); ++i) {
            IdlDecl m = d.child(i);
            if (m.kind == IdlDecl.OPERATION) {
                b.append("    ").append(javaType(m.typeRef)).append(" ").append(m.name).append("(");
                int n = 0;
                for (int k = 0; k < m.children.size(); ++k) {
                    IdlDecl p = m.child(k);
                    if (p.kind != IdlDecl.PARAMETER) continue;
                    if (n++ > 0) b.append(", ");
                    b.append(javaType(p.typeRef)).append(p.mode.equals("in") ? "" : "[]").append(" ").append(p.name);
                }
                b.append(")");
                for (int k = 0; k < m.raises.size(); ++k)
                    b.append(k == 0 ? " throws " : ", ").append(javaName((IdlDecl) m.raises.elementAt(k)));
                b.append(";\n");
            } else if (m.kind == IdlDecl.ATTRIBUTE) {
                String t = javaType(m.typeRef);
                b.append("    ").append(t).append(" ").append(m.name).append("();\n");
                if (!m.readonly) b.append("    void ").append(m.name).append("(").append(t).append(" value);\n");
            } else if (m.kind == IdlDecl.CONST) {
                b.append("    ").append(javaType(m.typeRef)).append(" ").append(m.name).append(" = ")
                        .append(javaValue(m)).append(";\n");
            } else {
                write(m, "");
            }
        }
        b.append("}\n");
        save(d, b);
    }

    private void writeStruct(IdlDecl d, boolean exception) throws IOException {
        StringBuffer b = open(d);
        b.append("public final class ").append(d.name).append(exception ? " extends Exception" : "").append(" {\n");
        Vector fields = new Vector();
        for (int i = 0; i < d.children.size(); ++i) {
            IdlDecl m = d.child(i);
            if (m.kind == IdlDecl.MEMBER) fields.addElement(m);
            else write(m, "");
        }
        for (int i = 0; i < fields.size(); ++i) {
            IdlDecl m = (IdlDecl) fields.elementAt(i);
            b.append("    public ").append(declType(m)).append(" ").append(m.name).append(";\n");
        }
        b.append("\n    public ").append(d.name).append("() {\n    }\n");
        if (fields.size() > 0) {
            b.append("\n    public ").append(d.name).append("(");
            for (int i = 0; i < fields.size(); ++i) {
                IdlDecl m = (IdlDecl) fields.elementAt(i);
                if (i > 0) b.append(", ");
                b.append(declType(m)).append(" ").append(m.name);
            }
            b.append(") {\n");
            for (int i = 0; i < fields.size(); ++i) {
                IdlDecl m = (IdlDecl) fields.elementAt(i);
                b.append("        this.").append(m.name).append(" = ").append(m.name).append(";\n");
            }
            b.append("    }\n");
        }
        b.append("}\n");
        save(d, b);
    }

    private void writeEnum(IdlDecl d) throws IOException {
        StringBuffer b = open(d);
        b.append("public final class ").append(d.name).append(" {\n");
        for (int i = 0; i < d.children.size(); ++i) {
            String n = d.child(i).name;
            b.append("    public static final int _").append(n).append(" = ").append(i).append(";\n");
            b.append("    public static final ").append(d.name).append(" ").append(n).append(" = new ").append(d.name)
                    .append("(").append(i).append(");\n");
        }
        b.append("    private final int value;\n\n");
        b.append("    private ").append(d.name).append("(int value) {\n        this.value = value;\n    }\n\n");
        b.append("    public int value() {\n        return value;\n    }\n");
        b.append("}\n");
        save(d, b);
    }

    private void writeUnion(IdlDecl d) throws IOException {
        StringBuffer b = open(d);
        String disc = javaType(d.typeRef);
        b.append("public final class ").append(d.name).append(" {\n");
        b.append("    private ").append(disc).append(" discriminator;\n");
        b.append("    private Object value;\n\n");
        b.append("    public ").append(disc).append(" discriminator() {\n        return discriminator;\n    }\n");
        for (int i = 0; i < d.children.size(); ++i) {
            IdlDecl c = d.child(i);
            if (c.kind != IdlDecl.CASE) {
                write(c, "");
                continue;
            }
            String t = declType(c);
            b.append("\n    public Object ").append(c.name).append("() {\n        return value;\n    }\n");
            b.append("\n    public void ").append(c.name).append("(").append(disc).append(" d, ").append(t)
                    .append(" v) {\n        discriminator = d;\n        value = ").append(box(t, "v"))
                    .append(";\n    }\n");
        }
        b.append("}\n");
        save(d, b);
    }

    private static String box(String t, String v) {
        if (t.equals("int")) return "new Integer(" + v + ")";
        if (t.equals("short")) return "new Short(" + v + ")";
        if (t.equals("long")) return "new Long(" + v + ")";
        if (t.equals("byte")) return "new Byte(" + v + ")";
        if (t.equals("float")) return "new Float(" + v + ")";
        if (t.equals("double")) return "new Double(" + v + ")";
        if (t.equals("char")) return "new Character(" + v + ")";
        if (t.equals("boolean")) return "new Boolean(" + v + ")";
        return v;
    }

    private void writeConst(IdlDecl d) throws IOException {
        StringBuffer b = open(d);
        b.append("public interface ").append(d.name).append(" {\n");
        b.append("    ").append(javaType(d.typeRef)).append(" value = ").append(javaValue(d)).append(";\n");
        b.append("}\n");
        save(d, b);
    }
}
