// Class path, class lookup and the class-wide helpers of ClassFile.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <unordered_set>

#include "compiler/storage/plain/PlainFile.h"
#include "compiler/storage/memory/NullStore.h"
#include "compiler/storage/zip/ZipDir.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/ClassTable.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Predef.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/Report.h"
#include "compiler/util/SystemProperties.h"

namespace compiler {

namespace {

// Turns class path strings into storages, finds files in them and takes a class symbol from its
// first mention to its loaded members. enterClass registers an INCOMPLETE symbol; openClass later
// clears that flag, lets readFile locate and parse the file, and then has checkSupertypes cut
// cycles. When the read fails, makeUnknown puts the error class above the symbol so that work can
// go on. The class and package tables of Proj::cur give one symbol per name, while buf, bufLen and
// bp carry the file being parsed from readFile into readClass.
StaticName constantValueS_("ConstantValue");
StaticName lineNumberTableS_("LineNumberTable");
StaticName localVariableTableS_("LocalVariableTable");
StaticName codeS_("Code");
StaticName exceptionsS_("Exceptions");
StaticName sourceFileS_("SourceFile");
StaticName deprecatedS_("Deprecated");
StaticName innerClassesS_("InnerClasses");
StaticName syntheticS_("Synthetic");
StaticName interfaceStubS_("tarnwick.InterfaceStub");

// The size test comes first because the unsigned subtraction would wrap around for an s shorter
// than the suffix. An empty suffix matches every string.
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void completeThroughHandler(ClassFile* handler, ClassObj* c, int32_t pos) {
    if (handler != nullptr) handler->completeClass(c, pos);
}

// The boot path is copied only when the property is set, so a value already in p survives
// otherwise. The default "." makes readFile look in the current directory for classes whose names
// have no dot.
void fillContext(Proj* p) {
    if (auto boot = ClassFile::bootClassPath()) p->bootClassPath = *boot;
    if (p->dir == nullptr) p->dir = make<PlainFile>(".");
}

}  // namespace

Name* ClassFile::ConstantValueS() { return constantValueS_(); }
Name* ClassFile::LineNumberTableS() { return lineNumberTableS_(); }
Name* ClassFile::LocalVariableTableS() { return localVariableTableS_(); }
Name* ClassFile::CodeS() { return codeS_(); }
Name* ClassFile::ExceptionsS() { return exceptionsS_(); }
Name* ClassFile::SourceFileS() { return sourceFileS_(); }
Name* ClassFile::DeprecatedS() { return deprecatedS_(); }
Name* ClassFile::InnerClassesS() { return innerClassesS_(); }
Name* ClassFile::SyntheticS() { return syntheticS_(); }
Name* ClassFile::InterfaceStubS() { return interfaceStubS_(); }

std::string ClassFile::pathSep() { return SystemProperties::get("path.separator", ":"); }
std::optional<std::string> ClassFile::sysClassPath() { return SystemProperties::get("java.sys.class.path"); }
std::optional<std::string> ClassFile::bootClassPath() { return SystemProperties::get("sun.boot.class.path"); }

// Besides sizing the buffers, construction installs the two hooks in static members of Proj. A
// second ClassFile stores the same functions again.
ClassFile::ClassFile()
    : buf(initialBufLen, 0), fargs(20, nullptr), databuf(DATA_BUF_SIZE, 0), poolbuf(POOL_BUF_SIZE, 0) {
    Proj::completeClassHook = completeThroughHandler;
    Proj::initHook = fillContext;
}

// Joins the paths in the order boot, given, system, then opens one storage per piece. With ":" as
// separator, boot "b", given "a.jar:lib" and system "s" become "b:a.jar:lib:s:" and yield four
// storages. The result is nullopt only if there is neither a given nor a system path, even when a
// boot path is set.
std::optional<std::vector<Storage*>> ClassFile::makeClassPath(const std::optional<std::string>& given,
                                                             const std::vector<Storage*>& opened) {
    std::string sep = pathSep();
    std::optional<std::string> boot;
    // An empty boot path counts as not set, so no stray separator is put in front.
    if (Proj::cur != nullptr && !Proj::cur->bootClassPath.empty()) boot = Proj::cur->bootClassPath;
    std::string path;
    auto sys = sysClassPath();
    if (!given) {
        if (!sys) return std::nullopt;
        path = *sys;
    } else {
        path = *given;
        if (!sep.empty() && !endsWith(path, sep)) path += sep;
        if (sys) path += *sys;
    }
    // The boot path goes in front because find stops at the first hit, so its classes win over
    // others of the same name.
    if (boot) path = endsWith(*boot, sep) ? *boot + path : *boot + sep + path;
    if (!sep.empty() && !endsWith(path, sep)) path += sep;

    std::vector<std::string> pieces;
    // Searching for an empty separator would match at the same place forever, so the whole path is
    // then taken as one piece.
    if (sep.empty()) {
        if (!path.empty()) pieces.push_back(path);
    } else {
        size_t start = 0;
        for (size_t at = path.find(sep); at != std::string::npos; at = path.find(sep, start)) {
            // Empty pieces are dropped: "a::b" gives "a" and "b", with no storage for the gap.
            if (at > start) pieces.push_back(path.substr(start, at - start));
            start = at + sep.size();
        }
        if (start < path.size()) pieces.push_back(path.substr(start));
    }
    std::vector<Storage*> result;
    result.reserve(pieces.size());
    // Opening an archive reads its whole directory; one named again (the boot
    // path in front of both the class and the source path) is shared.
    auto archiveIn = [](const std::vector<Storage*>& list, const std::string& piece) -> Storage* {
        // Archives are matched by the exact text of the path, so "a.jar" and "./a.jar" are opened
        // separately.
        for (Storage* s : list)
            if (auto* z = dynamic_cast<ZipDir*>(s); z != nullptr && z->f == piece) return z;
        return nullptr;
    };
    for (const std::string& piece : pieces) {
        if (endsWith(piece, ".zip") || endsWith(piece, ".jar")) {
            Storage* z = archiveIn(opened, piece);
            // Looking in the result as well lets an archive named twice in one path share its
            // storage. It still takes both positions in the list.
            if (z == nullptr) z = archiveIn(result, piece);
            result.push_back(z != nullptr ? z : make<ZipDir>(piece));
        } else {
            result.push_back(make<PlainFile>(piece));
        }
    }
    return result;
}

// Does not return, which is why callers such as readFile go on behind it as if the tested
// condition were ruled out.
void ClassFile::loadError(const std::string& text) { throw LoadError(text); }

void ClassFile::exceeded(const std::string& text) { loadError(text + " exceeded"); }

// Asks the storages in path order and stops at the first that has the file. Null elements are
// skipped, and null comes back when no storage has it.
Storage* ClassFile::find(const std::vector<Storage*>& paths, const std::string& name) {
    bool trace = Proj::cur != nullptr && Proj::cur->switches->printSearch;
    if (trace) std::cout << "looking for " << name << std::endl;
    Storage* found = nullptr;
    for (size_t i = 0; i < paths.size() && found == nullptr; i++) {
        if (paths[i] == nullptr) continue;
        if (trace) std::cout << " in " << paths[i]->toString() << std::endl;
        found = paths[i]->open(name);
    }
    return found;
}

// Only looks the name up and creates nothing; null means it has not been entered. The cast is
// unchecked, so the table must hold nothing but ClassObj values.
ClassObj* ClassFile::refClass(Name* flatname) {
    return static_cast<ClassObj*>(Proj::cur->classes->get(flatname));
}

// Returns the registered symbol if there is one, so classes can be compared by pointer, as
// checkSupertypes does. A new symbol starts out owned by its package, even for a member class;
// readInnerClasses moves it to its outer class later. Only a null name gives null.
ClassObj* ClassFile::enterClass(Name* flatname) {
    if (flatname == nullptr) return nullptr;
    if (ClassObj* c = refClass(flatname)) return c;
    ClassObj* owner = loadPackage(Basic::packagePart(flatname));
    ClassObj* c = ClassObj::newClass(INCOMPLETE, Basic::shortName(flatname), owner);
    // The symbol keeps the very Name it is registered under, since readClass compares names by
    // pointer and the failure paths remove the entry by this key.
    c->flatname = flatname;
    Proj::cur->classes->put(flatname, c);
    return c;
}

// Creates missing packages from the outside in: "a.b.c" first makes sure of "a", then "a.b".
// Members are not listed here; loadDirectory does that.
ClassObj* ClassFile::loadPackage(Name* fullname) {
    Proj* p = Proj::cur;
    if (fullname == nullptr) return p->rootPackage;
    if (auto* pk = static_cast<ClassObj*>(p->packages->get(fullname))) return pk;
    Name* outer = Basic::packagePart(fullname);
    // A name without a package part belongs to the root package.
    ClassObj* owner = (outer == nullptr || outer->len == 0) ? p->rootPackage : loadPackage(outer);
    ClassObj* pk = ClassObj::newPackage(Basic::shortName(fullname), owner);
    p->packages->put(fullname, pk);
    return pk;
}

// Opens the enclosing class before a member class, because the outer file's InnerClasses entries
// also set the member's modifiers. The test against c itself stops the recursion when enclClass
// answers with the same class.
void ClassFile::openClass(ClassObj* c) {
    if (c->owner != nullptr && c->owner->kind != PCK) {
        if (auto* outer = dynamic_cast<ClassObj*>(c->owner->enclClass())) {
            if (outer != c) openClass(outer);
        }
    }
    if ((c->modifiers & INCOMPLETE) == 0) return;
    // Cleared before reading, so a request for the same class that arrives while its supertypes
    // are being completed returns at once instead of recursing.
    c->modifiers &= ~INCOMPLETE;
    c->unreadable = false;
    c->locals = make<Scope>(nullptr, c);
    try {
        readFile(c);
    } catch (const IOError&) {
        // The flag is already clear at this point, so a later openClass on this symbol returns
        // quietly and the failure is thrown only once for it.
        makeUnknown(c);
        throw;
    }
    // Runs outside the try block: a class in a cycle loses the offending links but keeps the
    // members that were read.
    checkSupertypes(c);
}

// Replaces whatever a failed read left behind with an empty scope, no interfaces and the error
// class as superclass, or no superclass while Predef::errTyp is not set.
void ClassFile::makeUnknown(ClassObj* c) {
    // The root class has no superclass in any case; below the error class
    // it would make every class a subclass of every other.
    if (c->isRoot()) return;
    c->unreadable = true;
    c->superclass = Predef::errTyp != nullptr ? Predef::errTyp->obj : nullptr;
    c->interfaces.clear();
    c->locals = make<Scope>(nullptr, c);
    // A plain assignment drops flags taken from a partly read file. THIS0FIRST is kept because an
    // InnerClasses entry in another class's file may have set it.
    c->modifiers = PUBLIC | (c->modifiers & THIS0FIRST);
}

// Tries the project directory for names without a dot, then the class path. The bytes go into the
// shared buf, and the supertypes are completed only after the parse.
void ClassFile::readFile(ClassObj* c) {
    auto started = std::chrono::steady_clock::now();
    Proj* p = Proj::cur;
    Storage* s = nullptr;
    std::string fileName = externalizeFileName(c->flatname);
    std::string classFile = fileName + ".class";
    static const std::vector<Storage*> noPath;
    const std::vector<Storage*>& classPath = p->classPath ? *p->classPath : noPath;
    try {
        if (c->flatname->lastPos('.') < 0 && p->dir != nullptr) s = p->dir->open(classFile);
        if (s == nullptr) s = find(classPath, classFile);
        if (s == nullptr) {
            // The source search serves one case: a NullStore hit for a class in the compiled table
            // ends quietly without parsing. A real source file still leads to the error below.
            s = find(classPath, fileName + ".java");
            if (s != nullptr && dynamic_cast<NullStore*>(s) != nullptr && p->compiled->containsKey(c->flatname)) return;
            // Forgetting the name lets a later mention enter a fresh symbol and search again.
            // Holders of the old symbol keep it.
            p->classes->remove(c->flatname);
            loadError("file " + classFile + " not found");
        }
        int32_t n = s->read(buf);
        if (n < 0) loadError("bad class file");
        // A count above the buffer size means the file did not fit, so it is read again whole, and
        // the larger buffer stays for later files. Negative counts must be gone by now, since the
        // cast would turn them into huge ones.
        if (static_cast<size_t>(n) > buf.size()) {
            buf = s->read();
            n = static_cast<int32_t>(buf.size());
        }
        // Parsing is bounded by bufLen and not by buf.size(), because the buffer can still hold
        // the tail of a longer file read earlier.
        bufLen = n;
    } catch (const IOError& e) {
        throw LoadError(e.what());
    }
    bp = 0;
    readClass(c);
    if (p->switches->verbose) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        Report::println(CompilerErrors::substitute(CompilerErrors::msgLoading, s->getPath(),
                                                   static_cast<int64_t>(ms.count())));
    }
    int32_t at = posOfUse(0);
    // Supertypes wait until here because loading one through this same object overwrites buf, bp
    // and the pool tables.
    if (c->superclass != nullptr) c->superclass->complete(at);
    for (ClassObj* i : c->interfaces) if (i != nullptr) i->complete(at);
}

