package com.corvane.tarnwick.jipctwmake.idl;

import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.util.Hashtable;
import java.util.Vector;

// A small IDL parser: modules, interfaces with inheritance, operations with
// parameters and exceptions, attributes, structs, unions, enums, typedefs,
// exceptions, constants and native types. It builds the declaration tree of
// a file. With lookups on (the translator) every scoped name must name an
// earlier declaration, and a name may be declared once per scope; included
// files are read from the including file's folder and the include folders
// and their declarations are marked as included. The first error ends the
// parse.
public class IdlParser {
    private IdlLexer lx;
    private String file;
    private boolean lookups;
    public Vector includeDirs = new Vector();
    public Hashtable symbols = new Hashtable();
    public IdlDecl root = new IdlDecl(IdlDecl.ROOT, "", 0, 1);
    // The include directives of the main file, in order.
    public Vector includes = new Vector();
    private boolean inInclude = false;
    private Hashtable seenFiles = new Hashtable();
    private String baseDir = ".";

    public IdlParser(boolean lookups) {
        this.lookups = lookups;
        root.scope = new Hashtable();
    }

    public static String readFile(String path) throws IOException {
        File f = new File(path);
        FileInputStream in = new FileInputStream(f);
        try {
            byte[] b = new byte[(int) f.length()];
            int n = 0;
            while (n < b.length) {
                int r = in.read(b, n, b.length - n);
                if (r < 0) break;
                n += r;
            }
            return new String(b, 0, n, "ISO-8859-1");
        } finally {
            in.close();
        }
    }

    public void parseFile(String path) throws IdlError {
        String text;
        try {
            text = readFile(path);
        } catch (IOException e) {
            throw new IdlError(path, 0, "cannot read the file: " + e.getMessage());
        }
        String parentDir = new File(path).getParent();
        baseDir = parentDir == null ? "." : parentDir;
        parseText(text, path);
    }

    public void parseText(String text, String name) throws IdlError {
        seenFiles.put(name, name);
        file = name;
        lx = new IdlLexer(text, name, symbols);
        lx.next();
        while (lx.kind != IdlLexer.EOF) {
            readIncludes();
            if (lx.kind == IdlLexer.EOF) break;
            definition(root, "Syntax error in definition");
        }
        readIncludes();
    }

    // Included files are parsed when their directive has been passed.
    private int includesRead = 0;
    private void readIncludes() throws IdlError {
        while (includesRead < lx.includes.size()) {
            IdlLexer.Include inc = (IdlLexer.Include) lx.includes.elementAt(includesRead++);
            if (!inInclude) includes.addElement(inc);
            if (!lookups) continue;
            String path = findInclude(inc.name);
            if (path == null) throw new IdlError(file, inc.line, inc.name + ": No such file or directory");
            if (seenFiles.containsKey(path)) continue;
            IdlParser sub = new IdlParser(true);
            sub.root = root;
            sub.symbols = symbols;
            sub.includeDirs = includeDirs;
            sub.seenFiles = seenFiles;
            sub.inInclude = true;
            sub.baseDir = new File(path).getParent() == null ? "." : new File(path).getParent();
            String text;
            try {
                text = readFile(path);
            } catch (IOException e) {
                throw new IdlError(file, inc.line, inc.name + ": " + e.getMessage());
            }
            sub.parseText(text, path);
        }
    }

    private String findInclude(String name) {
        File f = new File(name);
        if (f.isAbsolute()) return f.isFile() ? name : null;
        File here = new File(baseDir, name);
        if (here.isFile()) return here.getPath();
        for (int i = 0; i < includeDirs.size(); ++i) {
            File d = new File((String) includeDirs.elementAt(i), name);
            if (d.isFile()) return d.getPath();
        }
        return null;
    }

    // ---- tokens ----

    private boolean is(String t) {
        return (lx.kind == IdlLexer.PUNCT || lx.kind == IdlLexer.IDENT) && lx.token.equals(t);
    }

    private void expect(String t, String error) throws IdlError {
        if (!is(t)) fail(error);
        lx.next();
    }

