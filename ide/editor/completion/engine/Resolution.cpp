// Text at the caret to classes and members: the expression before the
// caret, type names in the context of a file, dotted expressions, member
// lists with their access rules, package contents, calls and overloads.
#include <algorithm>
#include <set>

#include "ide/ants/Url.h"
#include "ide/editor/completion/ClassResolver.h"
#include "ide/editor/completion/engine/Kenwiseful.h"
#include "ide/util/Directory.h"
#include "ide/util/PathList.h"
#include "ide/util/StringList.h"
#include "ide/util/TextConv.h"

namespace ide::editor::completion {

namespace {

// The starting class has depth 0 and the walks stop when the depth is greater than this, so depth
// 24 is still read and 25 is not. In CollectMembers a step to an enclosing type counts as much as
// a step to a supertype.
constexpr int kMaxDepth = 24;  // supertype and enclosing walks (a cycle ends here)

// Takes an unsigned char because std::isalnum is undefined for negative values. Bytes from 0x80 up
// count as letters, so a name in a multibyte encoding is not cut in the middle.
bool IsIdent(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string Replace(std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

// Without a bracket find gives npos and substr returns the whole text. "String[][]" becomes
// "String" and "args[]" becomes "args".
std::string StripDims(const std::string& t) { return t.substr(0, t.find('[')); }

std::vector<std::string> SplitDots(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    // The "<=" gives an empty last piece after a final full stop, and one empty piece for empty
    // text. ResolveExpression drops those at the end, and BuildImportList reads an empty piece as
    // "stay in this folder".
    while (at <= s.size()) {
        size_t dot = s.find('.', at);
        if (dot == std::string::npos) dot = s.size();
        out.push_back(s.substr(at, dot - at));
        at = dot + 1;
    }
    return out;
}

bool IsArchivePath(const std::string& p) { return !p.empty() && p[0] == '['; }

// Cuts at the last full stop or "$", so "java.util.Map$Entry" gives "Entry". PackageOf looks at
// full stops alone and gives "java.util" for the same name.
std::string SimpleName(const std::string& className) {
    size_t at = className.find_last_of(".$");
    return at == std::string::npos ? className : className.substr(at + 1);
}

std::string PackageOf(const std::string& className) {
    size_t at = className.rfind('.');
    return at == std::string::npos ? std::string() : className.substr(0, at);
}

// The casts are unchecked: Kind must tell the truth, and a member that is neither a type nor a
// method must be a TField.
uint8_t KindOf(const TMember& m) {
    if (m.Kind == kindType) return symType;
    if (m.Kind == kindMethod) return static_cast<const TMethod&>(m).ReturnsVoid ? symVoidMethod : symMethod;
    return static_cast<const TField&>(m).IsPrimitive ? symPrimitiveField : symField;
}

// The supertypes as written: an interface's extended interfaces, a class's
// superclass (then its interfaces when asked).
std::vector<std::string> Supertypes(const TType& t, bool superclass, bool interfaces) {
    std::vector<std::string> out;
    if (auto* in = dynamic_cast<const TInterface*>(&t)) {
        // An interface's parents come under the superclass flag, and the interfaces flag adds
        // nothing for it. A caller that asks for superclasses alone therefore still climbs from
        // interface to interface.
        if (superclass) out = in->ExtendedInterfaces;
    } else if (auto* cl = dynamic_cast<const TClass*>(&t)) {
        if (superclass && !cl->SuperclassName.empty()) out.push_back(cl->SuperclassName);
        if (interfaces) out.insert(out.end(), cl->Interfaces.begin(), cl->Interfaces.end());
    }
    // A type that names itself as its supertype would send the walks back to where they are. The
    // text is compared as written, so a class List that extends "java.util.List" keeps its
    // supertype.
    std::erase(out, t.ElementName);
    return out;
}

}  // namespace

// Walks left from the caret and puts each piece in front of what it has, until a character does
// not fit the kind. With kind 5 and the caret at the end of "x = list.get(0).si", it takes "si",
// ".", "()", "get", "." and "list", then stops at the blank: "list.get().si".
std::string TextBeforeCaret(const std::string& lineText, int column, int kind) {
    // A column one past the end of the line is accepted too and read as the end. For a line of 5
    // characters, column 6 is its end, 7 is treated the same, and 8 gives empty text.
    if (column < 1 || column - 1 > static_cast<int>(lineText.size()) + 1) return {};
    size_t end = std::min(static_cast<size_t>(column - 1), lineText.size());
    size_t i = end;
    std::string out;  // built backwards
    auto take = [&](const std::string& piece) { out.insert(0, piece); };
    // The limit is tested before a piece is taken, so a long bracketed group can carry the result
    // past 254 characters.
    while (i > 0 && out.size() < 254) {
        unsigned char c = static_cast<unsigned char>(lineText[i - 1]);
        if (IsIdent(c)) {
            take(std::string(1, static_cast<char>(c)));
            --i;
            continue;
        }
        // One identifier is wanted, so the first other character ends it. The later tests can
        // count on kind 3 being gone.
        if (kind == 3) break;
        if (c == '.' && kind != 4) {
            take(".");
            --i;
            continue;
        }
        if (kind == 2) {
            if (c == '*') {
                take("*");
                --i;
                continue;
            }
            break;
        }
        if (kind == 4) {
            if (c == '(') {
                take("(");
                --i;
                continue;
            }
            break;
        }
        if (c == ')' || c == ']') {
            // A balanced group (strings inside it are stepped over).
            char open = c == ')' ? '(' : '[';
            // The scan starts on the closing bracket itself, which makes the depth 1. Both bracket
            // kinds share the counter, and going backwards the first quote met is the end of a
            // literal. A quote with a backslash before it does not close the literal.
            int depth = 0;
            size_t j = i;
            bool inString = false;
            while (j > 0) {
                char d = lineText[j - 1];
                if (inString) {
                    if (d == '"' && (j < 2 || lineText[j - 2] != '\\')) inString = false;
                } else if (d == '"') {
                    inString = true;
                } else if (d == ')' || d == ']') {
                    ++depth;
                } else if (d == '(' || d == '[') {
                    if (--depth == 0) break;
                }
                --j;
            }
            // The group is given up when its start is not on this line or the bracket found is of
            // the other kind. What stands to the right of it is still returned.
            if (j == 0 || lineText[j - 1] != open) break;
            // Kind 5 keeps the empty pair, because ResolveExpression knows a call by its "()".
            // Dropping the pair too would turn "get(0)" into a field name.
            if (kind == 5) take(std::string(1, open) + static_cast<char>(c));
            else take(lineText.substr(j - 1, i - j + 1));
            i = j - 1;
            continue;
        }
        // The literal must touch the caret or be followed by a full stop. With kind 5, "abc" in
        // quotes before ".le" is shortened to an empty pair of quotes, so full stops inside the
        // literal cannot be mistaken for separators.
        if (c == '"' && (out.empty() || out[0] == '.')) {
            // A string literal before a full stop: its type is String.
            size_t j = i - 1;
            while (j > 0 && !(lineText[j - 1] == '"' && (j < 2 || lineText[j - 2] != '\\'))) --j;
            if (j == 0) break;
            if (kind == 5) take("\"\"");
            else take(lineText.substr(j - 1, i - j + 1));
            i = j - 1;
            break;  // nothing stands before a literal in a qualifier
        }
        break;
    }
    return Trim(out);
}

// Expects kind 5 text, where no full stop is left inside brackets or literals. "list.get().si"
// gives "list.get()" and "si", and "list." gives "list" and an empty partial. Without a full stop
// the qualifier is empty, which BuildMemberList takes as a bare name in the current class.
void SplitQualifier(const std::string& text, std::string& qualifier, std::string& partial) {
    size_t dot = text.rfind('.');
    if (dot == std::string::npos) {
        qualifier.clear();
        partial = text;
    } else {
        qualifier = text.substr(0, dot);
        partial = text.substr(dot + 1);
    }
}

// The unit looks its types up without the package, with "$" between levels, so the package is cut
// off first. The result points into the unit: hold the TUnitRef as long as the pointer is used.
TType* TKenwiseful::TypeOf(TCompilationUnit* unit, const std::string& className) const {
    if (!unit) return nullptr;
    std::string rest = className;
    // The full stop is part of the comparison, so package "a.b" does not match the class "a.bc.X".
    if (!unit->PackageName.empty() && rest.rfind(unit->PackageName + ".", 0) == 0)
        rest = rest.substr(unit->PackageName.size() + 1);
    if (TType* t = unit->FindType(rest)) return t;
    return nullptr;
}

// Tries the nearest meaning first: the file's own types, then the caches, the project's paths, the
// library archive, and last the name as an outer class with member types. The first hit wins, so a
// change of order changes which class a name stands for. An invalid ref means nothing was found.
TClassRef TKenwiseful::ResolveToRef(const std::string& rawName, const std::string& filePath, bool useCache,
                                    TCompilationUnit* unit, TType* context) {
    // Dimensions go first, so an array type resolves to the class of its elements, and "int[]" is
    // stopped by the primitive test below.
    std::string name = StripDims(Trim(rawName));
    if (name.empty() || IsPrimitiveTypeName(name) || name == "void") return {};
    std::string prefix = unit && !unit->PackageName.empty() ? unit->PackageName + "." : std::string();
    if (unit && name.find('.') == std::string::npos) {
        // Member types of the context and its enclosing types, then the file's own types.
        for (TType* t = context; t; t = t->Enclosing)
            if (unit->FindType(t->QualifiedName + "$" + name)) return {filePath, prefix + t->QualifiedName + "$" + name};
        if (unit->FindType(name)) return {filePath, prefix + name};
    }
    // The caches hold the names of the file being edited. The walks over supertypes pass false
    // here, since the same short name can mean another class in another file. An unresolved entry
    // does not end the search; it goes on below.
    if (useCache) {
        TKenwiseSymbol s;
        if (FindSymbolIn(name, false, &s) && s.Kind == kResolved) {
            TClassRef r = TClassRef::FromAddress(s.Address);
            if (r.Valid()) return r;
        }
        if (FindClass(name, &s) && s.Kind == kResolved) {
            TClassRef r = TClassRef::FromAddress(s.Address);
            if (r.Valid()) return r;
        }
    }
    std::vector<std::string> imports;
    std::string package;
    if (unit) {
        package = unit->PackageName;
        for (const auto& i : unit->Imports) imports.push_back(i.Name);
    }
    // A class inside an archive has no folder beside it to search, so the resolver gets an empty
    // one.
    std::string dir = IsArchivePath(filePath) ? std::string() : ants::ExtractFilePath(filePath);
    std::string found = ResolveClassName(name, dir, package, &imports);
    TClassRef r;
    if (SplitResolverResult(found, r.Path, r.ClassName)) {
        // Stored whatever useCache says: the key is the full class name, which means the same from
        // whichever file it was reached.
        PutClass(r.ClassName, r.Address(), kResolved);
        return r;
    }
    // The library archive: the name itself when dotted, else through the
    // imports on demand and java.lang, or a single-type import of it.
    if (!FallbackArchive.empty() && DirectoryCache()) {
        std::vector<std::string> candidates;
        if (name.find('.') != std::string::npos) candidates.push_back(name);
        else {
            for (const std::string& i : imports) {
                // Dropping just the "*" keeps the full stop: "java.util.*" and "List" give
                // "java.util.List". Candidates are tried in the order of the imports, with
                // java.lang last.
                if (i.ends_with(".*")) candidates.push_back(i.substr(0, i.size() - 1) + name);
                else if (SimpleName(i) == name) candidates.push_back(i);
            }
            candidates.push_back("java.lang." + name);
        }
        for (const std::string& c : candidates) {
            std::string pkg = PackageOf(c);
            auto dir = DirectoryCache()->GetDirectory("[" + FallbackArchive + "]\\" + Replace(pkg, '.', '\\') + "\\");
            if (dir && dir->IsFileInDir(SimpleName(c) + ".class")) {
                r = {AddTrailingBackslash(dir->GetPath()) + SimpleName(c) + ".class", c};
                PutClass(r.ClassName, r.Address(), kResolved);
                return r;
            }
        }
    }
    // Outer.Inner: the outer class, then its member type.
    size_t dot = name.find('.');
    // The shortest front part is tried first: for "java.util.Map.Entry" that is "java", then
    // "java.util", then "java.util.Map", which gives "java.util.Map$Entry". Each recursive call
    // gets a shorter name, so the recursion ends.
    while (dot != std::string::npos) {
        TClassRef outer = ResolveToRef(name.substr(0, dot), filePath, useCache, unit, context);
        if (outer.Valid()) {
            TClassRef inner{outer.Path, outer.ClassName + "$" + Replace(name.substr(dot + 1), '.', '$')};
            // The member type is checked in the outer class's own file. The first outer class that
            // resolves settles the answer: if it lacks the member type, the result is empty and
            // longer front parts are not tried.
            TUnitRef u = UnitOfFile(inner.Path, levelMembers);
            if (TypeOf(u.get(), inner.ClassName)) return inner;
            return {};
        }
        dot = name.find('.', dot + 1);
    }
    return {};
}

std::string TKenwiseful::ResolveTypeName(const std::string& name, const std::string& filePath, bool useCache,
                                         TCompilationUnit* unit, TType* context) {
    TClassRef r = ResolveToRef(name, filePath, useCache, unit, context);
    return r.Valid() ? r.Address() : std::string();
}

// The class a member's declared type stands for (a member type itself when
// the name is one), searched in the class, its enclosing types and its
// supertypes. Method: the result type; empty for void and for nothing.
std::string TKenwiseful::TypeOfMember(const TClassRef& cls, const std::string& member, bool method, int depth) {
    if (depth > kMaxDepth || !cls.Valid()) return {};
    TUnitRef unit = UnitOfFile(cls.Path, levelMembers);
    TType* type = TypeOf(unit.get(), cls.ClassName);
    if (!type) return {};
    std::string prefix = unit->PackageName.empty() ? std::string() : unit->PackageName + ".";
    // Enclosing types are searched for the starting class alone. From depth 1 on the class is a
    // supertype, and what encloses it is not in scope for the code that asked.
    for (TType* t = type; t; t = depth == 0 ? t->Enclosing : nullptr) {
        for (int i = 0; i < t->Members.Count(); ++i) {
            const TMember* m = t->Members[i];
            if (m->ElementName != member) continue;
            // Java lets a field and a method share a name, so the caller's flag decides which of
            // them is meant.
            if (method ? m->Kind != kindMethod : m->Kind == kindMethod) continue;
            if (m->Kind == kindType) return TClassRef{cls.Path, prefix + static_cast<const TType*>(m)->QualifiedName}.Address();
            std::string typeName = StripDims(m->TypeName);
            if (typeName.empty() || typeName == "void" || typeName[0] == '<') return {};
            // The first member of that name decides, and overloads are not told apart by their
            // arguments. Its type is resolved as seen from the file and type that declare it, not
            // from the file being edited.
            return ResolveTypeName(typeName, cls.Path, false, unit.get(), t);
        }
    }
    for (const std::string& s : Supertypes(*type, true, true)) {
        // The context is the enclosing type, because a supertype's name is written outside the
        // class body, where the class's own member types do not count.
        TClassRef sup = ResolveToRef(s, cls.Path, false, unit.get(), type->Enclosing);
        if (!sup.Valid() || (sup.Path == cls.Path && sup.ClassName == cls.ClassName)) continue;
        std::string r = TypeOfMember(sup, member, method, depth + 1);
        if (!r.empty()) return r;
    }
    return {};
}

// Goes through the dotted parts from left to right, with cur as the class reached so far and
// package as the part that is no class yet. With keepMethodContext a final call gives its result
// type; without it, the class the call is made on. FindCallAtPosition needs the class,
// BuildMemberList the result type. The result is empty when a part leads nowhere.
std::string TKenwiseful::ResolveExpression(const std::string& expression, int line, bool resolve, bool wantAnchor,
                                           bool keepMethodContext) {
    (void)resolve;
    TUnitRef unit = CurrentUnit(levelLocals);
    if (!unit) return {};
    std::string path = CurrentPath();
    std::string prefix = unit->PackageName.empty() ? std::string() : unit->PackageName + ".";
    TType* ctxType = unit->FindTypeAtLine(line);
    TMethod* ctxMethod = ctxType ? ctxType->FindMethodAtLine(line) : nullptr;
    std::vector<std::string> segs = SplitDots(Trim(expression));
    while (!segs.empty() && segs.back().empty()) segs.pop_back();
    TClassRef cur;
    std::string package, anchor;
    for (size_t i = 0; i < segs.size(); ++i) {
        bool last = i + 1 == segs.size();
        std::string seg = Trim(segs[i]);
        // Only an empty pair counts as a call, so the text must come with its arguments removed,
        // as kind 5 of TextBeforeCaret gives it.
        bool call = seg.size() >= 2 && seg.compare(seg.size() - 2, 2, "()") == 0;
        std::string name = call ? seg.substr(0, seg.size() - 2) : seg;
        name = StripDims(name);
        if (name.empty()) return {};
        TClassRef next;
        if (i == 0) {
            if (name[0] == '"') {
                next = ResolveToRef("java.lang.String", path, true, unit.get(), nullptr);
            } else if (name == "this" && ctxType) {
                next = {path, prefix + ctxType->QualifiedName};
            } else if (name == "super" && ctxType) {
                auto sup = Supertypes(*ctxType, true, false);
                // Locals and parameters come before the members of the class, as they hide fields
                // of the same name in Java.
                if (!sup.empty()) next = ResolveToRef(sup[0], path, true, unit.get(), ctxType->Enclosing);
            } else if (TField* v = !call && ctxMethod ? ctxMethod->FindVariable(name) : nullptr) {
                next = ResolveToRef(v->TypeName, path, true, unit.get(), ctxType);
            } else if (ctxType) {
                TClassRef own{path, prefix + ctxType->QualifiedName};
                // A bare call at the end stays with the class around the caret, whose methods it
                // may name; the method's result type is not looked up.
                if (call && last && !keepMethodContext) {
                    anchor = name;
                    cur = own;
                    break;
                }
                next = TClassRef::FromAddress(TypeOfMember(own, name, call, 0));
            }
            // A call can name neither a type nor a package, so just plain names go on to these two
            // readings.
            if (!next.Valid() && !call) next = ResolveToRef(name, path, true, unit.get(), ctxType);
            if (!next.Valid() && !call) {
                package = name;  // the start of a package name
                continue;
            }
        } else if (!package.empty()) {
            // For "java.util.List", "java" starts the package, "java.util" is no class and extends
            // it, and "java.util.List" resolves and ends it. If the text runs out first, cur is
            // still invalid and the result is empty.
            next = ResolveToRef(package + "." + name, path, true, unit.get(), nullptr);
            if (!next.Valid()) {
                package += "." + name;
                continue;
            }
            package.clear();
        } else {
            if (last && !keepMethodContext && call) {
                anchor = name;
                break;
            }
            next = TClassRef::FromAddress(TypeOfMember(cur, name, call, 0));
            // For "list.add" no field "add" is found, so it is taken as a method name and the
            // class of "list" is the answer.
            if (!next.Valid() && !call && last && !keepMethodContext) {
                // A method named last (a call's name): the class stays.
                anchor = name;
                break;
            }
        }
        if (!next.Valid()) return {};
        cur = next;
    }
    if (!cur.Valid()) return {};
    std::string address = cur.Address();
    if (wantAnchor && !anchor.empty()) address += "#" + anchor;
    return address;
}

// Fills the list from the class itself, then its enclosing types, superclass and interfaces. A
// name already there is kept, so the nearest declaration hides the inherited ones and the
// overloads of a method share one entry. A class that cannot be read adds nothing.
void TKenwiseful::CollectMembers(TMemberList& list, const TClassRef& cls, const TMember* excluded, bool noMethods,
                                 bool staticOnly, bool valuesOnly, const std::string& callerPackage,
                                 bool protectedVisible, bool privateVisible, bool withInterfaces, bool withSupertypes,
                                 int line, bool withLocals, int depth) {
    if (depth > kMaxDepth) return;
    TUnitRef unit = UnitOfFile(cls.Path, withLocals ? levelLocals : levelMembers);
    TType* type = TypeOf(unit.get(), cls.ClassName);
    if (!type) return;
    std::string prefix = unit->PackageName.empty() ? std::string() : unit->PackageName + ".";
    std::string owner = prefix + type->QualifiedName;
    uint16_t mask = modPublic;
    if (privateVisible || withLocals) mask |= modPrivate;
    if (protectedVisible || withLocals) mask |= modProtected;
    constexpr uint16_t kAccess = modPublic | modPrivate | modProtected;
    for (int i = 0; i < type->Members.Count(); ++i) {
        const TMember* m = type->Members[i];
        if (m == excluded || m->ElementName.empty()) continue;
        // A member without an access word is visible inside its own package. In an interface such
        // a member is public by the rules of Java, so it passes from everywhere.
        bool visible = (m->Modifiers & kAccess) ? (m->Modifiers & mask) != 0
                                                : callerPackage == unit->PackageName || type->IsInterface;
        if (!visible) continue;
        if (valuesOnly && m->TypeName == "void") continue;
        if (m->TypeName == "<static initializer>") continue;
        if (m->Kind == kindMethod && static_cast<const TMethod*>(m)->IsInitializer) continue;
        // Member types stay in the list after a class name, because they are reached through the
        // class even without the word static.
        if (staticOnly && !(m->Modifiers & modStatic) && m->Kind != kindType) continue;
        if (noMethods && m->Kind == kindMethod) continue;
        if (list.count(m->ElementName)) continue;
        auto rec = std::make_shared<TSymbolRec>();
        rec->Name = m->ElementName;
        rec->Kind = KindOf(*m);
        rec->TypeText = m->TypeName;
        rec->Owner = owner;
        list.emplace(rec->Name, rec);
    }
    if (withLocals) {
        if (TMethod* method = type->FindMethodAtLine(line)) {
            auto put = [&](const TFields& fields, uint8_t kind) {
                for (int i = 0; i < fields.Count(); ++i) {
                    auto rec = std::make_shared<TSymbolRec>();
                    rec->Name = fields[i]->ElementName;
                    rec->Kind = kind;
                    rec->TypeText = fields[i]->TypeName;
                    rec->Owner = owner;
                    // Assigns where the members above use emplace: a local replaces a field of the
                    // same name, as it hides it in the method. Parameters are put last.
                    list[rec->Name] = rec;
                }
            };
            put(method->Locals, symLocal);
            put(method->Parameters, symParameter);
        }
    }
    // The inner type is passed as the excluded member, so that it is not offered again as a member
    // of the type around it. Locals are off, since the method at the caret was handled above.
    if (type->Enclosing && !type->Enclosing->ElementName.empty())
        CollectMembers(list, {cls.Path, prefix + type->Enclosing->QualifiedName}, type, noMethods, staticOnly, valuesOnly,
                       callerPackage, protectedVisible, false, true, true, line, false, depth + 1);
    auto walk = [&](const std::vector<std::string>& names) {
        for (const std::string& s : names) {
            // The supertype's name is resolved in the file that declares this class, with that
            // file's imports and without the caches of the edited file.
            TClassRef sup = ResolveToRef(s, cls.Path, false, unit.get(), type->Enclosing);
            if (!sup.Valid() || (sup.Path == cls.Path && sup.ClassName == cls.ClassName)) continue;
            CollectMembers(list, sup, nullptr, noMethods, staticOnly, valuesOnly, callerPackage, protectedVisible, false,
                           true, true, line, false, depth + 1);
        }
    };
    // The superclass goes before the interfaces, so its declaration of a shared name is the one
    // kept. For an interface this line already walks the interfaces it extends.
    if (withSupertypes) walk(Supertypes(*type, true, false));
    if (withInterfaces && !type->IsInterface) walk(Supertypes(*type, false, true));
}

// An empty qualifier offers what a bare name can mean at the caret, locals included; otherwise the
// members of the qualifier's class, or the contents of a package. Null stands for an empty list as
// well as for a failure, and standard exceptions thrown on the way end as null too.
std::unique_ptr<TMemberList> TKenwiseful::BuildMemberList(int line, int column, std::string* outType, bool noMethods,
                                                          const std::string& qualifier, const std::string& lineText) {
    try {
        TUnitRef unit = CurrentUnit(levelLocals);
        if (!unit) return nullptr;
        std::string path = CurrentPath();
        TType* ctx = unit->FindTypeAtLine(line);
        std::string prefix = unit->PackageName.empty() ? std::string() : unit->PackageName + ".";
        std::string ownDotted = ctx ? prefix + ctx->QualifiedName : std::string();
        // Set to the class at the caret first and replaced further down when the qualifier leads
        // to another class. It can therefore be filled although the result is null.
        if (outType) *outType = ownDotted;
        // An "=" left of the caret is read as a place that needs a value, so void methods are left
        // out.
        bool valuesOnly = lineText.substr(0, static_cast<size_t>(std::max(column - 1, 0))).find('=') != std::string::npos;
        auto list = std::make_unique<TMemberList>();
        std::string q = Trim(qualifier);
        bool staticOnly = false;
        if (!q.empty()) {
            TClassRef ref = TClassRef::FromAddress(ResolveExpression(q, line, true, false, true));
            if (!ref.Valid()) {
                // A package name: its classes and subpackages.
                if (!ResolvePackagePath(q).empty()) {
                    auto packages = BuildImportList(q);
                    // The "*" belongs to import lines and means nothing inside an expression.
                    if (packages) packages->erase("*");
                    return packages && !packages->empty() ? std::move(packages) : nullptr;
                }
                return nullptr;
            }
            // A qualifier spelled like its class is a class name: "Math" resolves to
            // "java.lang.Math", and both "Math" and the full name ask for static members. A
            // variable "list" of type List differs and gets the instance members too.
            staticOnly = q == SimpleName(ref.ClassName) || q == Replace(ref.ClassName, '$', '.');
            // Another class is asked for without private or protected members. The class at the
            // caret, reached by "this" or its own name, goes on to the last call, where both are
            // visible.
            if (ref.Path != path || ref.ClassName != ownDotted) {
                CollectMembers(*list, ref, nullptr, noMethods, staticOnly, valuesOnly, unit->PackageName, false, false,
                               true, true, line, false);
                if (outType) *outType = ref.ClassName;
                return list->empty() ? nullptr : std::move(list);
            }
        }
        if (!ctx) return nullptr;
        // Locals and parameters are added just for a bare name: after "this." they cannot be
        // meant.
        CollectMembers(*list, {path, ownDotted}, nullptr, noMethods, staticOnly, valuesOnly, unit->PackageName, true, true,
                       true, true, line, q.empty());
        return list->empty() ? nullptr : std::move(list);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Merges what all entries of the source, output and class paths hold for the package. Without a
// directory cache the list is empty, not null.
std::unique_ptr<TMemberList> TKenwiseful::BuildImportList(const std::string& qualifier) {
    auto list = std::make_unique<TMemberList>();
    IDirectoryCache* cache = DirectoryCache();
    if (!cache) return list;
    TResolverPaths paths = ResolverPaths();
    std::vector<std::string> entries;
    for (const std::string* p : {&paths.SourcePath, &paths.OutPath, &paths.ClassPath})
        if (!p->empty()) SplitPathToStrings(*p, false, entries, true);
    std::set<std::string> seen;
    bool classes = false;
    for (const std::string& entry : entries) {
        if (!seen.insert(entry).second) continue;
        auto dir = cache->GetDirectory(entry);
        // Steps down one folder for each part, and a missing folder drops this entry. An empty
        // qualifier gives one empty part, so the top folder of the entry itself is listed.
        for (const std::string& part : SplitDots(Trim(qualifier))) {
            if (!dir || part.empty()) break;
            dir = dir->HasSubdirectory(part) ? dir->GetSubdirectory(part) : nullptr;
        }
        if (!dir) continue;
        StringList names;
        dir->GetSubdirectoryNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            auto rec = std::make_shared<TSymbolRec>();
            rec->Name = names.Get(i);
            rec->Kind = symPackage;
            // The first record of a name stays: a package wins over a class of the same name in
            // the same folder, and a class present as source and class file appears once.
            list->emplace(rec->Name, rec);
        }
        for (const char* ext : {".java", ".class"}) {
            StringList files;
            dir->GetFileNamesWithExtension(ext, files);
            for (int i = 0; i < files.Count(); ++i) {
                std::string n = files.Get(i);
                n = n.substr(0, n.size() - std::char_traits<char>::length(ext));
                // Class files of nested types carry a "$" in their names and are reached through
                // their outer class, not imported from the package folder.
                if (n.empty() || n.find('$') != std::string::npos) continue;
                auto rec = std::make_shared<TSymbolRec>();
                rec->Name = n;
                rec->Kind = symType;
                rec->TypeText = qualifier + "." + n;
                list->emplace(n, rec);
                classes = true;
            }
        }
    }
    // An import on demand takes classes, not subpackages, so a package with nothing but
    // subpackages gets no "*".
    if (classes) {
        auto star = std::make_shared<TSymbolRec>();
        star->Name = "*";
        star->Kind = symPackage;
        list->emplace("*", star);
    }
    return list;
}

// Finds the call whose argument slot holds the caret, builds a dotted text for it and lets
// ResolveExpression find the class. Rely on the other fields of out only when the result is true:
// after a failed class lookup the method name and slots are still filled.
bool TKenwiseful::FindCallAtPosition(int line, int column, TCallInfo& out, const std::string* lineText) {
    // Cleared before the first return, so that ParamSlots does not give the slots of an earlier
    // call when no call is found.
    slots_.clear();
    out = {};
    TUnitRef unit = CurrentUnit(levelCalls);
    if (!unit) return false;
    // Both ends count as inside, so a caret right at the start or end of a slot belongs to it.
    auto before = [](int l1, int c1, int l2, int c2) { return l1 < l2 || (l1 == l2 && c1 <= c2); };
    const TMethodCall* answer = nullptr;
    for (const auto& call : unit->MethodCalls) {
        bool holds = before(call->StartLine, call->StartColumn, line, column) &&
                     before(line, column, call->EndLine, call->EndColumn);
        if (!holds) {
            if (answer) break;
            continue;
        }
        for (size_t i = 0; i < call->Params.size(); ++i) {
            const auto& s = call->Params[i];
            if (before(s.StartLine, s.StartColumn, line, column) && before(line, column, s.EndLine, s.EndColumn)) {
                // Call and slot index are set together and a later match replaces both. In
                // "f(g(x))", with f listed before g, a caret at x first gives f and then g.
                answer = call.get();
                out.SlotIndex = static_cast<int>(i);
                break;
            }
        }
    }
    if (!answer) return false;
    slots_ = answer->Params;
    out.Slots = answer->Params;
    // The call's text without its bracketed parts.
    std::string text;
    // The brackets go along with their contents here: "a.get(0).add" becomes "a.get.add".
    int depth = 0;
    for (char c : answer->CallName) {
        if (c == '(' || c == '[') ++depth;
        else if ((c == ')' || c == ']') && depth > 0) --depth;
        else if (depth == 0) text += c;
    }
    text = Trim(text);
    // On the caret's line the text before the "(" is read again, so that a
    // qualifier the call's name leaves out (a string literal) counts.
    if (lineText && answer->StartLine == line) {
        std::string before = TextBeforeCaret(*lineText, answer->StartColumn, 5);
        // The longer text wins because it kept more. "a.get.add" has 9 characters, while the line
        // read again gives "a.get().add" with 11, where "get" can be recognised as a call.
        if (!before.empty() && before.size() > text.size()) text = before;
    }
    if (answer->IsNew) {
        out.MethodName = SimpleName(text);
        // "new ArrayList(" becomes "ArrayList.ArrayList": the first part resolves to the class,
        // and the second is taken as a method name that leaves the class as it is.
        text = text + "." + out.MethodName;
    } else if (text.find('.') != std::string::npos) {
        out.MethodName = text.substr(text.rfind('.') + 1);
    } else {
        out.MethodName = text;
        // A bare name alone would be read as a variable, a type or a package. With "this." in
        // front, the class at the caret is found first and the name is taken as its method.
        text = "this." + text;
    }
    out.CallText = text;
    out.Class = TClassRef::FromAddress(ResolveExpression(text, line, true, false, false));
    if (!out.Class.Valid()) {
        out.CallText.clear();
        return false;
    }
    return true;
}

// Walks from the class up its superclasses, or from an interface up the interfaces it extends, and
// gathers one text for each different parameter list. A method without parameters gives an empty
// text, which still counts as an overload.
std::vector<std::string> TKenwiseful::CollectOverloads(const TClassRef& cls, const std::string& methodName,
                                                       bool protectedVisible, bool privateVisible,
                                                       const std::string& callerPackage, int depth) {
    std::vector<std::string> display;
    std::set<std::string> seen;
    std::function<void(const TClassRef&, bool, bool, int)> walk = [&](const TClassRef& c, bool prot, bool priv, int d) {
        if (d > kMaxDepth) return;
        TUnitRef unit = UnitOfFile(c.Path, levelMembers);
        TType* type = TypeOf(unit.get(), c.ClassName);
        if (!type) return;
        for (int i = 0; i < type->Members.Count(); ++i) {
            const TMember* m = type->Members[i];
            if (m->Kind != kindMethod || m->ElementName != methodName) continue;
            uint16_t mod = m->Modifiers;
            bool visible = (mod & modPublic) || ((mod & modPrivate) && priv) || ((mod & modProtected) && prot) ||
                           (!(mod & (modPublic | modPrivate | modProtected)) &&
                            (callerPackage == unit->PackageName || type->IsInterface));
            if (!visible) continue;
            const auto& params = static_cast<const TMethod*>(m)->Parameters;
            std::string text, key;
            for (int p = 0; p < params.Count(); ++p) {
                if (p) text += "\r\n";
                text += params[p]->TypeName + " " + params[p]->ElementName;
                // The key holds the types as written, without the parameter names. "int a, String
                // b" and "int x, String y" both give "int,String,", so an overridden method
                // appears once, with the names of the subclass, which is read first.
                key += params[p]->TypeName + ",";
            }
            if (seen.insert(key).second) display.push_back(text);
        }
        for (const std::string& s : Supertypes(*type, true, false)) {
            TClassRef sup = ResolveToRef(s, c.Path, false, unit.get(), type->Enclosing);
            if (sup.Valid() && !(sup.Path == c.Path && sup.ClassName == c.ClassName)) walk(sup, false, false, d + 1);
        }
    };
    walk(cls, protectedVisible, privateVisible, depth);
    // Orders the lists by their text, so the result does not show which class an overload came
    // from.
    std::sort(display.begin(), display.end());
    return display;
}

}  // namespace ide::editor::completion
