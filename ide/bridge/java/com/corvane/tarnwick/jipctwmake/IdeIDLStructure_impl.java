package com.corvane.tarnwick.jipctwmake;

import com.corvane.tarnwick.jipctwmake.idl.IdlDecl;
import com.corvane.tarnwick.jipctwmake.idl.IdlError;
import com.corvane.tarnwick.jipctwmake.idl.IdlLexer;
import com.corvane.tarnwick.jipctwmake.idl.IdlParser;
import com.corvane.tarnwick.jipctwmake.portal.ComIDLStructureHost;
import com.corvane.tarnwick.jipctwmake.portal.IdeIDLStructure;

// The IDE's IDL structure service: parses an IDL text (no look-ups: names
// from included files are fine) and reports every declaration to the host,
// nested as in the file: newElement opens one, endElement closes it. The
// include directives come first, as one element (kind 15) holding one
// element per file (kind 16). A text with a syntax error answers false.
public class IdeIDLStructure_impl implements IdeIDLStructure {
    public boolean parse(int n, byte[] text, ComIDLStructureHost host) {
        String s;
        try {
            s = new String(text, 0, Math.max(0, Math.min(n, text == null ? 0 : text.length)), "ISO-8859-1");
        } catch (java.io.UnsupportedEncodingException e) {
            return false;
        }
        return parseText(s, "<buffer>", host);
    }

    public boolean parseUrl(String projectUrl, String url, ComIDLStructureHost host) {
        String path = pathOfUrl(url);
        String text;
        try {
            text = IdlParser.readFile(path);
        } catch (java.io.IOException e) {
            return false;
        }
        return parseText(text, path, host);
    }

    // A file URL or a moxet URL of an internal (backslash) path names the file.
    static String pathOfUrl(String url) {
        String p = url;
        int k = p.lastIndexOf("//");
        if (k >= 0) p = p.substring(k + 2);
        int colon = p.indexOf(':');
        if (p.startsWith("/") && colon > 0) p = p.substring(0, colon);
        return p.replace('\\', '/');
    }

    boolean parseText(String text, String name, ComIDLStructureHost host) {
        IdlParser p = new IdlParser(false);
        try {
            p.parseText(text, name);
        } catch (IdlError e) {
            return false;
        }
        if (host == null) return true;
        if (p.includes.size() > 0) {
            IdlLexer.Include first = (IdlLexer.Include) p.includes.elementAt(0);
            if (!host.newElement(IdlDecl.INCLUDES, first.offset, first.line, 0, "Includes", "")) return true;
            for (int i = 0; i < p.includes.size(); ++i) {
                IdlLexer.Include inc = (IdlLexer.Include) p.includes.elementAt(i);
                if (!host.newElement(IdlDecl.INCLUDE, inc.offset, inc.line, 0, inc.name, "")) return true;
                if (!host.endElement()) return true;
            }
            if (!host.endElement()) return true;
        }
        for (int i = 0; i < p.root.children.size(); ++i)
            if (!report(p.root.child(i), host)) break;
        return true;
    }

    // False once the host asks for no more.
    private boolean report(IdlDecl d, ComIDLStructureHost host) {
        if (!host.newElement(d.kind, d.offset, d.line, 0, d.name, d.type)) return false;
        // The host keeps no element above kind 17, so it has nothing to close.
        if (d.kind > IdlDecl.CASE) return true;
        for (int i = 0; i < d.children.size(); ++i)
            if (!report(d.child(i), host)) return false;
        return host.endElement();
    }
}