    private void fail(String error) throws IdlError {
        throw new IdlError(file, lx.tokLine, error);
    }

    private static final String[] KEYWORDS = {"abstract", "any", "attribute", "boolean", "case", "char", "const",
        "context", "custom", "default", "double", "enum", "exception", "factory", "FALSE", "fixed", "float", "in",
        "inout", "interface", "local", "long", "module", "native", "Object", "octet", "oneway", "out", "private",
        "public", "raises", "readonly", "sequence", "short", "string", "struct", "supports", "switch", "TRUE",
        "truncatable", "typedef", "unsigned", "union", "ValueBase", "valuetype", "void", "wchar", "wstring"};

    private static boolean keyword(String s) {
        for (int i = 0; i < KEYWORDS.length; ++i)
            if (KEYWORDS[i].equals(s)) return true;
        return false;
    }

    private String identifier(String error) throws IdlError {
        if (lx.kind != IdlLexer.IDENT || keyword(lx.token)) fail(error);
        String s = lx.token;
        if (s.startsWith("_")) s = s.substring(1);  // an escaped identifier
        lx.next();
        return s;
    }

    // ---- declarations ----

    private IdlDecl decl(int kind, String name, int offset, int line) {
        IdlDecl d = new IdlDecl(kind, name, offset, line);
        d.included = inInclude;
        return d;
    }

    private void definition(IdlDecl scope, String error) throws IdlError {
        int off = lx.tokOffset, line = lx.tokLine;
        if (is("module")) {
            lx.next();
            String name = identifier("Syntax error in module definition");
            IdlDecl m = decl(IdlDecl.MODULE, name, off, line);
            declare(scope, m);
            expect("{", "Syntax error in module definition");
            if (is("}")) fail("Syntax error in module definition");
            while (!is("}")) {
                if (lx.kind == IdlLexer.EOF) fail("Syntax error in module definition");
                readIncludes();
                definition(m, "Syntax error in module definition");
            }
            lx.next();
        } else if (is("interface") || is("abstract") || is("local")) {
            if (!is("interface")) lx.next();
            expect("interface", error);
            interfaceDcl(scope, off, line);
        } else if (is("typedef") || is("struct") || is("union") || is("enum") || is("native")) {
            typeDcl(scope);
        } else if (is("const")) {
            constDcl(scope);
        } else if (is("exception")) {
            exceptDcl(scope);
        } else {
            fail(error);
        }
        expect(";", "Syntax error in definition");
    }

    private void interfaceDcl(IdlDecl scope, int off, int line) throws IdlError {
        String name = identifier("Syntax error in interface declaration");
        if (is(";")) {
            IdlDecl f = decl(IdlDecl.FORWARD, name, off, line);
            declare(scope, f);
            return;
        }
        IdlDecl i = decl(IdlDecl.INTERFACE, name, off, line);
        Vector bases = new Vector();
        if (is(":")) {
            lx.next();
            for (;;) {
                int bl = lx.tokLine;
                String b = scopedName("Syntax error in interface inheritance");
                IdlDecl bd = lookup(scope, b, bl);
                if (lookups && bd.kind != IdlDecl.INTERFACE) {
                    if (bd.kind == IdlDecl.FORWARD)
                        throw new IdlError(file, bl, "Inherited interface '" + b + "' must be fully defined");
                    throw new IdlError(file, bl, "'" + b + "' named as a base interface is not an interface");
                }
                if (bd != null) bases.addElement(bd);
                if (!is(",")) break;
                lx.next();
            }
        }
        i.bases = bases;
        declare(scope, i);
        expect("{", "Syntax error in interface body");
        while (!is("}")) {
            if (lx.kind == IdlLexer.EOF) fail("Syntax error in interface body");
            export(i);
        }
        lx.next();
    }

