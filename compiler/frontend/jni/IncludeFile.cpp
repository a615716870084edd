#include "compiler/frontend/jni/IncludeFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Convert.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

std::u16string u16(Name* n) { return n != nullptr ? n->toJavaString() : std::u16string(); }

// The members of a class in declaration order (the scope lists newest first).
std::vector<Obj*> membersOf(ClassObj* c) {
    std::vector<Obj*> r;
    for (ScopeEntry* e = c->locals != nullptr ? c->locals->elems : nullptr; e != nullptr; e = e->sibling)
        r.push_back(e->obj);
    std::reverse(r.begin(), r.end());
    return r;
}

bool isClassInit(Obj* f) { return f->name == Basic::clinitS(); }

std::vector<FunObj*> nativeMethods(ClassObj* c) {
    std::vector<FunObj*> r;
    for (Obj* o : membersOf(c)) {
        auto* f = dynamic_cast<FunObj*>(o);
        if (f != nullptr && (f->modifiers & SymTags::NATIVE) != 0 && !f->isConstructor() && !isClassInit(f))
            r.push_back(f);
    }
    return r;
}

// A constant's type stands for its plain type in declarations.
Typ* plainTyp(Typ* t) {
    if (t != nullptr && t->isConstant() && t->tag == SymTags::CLASS) return Proj::cur->stringTyp;
    if (t != nullptr && t->isConstant() && t->tag < static_cast<int32_t>(Proj::cur->typOfTag.size()) &&
        Proj::cur->typOfTag[t->tag] != nullptr)
        return Proj::cur->typOfTag[t->tag];
    return t;
}

bool isPredefClass(Typ* t) {
    Proj* p = Proj::cur;
    return t == p->objectTyp || t == p->classTyp || t == p->stringTyp;
}

std::string header(ClassObj* c) {
    std::string s = "/* This File was generated";
    if (c->sourcePath != nullptr) s += " from " + c->sourcePath->toString();
    s += ".\n * Do not edit!\n */\n";
    return s;
}

}  // namespace

void IncludeFile::write(ClassObj* c) {
    Proj* p = Proj::cur;
    Storage* dir = make<PlainFile>(p->nativeOutdir->toString());
    Storage* out = dir->create(c->linkName(true)->toString() + ".h");
    if (out == nullptr) throw IOError("cannot create include file");
    IncludeFile f;
    if (p->switches->jni) f.genJNIInclude(c, out);
    else f.genZNIInclude(c, out);
    out->close();
}

void IncludeFile::writeOut(const std::string& text, Storage* out) {
    std::u16string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char16_t ch : Convert::utf16(text)) {
        if (ch == u'\n') crlf += u"\r\n";
        else crlf += ch;
    }
    out->write(Convert::string2ascii(crlf));
    if (Proj::cur->switches->verbose)
        Report::println(CompilerErrors::substitute(CompilerErrors::msgWriting, out->toString()));
}

void IncludeFile::genJNIInclude(ClassObj* c, Storage* out) { writeOut(jniText(c), out); }

void IncludeFile::genZNIInclude(ClassObj* c, Storage* out) { writeOut(zniText(c), out); }

std::string IncludeFile::jniText(ClassObj* c) {
    c->complete();
    std::string s = header(c);
    s += "#include <stdlib.h>\n#include \"jni.h\"\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
    std::vector<FunObj*> natives = nativeMethods(c);
    for (FunObj* f : natives) {
        bool overloaded = std::count_if(natives.begin(), natives.end(), [&](FunObj* g) { return g->name == f->name; }) > 1;
        s += "    " + JNIMethodDecl(f, overloaded);
    }
    s += "#ifdef __cplusplus\n}\n#endif\n";
    return s;
}

bool IncludeFile::isJNIType(Typ* t) {
    t = plainTyp(t);
    if (t->tag == SymTags::VOID || (t->tag >= SymTags::BYTE && t->tag <= SymTags::BOOLEAN)) return true;
    if (t->tag == SymTags::CLASS) return isPredefClass(t);
    if (t->tag == SymTags::ARRAY) {
        Typ* e = t->elemTyp();
        return e != nullptr && e->tag >= SymTags::BYTE && e->tag <= SymTags::BOOLEAN;
    }
    return false;
}

std::string IncludeFile::declareJNIType(Typ* t) {
    t = plainTyp(t);
    // A primitive array is the JNI array type of its element (jintArray).
    if (t->tag == SymTags::ARRAY) return isJNIType(t) ? t->elemTyp()->cParamDecl() + "Array" : "jarray";
    if (isJNIType(t)) return t->cParamDecl();
    return "jobject";
}

std::string IncludeFile::mangle(const std::u16string& s) {
    std::string r;
    for (char16_t ch : s) {
        if (ch == u'.' || ch == u'/') r += '_';
        else if (ch == u'_') r += "_1";
        else if (ch == u';') r += "_2";
        else if (ch == u'[') r += "_3";
        else if (ch < 128 && std::isalnum(static_cast<unsigned char>(ch))) r += static_cast<char>(ch);
        else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "_0%04x", static_cast<unsigned>(ch));
            r += buf;
        }
    }
    return r;
}