// A nonzero position wins. Otherwise the recorded one counts only while Report::source is still
// the source it was recorded for: 120 noted in one source gives 0 once another is current.
int32_t ClassFile::posOfUse(int32_t pos) const {
    if (pos != 0) return pos;
    return Report::source == useSource ? usePos : 0;
}

// Saves the previous pair so that nested uses unwind in order; the destructor restores it when an
// exception leaves the scope, too.
ClassFile::UsePos::UsePos(ClassFile* cf, int32_t pos) : cf(cf), savedPos(cf->usePos), savedSource(cf->useSource) {
    cf->usePos = pos;
    cf->useSource = Report::source;
}

ClassFile::UsePos::~UsePos() {
    cf->usePos = savedPos;
    cf->useSource = savedSource;
}

// A class file may name a supertype chain that leads back to the class
// itself; such a chain would make every subclass walk run forever, so the
// links back to the class are cut and the load fails.
void ClassFile::checkSupertypes(ClassObj* c) {
    // The start counts as well, so a class that names itself as its superclass is caught.
    auto reaches = [c](ClassObj* start) { return start->anySupertypeOrSelf([c](ClassObj* k) { return k == c; }); };
    bool cyclic = false;
    if (c->superclass != nullptr && reaches(c->superclass)) {
        c->superclass = nullptr;
        cyclic = true;
    }
    auto& is = c->interfaces;
    size_t before = is.size();
    // Null entries are kept, and the remaining interfaces stay in their order.
    is.erase(std::remove_if(is.begin(), is.end(), [&](ClassObj* i) { return i != nullptr && reaches(i); }), is.end());
    if (is.size() != before) cyclic = true;
    // Thrown only after all links are cut, so the symbol left in the table no longer leads back to
    // itself.
    if (cyclic) loadError(CompilerErrors::substitute(CompilerErrors::cyclicInheritance, c->flatname->toString()));
}