    private void export(IdlDecl i) throws IdlError {
        int off = lx.tokOffset, line = lx.tokLine;
        if (is("typedef") || is("struct") || is("union") || is("enum") || is("native")) {
            typeDcl(i);
        } else if (is("const")) {
            constDcl(i);
        } else if (is("exception")) {
            exceptDcl(i);
        } else if (is("readonly") || is("attribute")) {
            boolean ro = is("readonly");
            if (ro) lx.next();
            expect("attribute", "Syntax error in attribute declaration");
            IdlType t = paramType(i, "Syntax error in attribute declaration");
            for (;;) {
                int aoff = lx.tokOffset, aline = lx.tokLine;
                String n = identifier("Syntax error in attribute declarator");
                IdlDecl a = decl(IdlDecl.ATTRIBUTE, n, aoff == off ? off : aoff, aline);
                a.readonly = ro;
                a.type = t.text;
                a.typeRef = t;
                declare(i, a);
                if (!is(",")) break;
                lx.next();
            }
        } else {
            operation(i, off, line);
        }
        expect(";", "Syntax error in interface body");
    }

    private void operation(IdlDecl i, int off, int line) throws IdlError {
        boolean oneway = false;
        if (is("oneway")) {
            oneway = true;
            lx.next();
        }
        IdlType result;
        if (is("void")) {
            lx.next();
            result = new IdlType(IdlType.BASIC, "void");
            result.basic = "void";
        } else {
            if (!(lx.kind == IdlLexer.IDENT || is("::"))) fail("Syntax error in interface body");
            result = paramType(i, "Syntax error in interface body");
        }
        int nline = lx.tokLine;
        String name = identifier("Syntax error in operation declaration");
        IdlDecl op = decl(IdlDecl.OPERATION, name, off, line);
        op.oneway = oneway;
        op.type = result.text;
        op.typeRef = result;
        declare(i, op);
        expect("(", "Syntax error in operation parameters");
        Hashtable params = new Hashtable();
        if (!is(")")) {
            for (;;) {
                int poff = lx.tokOffset, pline = lx.tokLine;
                if (!(is("in") || is("out") || is("inout"))) fail("Syntax error in operation parameters");
                String mode = lx.token;
                lx.next();
                IdlType t = paramType(i, "Syntax error in operation parameters");
                String pn = identifier("Syntax error in operation parameters");
                IdlDecl p = decl(IdlDecl.PARAMETER, pn, poff, pline);
                p.mode = mode;
                p.type = t.text;
                p.typeRef = t;
                if (lookups && params.containsKey(pn.toLowerCase()))
                    throw new IdlError(file, pline, "Declaration of parameter '" + pn
                            + "' clashes with earlier declaration of parameter '" + pn + "'");
                params.put(pn.toLowerCase(), p);
                op.add(p);
                if (!is(",")) break;
                lx.next();
            }
        }
        expect(")", "Syntax error in operation parameters");
        if (is("raises")) {
            lx.next();
            expect("(", "Syntax error in raises expression");
            for (;;) {
                int rl = lx.tokLine, roff = lx.tokOffset;
                String e = scopedName("Syntax error in raises expression");
                IdlDecl ed = lookup(i, e, rl);
                if (lookups && ed.kind != IdlDecl.EXCEPTION)
                    throw new IdlError(file, rl, "'" + e + "' used in raises expression is not an exception");
                if (ed != null) op.raises.addElement(ed);
                IdlDecl r = decl(IdlDecl.RAISES, e, roff, rl);
                op.add(r);
                if (!is(",")) break;
                lx.next();
            }
            expect(")", "Syntax error in raises expression");
        }
        if (is("context")) {
            lx.next();
            expect("(", "Syntax error in context expression");
            for (;;) {
                if (lx.kind != IdlLexer.STRING) fail("Syntax error in context expression");
                lx.next();
                if (!is(",")) break;
                lx.next();
            }
            expect(")", "Syntax error in context expression");
        }
        if (oneway && lookups && !result.text.equals("void"))
            throw new IdlError(file, nline, "Oneway operation '" + name + "' does not return void");
    }