std::string IncludeFile::jniName(FunObj* f, bool overloaded) {
    auto* owner = static_cast<ClassObj*>(f->owner);
    std::string r = "Java_" + mangle(u16(owner->flatname)) + "_" + mangle(u16(f->name));
    if (overloaded) {
        std::u16string sig;
        if (const std::vector<Typ*>* args = f->typ->argTyps())
            for (Typ* a : *args) sig += u16(Typ::typeSig(plainTyp(a)));
        r += "__" + mangle(sig);
    }
    return r;
}

std::string IncludeFile::JNIMethodDecl(FunObj* f, bool overloaded) {
    std::string s = "JNIEXPORT " + declareJNIType(f->typ->resTyp()) + " JNICALL " + jniName(f, overloaded) +
                    "(JNIEnv *, " + ((f->modifiers & SymTags::STATIC) != 0 ? "jclass" : "jobject");
    if (const std::vector<Typ*>* args = f->typ->argTyps())
        for (Typ* a : *args) s += ", " + declareJNIType(a);
    return s + ");\n";
}

std::string IncludeFile::symbolName(Obj* member) { return member->linkName(true)->toString(); }

std::string IncludeFile::quotedFileName(ClassObj* c, const std::string& suffix) {
    return "\"" + c->linkName(true)->toString() + suffix + "\"";
}

void IncludeFile::need(Typ* t) {
    if (t == nullptr || isPredefClass(t) || (t->tag != SymTags::CLASS && t->tag != SymTags::ARRAY)) return;
    if (needed_.insert(t).second) neededTypes_.push_back(t);
}

std::string IncludeFile::declareType(Typ* t) {
    t = plainTyp(t);
    need(t);
    return t->cParamDecl();
}

std::string IncludeFile::ZNIMethodDecl(FunObj* f) {
    int32_t m = f->modifiers;
    std::string s;
    if ((m & SymTags::ABSTRACT) != 0) s += "/*abstract*/ ";
    if ((m & SymTags::STATIC) != 0) s += "static ";
    else if (f->declareVirtual()) s += "virtual ";
    if ((m & SymTags::NATIVE) != 0) s += "/*native*/ ";
    if ((m & SymTags::SYNCHRONIZED) != 0) s += "/*synchronized*/ ";
    s += declareType(f->typ->resTyp()) + " ZNICALL ";
    s += f->isConstructor() ? std::string("_init_") : f->linkName(false)->toString();
    s += "(";
    const std::vector<Typ*>* args = f->typ->argTyps();
    if (args == nullptr || args->empty()) s += "void";
    else
        for (size_t i = 0; i < args->size(); i++) s += (i > 0 ? ", " : "") + declareType((*args)[i]);
    s += (m & SymTags::ABSTRACT) != 0 ? ") = 0;\n" : ");\n";
    return s;
}

std::string IncludeFile::zniText(ClassObj* c) {
    c->complete();
    neededTypes_.clear();
    needed_.clear();
    std::string link = c->linkName(true)->toString();
    std::string guard = link;
    for (char& ch : guard) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    guard += "_H";

    std::string body;
    if (c->superclass != nullptr) {
        body += "#include " + quotedFileName(c->superclass, ".h") + "\n";
        body += "struct " + link + ":" + c->superclass->linkName(true)->toString() + " {\n";
    } else {
        body += "struct " + link + " {\n    unsigned int header;\n";
    }
    for (ClassObj* i : c->interfaces)
        if (i != nullptr) need(i->typ);
    body += "    static jclass _ClassObject;\n";
    std::vector<Obj*> members = membersOf(c);
    for (Obj* o : members) {
        if (o->kind != SymTags::VAR) continue;
        if (o->typ->isConstant() && o->typ->tag != SymTags::CLASS) {
            auto* k = static_cast<ConstTyp*>(o->typ);
            body += "#define " + symbolName(o) + " ((" + declareType(o->typ) + ")" +
                    Convert::utf8(k->stringRepr()) + ")\n";
        } else {
            body += std::string("    ") + ((o->modifiers & SymTags::STATIC) != 0 ? "static " : "") +
                    declareType(o->typ) + " " + o->name->toString() + ";\n";
        }
    }
    body += "\n";
    for (Obj* o : members) {
        auto* f = dynamic_cast<FunObj*>(o);
        if (f != nullptr && !isClassInit(f)) body += "    " + ZNIMethodDecl(f);
    }
    body += "};\n\n";

    std::string s = header(c);
    s += "#ifndef " + guard + "\n#define " + guard + "\n#include \"zni.h\"\n";
    for (Typ* t : neededTypes_) s += t->cTypDecl() + ";\n";
    s += body;
    s += "#pragma link " + quotedFileName(c, ".obj") + "\n#endif /* " + guard + " */\n";
    return s;
}

}  // namespace compiler