// The flag is ignored. A class already loaded comes from the table without a second read, and an
// IOError reaches the caller as a LoadError.
ClassObj* ClassFile::load(Name* flatname, bool) {
    try {
        ClassObj* c = enterClass(flatname);
        openClass(c);
        return c;
    } catch (const IOError& e) {
        throw LoadError(e.what());
    }
}

// Fills the package scope with import symbols by file name, without reading any class file. A
// scope that is already set ends the call at once, so the directories are listed once per package.
bool ClassFile::loadDirectory(ClassObj* p) {
    if (p->locals != nullptr) return true;
    p->locals = make<Scope>(nullptr, p);
    std::string dirName = externalizeFileName(p->fullname);
    bool found = false;
    auto hasEntry = [p](Name* n) {
        ScopeEntry* e = p->locals->lookup(n);
        // A lookup may answer with an entry of some other scope, hence the comparison of scopes
        // rather than a test for null.
        return e->scope == p->locals;
    };
    Proj* cur = Proj::cur;
    if (cur->classPath) {
        for (Storage* element : *cur->classPath) {
            if (element == nullptr) continue;
            Storage* d = element->openDir(dirName);
            if (d == nullptr) continue;
            auto names = d->list();
            if (!names) continue;
            found = true;
            for (const std::string& file : *names) {
                if (!endsWith(file, ".class")) continue;
                // Cuts the six characters of ".class": "Foo.class" has nine, which leaves "Foo".
                Name* n = Name::fromString(std::string_view(file).substr(0, file.size() - 6));
                // The same name in a later class path element is skipped, so each class gets one
                // import.
                if (!hasEntry(n)) p->locals->enter(ClassObj::newImport(n, p));
            }
        }
    }
    // Adds classes the table knows but no directory listed. A member class already moved to its
    // outer class fails the owner test and stays out.
    auto takeIn = [&](ClassObj* c) {
        if (c != nullptr && c->kind == TYP && c->owner == p && c->name != nullptr && !hasEntry(c->name))
            p->locals->enter(ClassObj::newImport(c->name, p));
    };
    for (ClassObj* c : cur->classes->ownedBy(p)) takeIn(c);
    return found;
}

