/*
 * Fills class symbols from class files and empties them in place when they must be read again. A
 * reset symbol is marked INCOMPLETE; openClass clears that mark, reads the bytes into the reader's
 * shared buffer, then completes the supertypes. Read failures end in completeClass as a reported
 * error, and tryLoading decides whether the engine is told too. A session stamp on each symbol
 * limits how often the engine is asked about changes.
 */
#include "compiler/frontend/make/MakerClassFile.h"

#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

// Raises a flag for one call and puts the previous value back, also on failure.
class Raise {
public:
    // A nested Raise saves true and puts back true, so the flag stays up until the outer call
    // ends.
    explicit Raise(bool& flag) : flag_(flag), saved_(flag) { flag = true; }
    ~Raise() { flag_ = saved_; }

private:
    bool& flag_;
    bool saved_;
};

}  // namespace

void MakerClassFile::reset(ClassObj* c) {
    // Plain assignment drops all other flags; with INCOMPLETE set, openClass reads the class again
    // instead of returning early.
    c->modifiers = INCOMPLETE;
    c->kind = TYP;
    c->superclass = nullptr;
    c->interfaces.clear();
    ClassObj::supertypesReplaced();
    c->locals = make<Scope>(nullptr, c);
    c->pool = nullptr;
    c->nextanonnum = 1;
    c->nextlocalnum = 1;
}

ClassObj* MakerClassFile::refClass(Name* flatname) {
    ClassObj* c = ClassFile::refClass(flatname);
    if (c != nullptr && c->makerSession < graph->session) {
        // Stamped before the engine is asked: a symbol stamped 3 in session 4 is checked once, and
        // later lookups in session 4 skip the question.
        c->makerSession = graph->session;
        if (graph->classChanged(flatname)) reset(c);
    }
    return c;
}

void MakerClassFile::openClass(ClassObj* c) {
    Basic::assertTrue(c->kind == TYP, "mcf95");
    // Enclosing classes are opened first, outermost first, because their reads use the same buf
    // and bp that this class needs below.
    if (c->owner != nullptr && c->owner->kind != PCK) {
        if (auto* outer = dynamic_cast<ClassObj*>(c->owner->enclClass())) {
            if (outer != c) openClass(outer);
        }
    }
    if ((c->modifiers & INCOMPLETE) == 0) return;
    // Cleared before reading, so a request for this class that comes back while its supertypes
    // load returns at once instead of recursing.
    c->modifiers &= ~INCOMPLETE;
    c->unreadable = false;
    c->locals = make<Scope>(nullptr, c);
    Proj* p = Proj::cur;
    Storage* store = nullptr;
    try {
        try {
            store = graph->classStore(c->flatname);
        } catch (const LoadError&) {
            p->classes->remove(c->flatname);
            throw;
        }
        if (store == JavaMaker::nullStore()) return;
        try {
            int32_t n = store->read(buf);
            if (n < 0) loadError("bad class file");
            // A count above the buffer's size means the file did not fit: with a 100-byte buf and
            // n of 250, it is read again into a new buf, whose size becomes the length.
            if (static_cast<size_t>(n) > buf.size()) {
                buf = store->read();
                n = static_cast<int32_t>(buf.size());
            }
            bufLen = n;
        } catch (const LoadError&) {
            throw;
        } catch (const IOError& e) {
            throw LoadError(e.what());
        }
        bp = 0;
        if (p->switches->verbose) Report::println(CompilerErrors::substitute(CompilerErrors::msgLoading2, store->getPath()));
        bool xref = loadingRefsForName != nullptr && loadingRefsForName == c->flatname;
        if (xref) p->switches->loadXref = true;
        try {
            readClass(c);
        } catch (...) {
            p->switches->loadXref = false;
            throw;
        }
        graph->classLoadedNotify(c, p->switches->loadXref);
        // Cleared only after the engine has received it, and before the supertypes are completed,
        // so their reads do not start with it on.
        p->switches->loadXref = false;
        int32_t at = posOfUse(0);
        if (c->superclass != nullptr) c->superclass->complete(at);
        for (ClassObj* i : c->interfaces) {
            if (i != nullptr) i->complete(at);
        }
    } catch (const DeepMakeError&) {
        // Marks the class INCOMPLETE again, so a later completion can retry; an IOError makes it
        // unknown instead.
        reset(c);
        throw;
    } catch (const IOError&) {
        makeUnknown(c);
        throw;
    }
    // A cycle is cut, which leaves a known hierarchy.
    checkSupertypes(c);
}