    private void typeDcl(IdlDecl scope) throws IdlError {
        int off = lx.tokOffset, line = lx.tokLine;
        if (is("typedef")) {
            lx.next();
            IdlType t = typeSpec(scope, "Syntax error in typedef");
            declarators(scope, IdlDecl.TYPEDEF, t, off, "Syntax error in typedef");
        } else if (is("struct")) {
            structDcl(scope);
        } else if (is("union")) {
            unionDcl(scope);
        } else if (is("enum")) {
            enumDcl(scope);
        } else {
            lx.next();
            String n = identifier("Syntax error in native declaration");
            IdlDecl d = decl(IdlDecl.TYPEDEF, n, off, line);
            d.type = "native";
            declare(scope, d);
        }
    }

    private IdlDecl structDcl(IdlDecl scope) throws IdlError {
        int off = lx.tokOffset, line = lx.tokLine;
        expect("struct", "Syntax error in struct definition");
        String n = identifier("Syntax error in struct definition");
        IdlDecl s = decl(IdlDecl.STRUCT, n, off, line);
        declare(scope, s);
        expect("{", "Syntax error in struct definition");
        if (is("}")) fail("Syntax error in struct definition");
        while (!is("}")) {
            if (lx.kind == IdlLexer.EOF) fail("Syntax error in struct definition");
            members(s, "Syntax error in struct definition");
        }
        lx.next();
        return s;
    }

    private void members(IdlDecl owner, String error) throws IdlError {
        int off = lx.tokOffset;
        IdlType t = typeSpec(owner, error);
        declarators(owner, IdlDecl.MEMBER, t, off, error);
        expect(";", error);
    }

    private void exceptDcl(IdlDecl scope) throws IdlError {
        int off = lx.tokOffset, line = lx.tokLine;
        expect("exception", "Syntax error in exception definition");
        String n = identifier("Syntax error in exception definition");
        IdlDecl e = decl(IdlDecl.EXCEPTION, n, off, line);
        declare(scope, e);
        expect("{", "Syntax error in exception definition");
        while (!is("}")) {
            if (lx.kind == IdlLexer.EOF) fail("Syntax error in exception definition");
            members(e, "Syntax error in exception definition");
        }
        lx.next();
    }

    private IdlDecl enumDcl(IdlDecl scope) throws IdlError {
        int off = lx.tokOffset, line = lx.tokLine;
        expect("enum", "Syntax error in enum definition");
        String n = identifier("Syntax error in enum definition");
        IdlDecl e = decl(IdlDecl.ENUM, n, off, line);
        declare(scope, e);
        expect("{", "Syntax error in enum definition");
        for (;;) {
            int eoff = lx.tokOffset, eline = lx.tokLine;
            String v = identifier("Syntax error in enum definition");
            IdlDecl ev = decl(IdlDecl.ENUMERATOR, v, eoff, eline);
            e.add(ev);
            // Enumerators are declared in the enclosing scope.
            declareOnly(scope, ev);
            if (!is(",")) break;
            lx.next();
        }
        expect("}", "Syntax error in enum definition");
        return e;
    }

    private IdlDecl unionDcl(IdlDecl scope) throws IdlError {
        int off = lx.tokOffset, line = lx.tokLine;
        expect("union", "Syntax error in union definition");
        String n = identifier("Syntax error in union definition");
        IdlDecl u = decl(IdlDecl.UNION, n, off, line);
        declare(scope, u);
        expect("switch", "Syntax error in union definition");
        expect("(", "Syntax error in union definition");
        IdlType st;
        if (is("enum")) {
            IdlDecl e = enumDcl(scope);
            st = new IdlType(IdlType.NAMED, e.name);
            st.decl = e;
        } else {
            st = simpleType(scope, "Syntax error in union definition");
        }
        u.type = st.text;
        u.typeRef = st;
        expect(")", "Syntax error in union definition");
        expect("{", "Syntax error in union definition");
        if (is("}")) fail("Syntax error in union definition");
        while (!is("}")) {
            int coff = lx.tokOffset, cline = lx.tokLine;
            StringBuffer labels = new StringBuffer();
            boolean any = false;
            while (is("case") || is("default")) {
                any = true;
                if (is("case")) {
                    lx.next();
                    if (labels.length() > 0) labels.append(",");
                    labels.append(constExp(scope, "Syntax error in union case label"));
                } else {
                    lx.next();
                    if (labels.length() > 0) labels.append(",");
                    labels.append("default");
                }
                expect(":", "Syntax error in union case label");
            }
            if (!any) fail("Syntax error in union definition");
            IdlType t = typeSpec(u, "Syntax error in union case");
            int doff = lx.tokOffset, dline = lx.tokLine;
            String dn = identifier("Syntax error in union case");
            IdlDecl c = decl(IdlDecl.CASE, dn, coff, dline);
            c.type = arraySuffix(scope, t.text);
            c.typeRef = t;
            c.value = labels.toString();
            declare(u, c);
            expect(";", "Syntax error in union case");
        }
        lx.next();
        return u;
    }