// With '/' as separator "a.b.C" becomes "a/b/C". The nameless root package maps to ".", so listing
// it lists the top of each path element.
std::string ClassFile::externalizeFileName(Name* n) {
    if (n == nullptr || n->len == 0) return ".";
    std::string text = n->toString();
    std::replace(text.begin(), text.end(), '.', fileSeparator);
    return text;
}

// Dots already in the text stay, so "a/b.class" becomes "a.b.class"; an extension has to be cut
// off separately.
Name* ClassFile::internalizeFileName(const std::string& text) {
    std::string s = text;
    std::replace(s.begin(), s.end(), fileSeparator, '.');
    return Name::fromString(std::string_view(s));
}

// Replacing single bytes works on UTF-8 because the bytes of a multibyte character all have the
// high bit set and cannot equal '/' or '.'.
ByteArray ClassFile::internalize(const int8_t* bytes, int32_t offset, int32_t length) {
    ByteArray r(bytes + offset, bytes + offset + length);
    for (auto& b : r) if (b == '/') b = '.';
    return r;
}

ByteArray ClassFile::externalize(const int8_t* bytes, int32_t offset, int32_t length) {
    ByteArray r(bytes + offset, bytes + offset + length);
    for (auto& b : r) if (b == '.') b = '/';
    return r;
}

// Grows the target when needed but never shrinks it: writing 4 bytes at 3 ensures a size of 7.
// Bytes outside the written range are left alone.
void ClassFile::externalize(const int8_t* bytes, int32_t offset, int32_t length, ByteArray& target, int32_t toffset) {
    if (target.size() < static_cast<size_t>(toffset + length)) target.resize(toffset + length);
    for (int32_t i = 0; i < length; i++) {
        int8_t b = bytes[offset + i];
        target[toffset + i] = b == '.' ? '/' : b;
    }
}

}  // namespace compiler