ClassObj* MakerClassFile::forceLoad(Name* flatname, bool withRefs) {
    // A load may run a compile (a supertype out of date), whose updates load
    // other classes with their references: the outer name comes back after.
    Name* outerRefs = loadingRefsForName;
    if (withRefs) loadingRefsForName = flatname;
    struct Restore {
        MakerClassFile* self;
        bool withRefs;
        Name* outerRefs;
        bool saved;
        ~Restore() {
            if (withRefs) self->loadingRefsForName = outerRefs;
            self->tryLoading = saved;
        }
    } restore{this, withRefs, outerRefs, tryLoading};
    tryLoading = true;
    // The base lookup avoids asking the engine about a change; the stamp then keeps this class's
    // own refClass from resetting the symbol again in this session.
    if (ClassObj* c = ClassFile::refClass(flatname)) {
        reset(c);
        c->makerSession = graph->session;
    }
    return load(flatname);
}

void MakerClassFile::redoClass(Name* flatname) {
    if (ClassObj* c = ClassFile::refClass(flatname)) reset(c);
}

void MakerClassFile::completeClass(ClassObj* c) {
    Raise raise(tryLoading);
    c->complete();
}

Enumeration* MakerClassFile::references(ClassObj* c) {
    Raise raise(tryLoading);
    return c->references();
}

void MakerClassFile::completeClass(ClassObj* c, int32_t pos) {
    pos = posOfUse(pos);
    UsePos use(this, pos);
    try {
        openClass(c);
    } catch (const IOError& e) {
        std::string msg = *e.what() != '\0' ? std::string(e.what()) : std::string("IOException");
        // The engine is told only during its own loads, but the error is reported in both cases
        // and the IOError goes no further.
        if (tryLoading) graph->incompleteClass(c->flatname, msg);
        Report::error(pos, CompilerErrors::cannotAccessGivenClass, c, msg);
    }
}

bool MakerClassFile::loadDirectory(ClassObj* pkg) {
    Name* name = pkg->flatname;
    if (name == nullptr || name->len == 0) name = JavaMaker::UnnamedPackage();
    // A package without a scope is always listed; an existing scope is kept while the engine sees
    // no change in the list.
    if (pkg->locals != nullptr && !graph->classListChanged(name)) return true;
    bool found = false;
    pkg->locals = make<Scope>(nullptr, pkg);
    auto hasEntry = [pkg](Name* n) { return pkg->locals->lookup(n)->scope == pkg->locals; };
    for (Name* n : graph->listClasses(name, found)) {
        if (!hasEntry(n)) pkg->locals->enter(ClassObj::newImport(n, pkg));
    }
    // Adds registered classes of this package that the listing lacked. They do not affect the
    // result, which still says only whether the listing found the package.
    Proj::cur->classes->forEachValue([&](Object* value) {
        auto* c = dynamic_cast<ClassObj*>(value);
        if (c != nullptr && c->kind == TYP && c->owner == pkg && c->name != nullptr && !hasEntry(c->name))
            pkg->locals->enter(ClassObj::newImport(c->name, pkg));
    });
    return found;
}

void MakerClassFile::outClassNotify(Storage* out, ClassObj* c, Storage* source) { graph->outClassNotify(out, c, source); }

void MakerClassFile::cloneClassNotify(ClassObj* c, ClassObj* copy) { graph->cloneClassNotify(c, copy); }

}  // namespace compiler
