// Reading `javap -p` listings and the source model into comparable sets.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "ide/editor/completion/JavaSource.h"

namespace completion_test {

using namespace ide::editor::completion;

// Declarations of one class: member names by kind.
struct Decls {
    // Sets of names, so overloads fall together and the order of declaration does not matter: two
    // methods "add" are one entry on both sides.
    std::set<std::string> fields, methods, types;
    bool operator==(const Decls& o) const { return fields == o.fields && methods == o.methods && types == o.types; }
};

inline bool Synthetic(const std::string& name) { return name.find('$') != std::string::npos || name.empty(); }

// Leaves initializers out because ParseJavap drops the "static {}" lines; otherwise the two sides
// could not be equal.
inline Decls FromModel(const TType& t) {
    Decls d;
    for (int i = 0; i < t.Members.Count(); ++i) {
        const TMember* m = t.Members[i];
        if (m->Kind == kindField) d.fields.insert(m->ElementName);
        else if (m->Kind == kindType) d.types.insert(m->ElementName);
        else if (!static_cast<const TMethod*>(m)->IsInitializer) d.methods.insert(m->ElementName);
    }
    return d;
}

// `javap -p` sections by class name (dotted, "$" for nesting, no type arguments).
inline std::map<std::string, Decls> ParseJavap(const std::string& out) {
    std::map<std::string, Decls> classes;
    // Points at the section being read. Pointers into a std::map stay valid when further classes
    // are added.
    Decls* cur = nullptr;
    std::string simple;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Compiled from", 0) == 0 || line == "}") continue;
        if (!line.empty() && line[0] != ' ' && line.back() == '{') {
            std::istringstream words(line);
            std::string w, name;
            while (words >> w)
                if (w == "class" || w == "interface" || w == "enum" || w == "record") {
                    words >> name;
                    break;
                }
            // The word read from "class java.util.HashMap<K, V>" is "java.util.HashMap<K,", of
            // which "java.util.HashMap" is left.
            name = name.substr(0, name.find('<'));
            cur = &classes[name];
            simple = name.substr(name.find_last_of(".$") + 1);
            continue;
        }
        if (!cur || line.rfind("  ", 0) != 0 || line.find("static {}") != std::string::npos) continue;
        size_t paren = line.find('(');
        // "  public int size();" is cut at "(" and its last word is "size"; a field is cut at ";"
        // instead.
        std::string head = line.substr(0, paren == std::string::npos ? line.rfind(';') : paren);
        std::string last = head.substr(head.find_last_of(' ') + 1);
        if (paren != std::string::npos) {
            std::string n = last.substr(last.find_last_of(".$") + 1);
            // A nested class's constructor is listed as "p.A$B(", whose "$" looks synthetic, so a
            // name equal to the class's own is let through.
            if (!Synthetic(last.substr(last.find_last_of('.') + 1)) || n == simple) cur->methods.insert(n);
        } else if (!Synthetic(last)) {
            cur->fields.insert(last);
        }
    }
    return classes;
}


}  // namespace completion_test