    private void constDcl(IdlDecl scope) throws IdlError {
        int off = lx.tokOffset, line = lx.tokLine;
        expect("const", "Syntax error in constant declaration");
        IdlType t;
        if (is("string") || is("wstring")) t = stringType(scope, "Syntax error in constant declaration");
        else t = simpleType(scope, "Syntax error in constant declaration");
        String n = identifier("Syntax error in constant declaration");
        IdlDecl c = decl(IdlDecl.CONST, n, off, line);
        c.type = t.text;
        c.typeRef = t;
        expect("=", "Syntax error in constant declaration");
        c.value = constExp(scope, "Syntax error in constant expression");
        declare(scope, c);
    }

    private void declarators(IdlDecl owner, int kind, IdlType t, int off, String error) throws IdlError {
        boolean first = true;
        for (;;) {
            int doff = lx.tokOffset, dline = lx.tokLine;
            String n = identifier(error);
            IdlDecl d = decl(kind, n, first ? off : doff, dline);
            d.type = arraySuffix(owner, t.text);
            d.typeRef = t;
            declare(owner, d);
            first = false;
            if (!is(",")) break;
            lx.next();
        }
    }

    // The fixed array dimensions after a declarator, appended to the type text.
    private String arraySuffix(IdlDecl scope, String type) throws IdlError {
        StringBuffer b = new StringBuffer(type);
        while (is("[")) {
            lx.next();
            b.append("[").append(constExp(scope, "Syntax error in array declarator")).append("]");
            expect("]", "Syntax error in array declarator");
        }
        return b.toString();
    }

    // ---- types ----

    private IdlType typeSpec(IdlDecl scope, String error) throws IdlError {
        if (is("struct")) {
            IdlDecl s = structDcl(scope);
            IdlType t = new IdlType(IdlType.NAMED, s.name);
            t.decl = s;
            return t;
        }
        if (is("union")) {
            IdlDecl u = unionDcl(scope);
            IdlType t = new IdlType(IdlType.NAMED, u.name);
            t.decl = u;
            return t;
        }
        if (is("enum")) {
            IdlDecl e = enumDcl(scope);
            IdlType t = new IdlType(IdlType.NAMED, e.name);
            t.decl = e;
            return t;
        }
        if (is("sequence")) {
            lx.next();
            expect("<", error);
            IdlType el = typeSpec(scope, error);
            StringBuffer b = new StringBuffer("sequence<" + el.text);
            if (is(",")) {
                lx.next();
                b.append(",").append(constExp(scope, error));
            }
            expect(">", error);
            IdlType t = new IdlType(IdlType.SEQUENCE, b.append(">").toString());
            t.element = el;
            return t;
        }
        if (is("string") || is("wstring")) return stringType(scope, error);
        if (is("fixed")) {
            lx.next();
            expect("<", error);
            String d = constExp(scope, error);
            expect(",", error);
            String s = constExp(scope, error);
            expect(">", error);
            IdlType t = new IdlType(IdlType.BASIC, "fixed<" + d + "," + s + ">");
            t.basic = "fixed";
            return t;
        }
        return simpleType(scope, error);
    }

    private IdlType stringType(IdlDecl scope, String error) throws IdlError {
        String w = lx.token;
        lx.next();
        String text = w;
        if (is("<")) {
            lx.next();
            text += "<" + constExp(scope, error) + ">";
            expect(">", error);
        }
        IdlType t = new IdlType(IdlType.STRING, text);
        t.basic = w;
        return t;
    }

    private IdlType paramType(IdlDecl scope, String error) throws IdlError {
        if (is("string") || is("wstring")) return stringType(scope, error);
        if (is("sequence")) return typeSpec(scope, error);
        return simpleType(scope, error);
    }

    // Basic types and scoped names.
    private IdlType simpleType(IdlDecl scope, String error) throws IdlError {
        String w = lx.token;
        if (lx.kind == IdlLexer.IDENT) {
            if (w.equals("unsigned")) {
                lx.next();
                String rest = integerType(error);
                IdlType t = new IdlType(IdlType.BASIC, "unsigned " + rest);
                t.basic = t.text;
                return t;
            }
            if (w.equals("long") || w.equals("short")) {
                String s = integerType(error);
                if (s.equals("long") && is("double")) {
                    lx.next();
                    s = "long double";
                }
                IdlType t = new IdlType(IdlType.BASIC, s);
                t.basic = s;
                return t;
            }
            if (w.equals("float") || w.equals("double") || w.equals("char") || w.equals("wchar")
                    || w.equals("boolean") || w.equals("octet") || w.equals("any") || w.equals("Object")
                    || w.equals("ValueBase")) {
                lx.next();
                IdlType t = new IdlType(IdlType.BASIC, w);
                t.basic = w;
                return t;
            }
            if (w.equals("string") || w.equals("wstring")) return stringType(scope, error);
            if (keyword(w)) fail(error);
        } else if (!is("::")) {
            fail(error);
        }
        int line = lx.tokLine;
        String n = scopedName(error);
        IdlType t = new IdlType(IdlType.NAMED, n);
        t.decl = lookup(scope, n, line);
        if (lookups && !isType(t.decl))
            throw new IdlError(file, line, "'" + n + "' is not a type");
        return t;
    }

    private static boolean isType(IdlDecl d) {
        int k = d.kind;
        return k == IdlDecl.INTERFACE || k == IdlDecl.FORWARD || k == IdlDecl.STRUCT || k == IdlDecl.UNION
                || k == IdlDecl.ENUM || k == IdlDecl.TYPEDEF || k == IdlDecl.MEMBER && false
                || k == IdlDecl.EXCEPTION && false;
    }

    private String integerType(String error) throws IdlError {
        if (is("short")) {
            lx.next();
            return "short";
        }
        if (is("long")) {
            lx.next();
            if (is("long")) {
                lx.next();
                return "long long";
            }
            return "long";
        }
        fail(error);
        return "";
    }

    private String scopedName(String error) throws IdlError {
        StringBuffer b = new StringBuffer();
        if (is("::")) {
            b.append("::");
            lx.next();
        }
        b.append(identifier(error));
        while (is("::")) {
            lx.next();
            b.append("::").append(identifier(error));
        }
        return b.toString();
    }

    // A constant expression as text, checked for its form; scoped names in
    // it must be declared when lookups are on.
    private String constExp(IdlDecl scope, String error) throws IdlError {
        StringBuffer b = new StringBuffer();
        orExp(scope, error, b);
        return b.toString();
    }

    private void orExp(IdlDecl s, String e, StringBuffer b) throws IdlError {
        unaryExp(s, e, b);
        while (is("|") || is("^") || is("&") || is("<<") || is(">>") || is("+") || is("-") || is("*") || is("/")
                || is("%")) {
            b.append(" ").append(lx.token).append(" ");
            lx.next();
            unaryExp(s, e, b);
        }
    }

    private void unaryExp(IdlDecl s, String e, StringBuffer b) throws IdlError {
        if (is("-") || is("+") || is("~")) {
            b.append(lx.token);
            lx.next();
        }
        if (is("(")) {
            lx.next();
            b.append("(");
            orExp(s, e, b);
            expect(")", e);
            b.append(")");
            return;
        }
        if (lx.kind == IdlLexer.INT || lx.kind == IdlLexer.FLOAT || lx.kind == IdlLexer.STRING
                || lx.kind == IdlLexer.CHAR || is("TRUE") || is("FALSE")) {
            b.append(lx.token);
            lx.next();
            return;
        }
        if (lx.kind == IdlLexer.IDENT || is("::")) {
            int line = lx.tokLine;
            String n = scopedName(e);
            IdlDecl d = lookup(s, n, line);
            if (lookups && d.kind != IdlDecl.CONST && d.kind != IdlDecl.ENUMERATOR)
                throw new IdlError(file, line, "'" + n + "' is not a constant or enumerator");
            b.append(n);
            return;
        }
        fail(e);
    }

    // ---- scopes ----

    private Hashtable scopeOf(IdlDecl d) {
        if (d.scope == null) d.scope = new Hashtable();
        return d.scope;
    }

    private void declare(IdlDecl scope, IdlDecl d) throws IdlError {
        scope.add(d);
        declareOnly(scope, d);
    }

    private void declareOnly(IdlDecl scope, IdlDecl d) throws IdlError {
        if (!lookups) return;
        Hashtable names = scopeOf(scope);
        String key = d.name.toLowerCase();
        IdlDecl old = (IdlDecl) names.get(key);
        if (old != null) {
            if (old.name.equals(d.name)) {
                // A module may be reopened; an interface declared forward may be defined.
                if (old.kind == IdlDecl.MODULE && d.kind == IdlDecl.MODULE) {
                    d.scope = scopeOf(old);
                    return;
                }
                if (old.kind == IdlDecl.FORWARD && (d.kind == IdlDecl.FORWARD || d.kind == IdlDecl.INTERFACE)) {
                    names.put(key, d);
                    if (d.kind == IdlDecl.FORWARD) d.scope = old.scope;
                    return;
                }
                if (old.kind == IdlDecl.INTERFACE && d.kind == IdlDecl.FORWARD) return;
                throw new IdlError(file, d.line, "Declaration of " + d.kindName() + " '" + d.name
                        + "' clashes with earlier declaration of " + old.kindName() + " '" + old.name + "'");
            }
            throw new IdlError(file, d.line, "Declaration of " + d.kindName() + " '" + d.name
                    + "' clashes with earlier declaration of " + old.kindName() + " '" + old.name + "'");
        }
        names.put(key, d);
        if (d.kind == IdlDecl.MODULE) scopeOf(d);
    }

    // Finds a scoped name from a scope: its first part in the scope, the
    // scopes around it and the bases of interfaces; the rest inside.
    private IdlDecl lookup(IdlDecl scope, String name, int line) throws IdlError {
        if (!lookups) return null;
        Vector parts = new Vector();
        String rest = name;
        IdlDecl start = null;
        if (rest.startsWith("::")) {
            rest = rest.substring(2);
            start = root;
        }
        int k;
        while ((k = rest.indexOf("::")) >= 0) {
            parts.addElement(rest.substring(0, k));
            rest = rest.substring(k + 2);
        }
        parts.addElement(rest);
        String first = (String) parts.elementAt(0);
        IdlDecl found = null;
        if (start != null) {
            found = inScope(start, first);
        } else {
            for (IdlDecl s = scope; s != null && found == null; s = s.parent) {
                if (!s.isScope()) continue;
                found = inScope(s, first);
            }
        }
        for (int i = 1; found != null && i < parts.size(); ++i) found = inScope(found, (String) parts.elementAt(i));
        if (found == null) throw new IdlError(file, line, "Error in look-up of '" + name + "': '" + firstMissing(scope, parts, start) + "' not found");
        return found;
    }

    private String firstMissing(IdlDecl scope, Vector parts, IdlDecl start) {
        return (String) parts.elementAt(parts.size() - 1);
    }

    private IdlDecl inScope(IdlDecl s, String n) {
        IdlDecl d = s.scope == null ? null : (IdlDecl) s.scope.get(n.toLowerCase());
        if (d != null && d.name.equals(n)) return d;
        if (s.kind == IdlDecl.INTERFACE)
            for (int i = 0; i < s.bases.size(); ++i) {
                IdlDecl b = inScope((IdlDecl) s.bases.elementAt(i), n);
                if (b != null) return b;
            }
        return null;
    }
}
