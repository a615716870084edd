// Compile batches, the callbacks of the class-file reader, the updates of the
// graph after a compile, the lazily loaded records and the end of a make.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <functional>
#include <unordered_set>
#include <vector>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/make/ClassFileHeader.h"
#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/frontend/make/MakerClassFile.h"
#include "compiler/interfaces/Log.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/ObjRef.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Enumeration.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/Report.h"

namespace compiler {

Storage* JavaMaker::compileClass(ClassNode* cn, Imp* imp, Sym* sym) {
    Basic::assertTrue(!sw()->loadXref && sw()->genXref, "jmk1602");
    SourceNode* sn = cn->source;
    std::string reason = recompileReason(cn, imp, sym);
    Basic::assertTrue(sn == nullptr || sn->store != nullptr, "jmk1605");
    if (sn == nullptr || !ide->authorizeCompile(this, sn->store, reason)) {
        if (sn == nullptr) {
            if (!compiling) Report::useSource(nullptr);
            Report::error(0, CompilerErrors::cannotAccessClass, CompilerErrors::classString.getMessage(), cn,
                          CompilerErrors::substitute(CompilerErrors::noSourceFound, reason));
        }
        throw DeepMakeError();
    }
    markBeingMade(sn, cn->recompileReason, imp, sym);
    if (compiling) {
        compileCount += 1;
        maxCompileCount = std::max(maxCompileCount, compileCount);
        jc->compileAlso(sn->store);
        return nullStore();
    }
    forgetSubclasses(sn->classDefs);
    compileClasses(std::vector<Storage*>{sn->store});
    if (cn->store == nullStore() || cn->store == nullptr) {
        Report::useSource(sn->store);
        Report::error(0, CompilerErrors::cannotAccessClass, CompilerErrors::classString.getMessage(), cn,
                      CompilerErrors::noExpectedClass.getMessage());
        throw DeepMakeError();
    }
    return cn->store;
}

void JavaMaker::markBeingMade(SourceNode* sn, int32_t why, Imp* imp, Sym* sym) {
    for (size_t i = sn->classDefs.size(); i-- > 0;) {
        ClassNode* c = classNode(sn->classDefs[i]);
        Basic::assertTrue(c->store != nullStore(), "jmk1619");
        c->recompileReason = why;
        flushClass(c, imp, sym);
        c->store = nullStore();
        c->state = session + beingMade;
        Basic::assertTrue(c->source == sn, "jmk1624");
    }
}

void JavaMaker::forgetSubclasses(const std::vector<Name*>& recompiled) {
    // A class read earlier in this make inherits the members of its
    // superclasses through their scopes as they were then; a superclass
    // compiled again from its source gets a scope of its own, which a class
    // read before would never see (it would name inherited fields through
    // the class declaring the old ones). Such classes are read again.
    if (recompiled.empty() || Proj::cur == nullptr || Proj::cur->classes == nullptr) return;
    std::vector<Name*> stale;
    Proj::cur->classes->forEachValue([&](Object* value) {
        auto* c = dynamic_cast<ClassObj*>(value);
        if (c == nullptr || c->kind != Obj::TYP || (c->modifiers & Obj::INCOMPLETE) != 0 || c->flatname == nullptr) return;
        if (std::find(recompiled.begin(), recompiled.end(), c->flatname) != recompiled.end()) return;
        int32_t steps = 0;
        for (ClassObj* k = c->superclass; k != nullptr && steps < ClassObj::kMaxHierarchyDepth; k = k->superclass, steps++) {
            if (std::find(recompiled.begin(), recompiled.end(), k->flatname) != recompiled.end()) {
                stale.push_back(c->flatname);
                return;
            }
        }
    });
    for (Name* n : stale) makerClassFile->redoClass(n);
}

void JavaMaker::rereadUnreadableClasses() {
    // A class file that could not be read while the make checked its
    // packages (or a supertype of one that could, missing or unreadable) was
    // only warned about; the compile reads such classes again, so that it
    // reports the failure instead of finding an empty class silently.
    if (Proj::cur == nullptr || Proj::cur->classes == nullptr) return;
    auto onUnreadable = [](ClassObj* c) { return c->anySupertypeOrSelf([](ClassObj* k) { return k->unreadable; }); };
    std::vector<Name*> stale;
    Proj::cur->classes->forEachValue([&](Object* value) {
        auto* c = dynamic_cast<ClassObj*>(value);
        if (c == nullptr || c->kind != Obj::TYP || (c->modifiers & Obj::INCOMPLETE) != 0 || c->flatname == nullptr)
            return;
        if (onUnreadable(c)) stale.push_back(c->flatname);
    });
    for (Name* n : stale) makerClassFile->redoClass(n);
}

void JavaMaker::compileClasses(const std::vector<Storage*>& batch) {
    Basic::assertTrue(!compiling, "jmk1647");
    Basic::assertTrue(toBeUpdated == nullptr, "jmk1648");
    toBeUpdated = new std::vector<ClassNode*>();
    compiling = true;
    int32_t savedCount = compileCount;
    compileCount += static_cast<int32_t>(batch.size());
    maxCompileCount = std::max(maxCompileCount, compileCount);
    compileOccured = true;
    // The sources this batch writes follow those of a batch whose update
    // step (reading the classes it uses) runs this one: each batch checks
    // its own and leaves the others' to it.
    const size_t ownSources = writtenSources_.size();
    rereadUnreadableClasses();
    try {
        jc->compile(batch, outdir, log);
    } catch (...) {
        compileCount = savedCount;
        writtenSources_.resize(ownSources);
        throw;
    }
    compileCount = savedCount;
    compiling = false;
    std::vector<ClassNode*>* written = toBeUpdated;
    toBeUpdated = nullptr;
    while (!written->empty()) {
        ClassNode* c = written->back();
        written->pop_back();
        try {
            updateClass(c);
        } catch (...) {
            delete written;
            writtenSources_.resize(ownSources);
            throw;
        }
    }
    delete written;
    if (log->nerrors() > 0) {
        writtenSources_.resize(ownSources);
        throw DeepMakeError();
    }
    dropUngivenClasses(ownSources);
    dropVanishedClasses(ownSources);
}

void JavaMaker::dropUngivenClasses(size_t from) {
    // A source takes the classes it declares from its record when the stamps
    // are equal, without being parsed; a file of the same name and stamp
    // that declares fewer classes (another source tree) leaves the others
    // being made after its compile. They are no classes of the source: they
    // leave it and its package, and their users are compiled.
    for (size_t i = from; i < writtenSources_.size(); i++) {
        SourceNode* sn = writtenSources_[i];
        PackageNode* pn = packages.get(sn->packageName);
        std::vector<Name*> given;
        given.reserve(sn->classDefs.size());
        for (Name* n : sn->classDefs) {
            ClassNode* cn = classNode(n);
            if (cn->store != nullStore() || cn->source != sn) {
                given.push_back(n);
                continue;
            }
            if (pn != nullptr) pn->classes.remove(cn->name);
            flushClass(cn);
            cn->store = nullptr;
            cn->source = nullptr;
            cn->sourceName = nullptr;
            cn->state = session + upToDate;
        }
        sn->classDefs = std::move(given);
    }
}

void JavaMaker::dropVanishedClasses(size_t from) {
    // A class that a source gave before (a nested, local or anonymous class,
    // the parameter class of an access constructor) and that its compile did
    // not write again is gone: its old class file describes nothing, users
    // must not be checked against it, and -sync removes it.
    for (size_t i = from; i < writtenSources_.size(); i++) {
        SourceNode* sn = writtenSources_[i];
        PackageNode* pn = packages.get(sn->packageName);
        if (pn == nullptr) continue;
        for (ClassNode* cn : pn->classes.values()) {
            // A class that a source of this make declares (one moved to
            // another file) is that source's.
            if (cn->sourceName != sn->name || cn->source != nullptr || cn->writtenSession == startSession ||
                cn->store == nullStore())
                continue;
            if (sw()->syncOutdir && cn->inOutDir) deleteOrphan(cn);
            pn->classes.remove(cn->name);
            flushClass(cn);
            cn->store = nullptr;
            cn->source = nullptr;
            cn->sourceName = nullptr;
            cn->state = session + upToDate;
        }
    }
    writtenSources_.resize(from);
}

void JavaMaker::outClassNotify(Storage* out, ClassObj* cls, Storage* source) {
    ClassNode* cn = classNode(cls->flatname);
    cn->state = session + compiled;
    Basic::assertTrue(cls->pool != nullptr, "jmk2271");
    // What was known of the old class file does not describe the new one
    // (a class of an input source is not flushed before its compile).
    // Users may rely on the supertypes (a widening conversion, a catch, a
    // cast) without using a member: when they changed, users are compiled.
    std::vector<Name*> supers;
    if (cls->superclass != nullptr && cls->superclass->flatname != nullptr) supers.push_back(cls->superclass->flatname);
    for (ClassObj* i : cls->interfaces) {
        if (i != nullptr && i->flatname != nullptr) supers.push_back(i->flatname);
    }
    if (cn->supersSession == startSession && cn->oldSupers != supers) cn->hierarchyChanged = startSession;
    for (Name* s : supers) {
        if (classNode(s)->hierarchyChanged == startSession) cn->hierarchyChanged = startSession;
    }
    cn->defsCached = false;
    cn->vardefs.reset();
    cn->fundefs.reset();
    memberViews_.clear();
    cn->impsCached = false;
    cn->refsCached = false;
    cn->imps.reset();
    cn->superclass = nullptr;
    cn->interfaces.reset();
    // The copy of a top-level class that the compiler hands over after
    // attributing it (cloneClassNotify) took the constants its code uses
    // (they are inlined, so its class file does not name them); when the
    // class file is written after that copy, the class takes them back so
    // that its references name them.
    if (ClassObj* copy = cn->classObj; copy != nullptr && copy != cls && copy->usedFinals != nullptr) {
        for (ScopeEntry* e = copy->usedFinals->elems; e != nullptr; e = e->sibling) cls->refFinal(e->obj);
    }
    cn->classObj = cls;
    cn->store = out;
    cn->datedStore = nullptr;
    if (cn->date == 0 && cn->writtenSession == 0) noteNewClass(cn);
    if (cn->writtenSession != startSession) cn->dateBefore = cn->date;
    cn->date = out->modDate();
    cn->writtenSession = startSession;
    SourceNode* sn = nullptr;
    if (source != nullptr) {
        std::string path = toLowerDrive(canonicalPath(source));
        sn = sources.get(Name::fromString(std::string_view(path)));
    }
    Basic::assertTrue(sn != nullptr && sn->store == source, "jmk2278");
    cn->sourceName = sn->name;
    cn->sourceDate = sn->date;
    if (std::find(writtenSources_.begin(), writtenSources_.end(), sn) == writtenSources_.end())
        writtenSources_.push_back(sn);
    // A class the compiler adds to those the source declares (the parameter
    // class of an access constructor) belongs to the package all the same,
    // so that its dependency file names it with its source.
    cn->valid = std::max(cn->valid, startSession);
    if (PackageNode* pn = packages.get(cn->packageName)) {
        pn->classes.put(cn->name, cn);
        newestClass_.erase(pn);
        memberClasses_.erase(pn);
        memberClassesEpoch_++;
    }
    if (toBeUpdated != nullptr) toBeUpdated->push_back(cn);
}

void JavaMaker::cloneClassNotify(ClassObj* from, ClassObj* clone) {
    (void)from;
    if (clone == nullptr || clone->flatname == nullptr) return;
    classNode(clone->flatname)->classObj = clone;
}

void JavaMaker::classLoadedNotify(ClassObj* cls, bool keepPool) {
    Basic::assertTrue((cls->modifiers & Obj::INCOMPLETE) == 0, "jmk2304");
    Pool* pool = cls->pool;
    ClassObj* copy = cls->cloneClass();
    copy->pool = keepPool ? pool : nullptr;
    classNode(cls->flatname)->classObj = copy;
}

void JavaMaker::updateClass(ClassNode* cn) {
    if (cn->state == session + compiled) {
        if (!cn->impsCached) cacheImps(cn);
        bool aborted = false;
        for (Imp* imp : cn->imps->values()) {
            ClassNode* ic = importNode(imp);
            if (ic->store == nullStore()) {
                Basic::assertTrue(log->nerrors() > 0, "jmk1693");
                aborted = true;
                continue;
            }
            if (!ic->defsCached) {
                bool restart = remake;
                try {
                    lastLoadGone_ = false;
                    cacheDefs(ic);
                } catch (const DeepMakeLoadError&) {
                    // The used class's class file names a class that is gone:
                    // it is compiled when checked, and this record takes no
                    // print of it.
                    if (!lastLoadGone_) throw;
                    remake = restart;
                    imp->date = 0;
                    continue;
                }
            }
            imp->fprint = ic->fprint;
            imp->date = ic->date;
        }
        if (aborted) return;
        if (!cn->refsCached) cacheRefs(cn);
        // The record takes the new print: a later make that finds the class
        // file's stamp unchanged (written again within it) compares users
        // against it.
        if (!cn->defsCached) cacheDefs(cn);
    }
    cn->state = session + upToDate;
}

ClassObj* JavaMaker::loadClass(ClassNode* cn, bool withPool) {
    if (cn->classObj != nullptr && !(withPool && cn->classObj->pool == nullptr)) {
        makerClassFile->completeClass(cn->classObj);
        return cn->classObj;
    }
    Basic::assertTrue(!compiling, "jmk1534");
    // Reading the class again for the engine gives it new members. Classes
    // the compiles of this make read before inherit the old ones through
    // their scopes, and a later compile would name one member through two
    // objects (a second pool entry that a build into a fresh directory, or
    // one that never read the class again, does not write): they are read
    // again too, as after a compile of a superclass.
    bool read = false;
    if (Proj::cur != nullptr && Proj::cur->classes != nullptr) {
        auto* c = dynamic_cast<ClassObj*>(Proj::cur->classes->get(cn->name));
        read = c != nullptr && c->kind == Obj::TYP && (c->modifiers & Obj::INCOMPLETE) == 0;
    }
    bool saved = loading;
    loading = true;
    try {
        makerClassFile->forceLoad(cn->name, withPool);
        if (read) forgetSubclasses({cn->name});
    } catch (const DeepMakeLoadError&) {
        loading = saved;
        throw;
    } catch (const IOError& e) {
        loading = saved;
        incompleteClass(cn->name, *e.what() != '\0' ? std::string(e.what()) : std::string("IOException"));
    } catch (...) {
        loading = saved;
        throw;
    }
    loading = saved;
    Basic::assertTrue(cn->classObj != nullptr && (!withPool || cn->classObj->pool != nullptr), "jmk1547");
    return cn->classObj;
}

void JavaMaker::dropClassObjIfDone(ClassNode* cn) {
    if (cn->defsCached && cn->impsCached && cn->refsCached) cn->classObj = nullptr;
}

void JavaMaker::cacheImps(ClassNode* cn) {
    Basic::assertTrue(packageNode(cn->packageName)->impsCached, "jmk1723");
    ClassObj* c = loadClass(cn, true);
    auto imps = std::make_unique<ImpTable>(31);
    for (Enumeration* e = makerClassFile->references(c); e->hasMoreElements();) {
        auto* ref = dynamic_cast<ObjRef*>(e->nextElement());
        if (ref == nullptr || ref->obj == nullptr || ref->obj->kind != Obj::TYP) continue;
        auto* k = dynamic_cast<ClassObj*>(ref->obj);
        if (k == nullptr || k->flatname == nullptr || imps->containsKey(k->flatname)) continue;
        Imp* i = make<Imp>();
        i->name = k->flatname;
        imps->put(i->name, i);
    }
    // Loading the class compiled its source (its class file or a member
    // class's file was out of date): that compile recorded the new class
    // file's imports with their prints, which the list made here without
    // prints must not replace. The class the load left behind is dropped, so
    // that a caller reading its members reads the new class file.
    if (cn->impsCached) {
        cn->classObj = nullptr;
        return;
    }
    imps->remove(cn->name);
    cn->superclass = c->superclass != nullptr ? imps->get(c->superclass->flatname) : nullptr;
    cn->interfaces = std::make_unique<std::vector<Imp*>>();
    cn->interfaces->reserve(3);
    for (ClassObj* i : c->interfaces) {
        if (i == nullptr) continue;
        if (Imp* imp = imps->get(i->flatname)) cn->interfaces->push_back(imp);
    }
    cn->imps = std::move(imps);
    cn->impsCached = true;
    memberViews_.clear();
    dropClassObjIfDone(cn);
}

std::unique_ptr<SymTable> JavaMaker::refTable(const SymTable* defs) {
    size_t n = defs != nullptr ? defs->size() : 0;
    if (n == 0) return nullptr;
    return std::make_unique<SymTable>(static_cast<size_t>(static_cast<double>(n) / 0.75 + 2));
}

void JavaMaker::forEachMemberRef(ClassNode* cn, const char* check, const std::function<void(Obj*, Imp*)>& visit) {
    ClassObj* c = loadClass(cn, true);
    for (Enumeration* e = makerClassFile->references(c); e->hasMoreElements();) {
        auto* ref = dynamic_cast<ObjRef*>(e->nextElement());
        if (ref == nullptr || ref->obj == nullptr) continue;
        Obj* m = ref->obj;
        if (m->kind != Obj::VAR && m->kind != Obj::FUN) continue;
        auto* owner = dynamic_cast<ClassObj*>(m->owner);
        // Members of array classes (clone, length) belong to no class of the
        // graph; another compiler's class file may name the array class as
        // the owner of clone ("[I".clone).
        if (owner == nullptr || owner->flatname == nullptr) continue;
        if (owner->typ != nullptr && owner->typ->tag == Obj::ARRAY) continue;
        Imp* imp = cn->imps->get(owner->flatname);
        if (imp == nullptr) {
            Basic::assertTrue(owner->flatname == cn->name, check);
            continue;
        }
        visit(m, imp);
    }
}

void JavaMaker::cacheRefs(ClassNode* cn) {
    Basic::assertTrue(cn->impsCached, "jmk1760");
    Basic::assertTrue(packageNode(cn->packageName)->refsCached, "jmk1761");
    for (Imp* imp : cn->imps->values()) {
        ClassNode* ic = importNode(imp);
        if (!ic->defsCached) cacheDefs(ic);
        imp->varrefs = refTable(ic->vardefs.get());
        imp->funrefs = refTable(ic->fundefs.get());
    }
    forEachMemberRef(cn, "jmk1802", [&](Obj* m, Imp* imp) {
        ClassNode* ic = importNode(imp);
        bool field = m->kind == Obj::VAR;
        RefTable& refs = field ? imp->varrefs : imp->funrefs;
        if (!refs) refs = std::make_unique<SymTable>();
        if (refs->containsKey(m->name)) return;
        Sym* y = make<Sym>();
        y->name = m->name;
        // The member as the user saw it through the class: its definitions
        // there and above (one the class inherits among them), so that a
        // later check finds any that could bind the user elsewhere.
        y->fprint = memberView(ic, field, m->name);
        refs->put(m->name, y);
    });
    cn->refsCached = true;
    dropClassObjIfDone(cn);
}

void JavaMaker::cacheLooseRefs(ClassNode* cn) {
    Basic::assertTrue(cn->impsCached, "jmk1817");
    for (Imp* imp : cn->imps->values()) {
        ClassNode* ic = importNode(imp);
        if (!ic->defsCached) cacheDefs(ic);
        imp->varrefs = std::make_unique<SymTable>(
            static_cast<size_t>(static_cast<double>(ic->vardefs ? ic->vardefs->size() : 0) / 0.75 + 2));
        imp->funrefs = std::make_unique<SymTable>(
            static_cast<size_t>(static_cast<double>(ic->fundefs ? ic->fundefs->size() : 0) / 0.75 + 2));
    }
    forEachMemberRef(cn, "jmk1852", [&](Obj* m, Imp* imp) {
        SymTable& refs = m->kind == Obj::VAR ? *imp->varrefs : *imp->funrefs;
        if (refs.containsKey(m->name)) return;
        Sym* y = make<Sym>();
        y->name = m->name;
        refs.put(m->name, y);
    });
    cn->refsCached = true;
    if (cn->defsCached) cn->classObj = nullptr;
}

namespace {

// The access flags of class `self` (a class file's internal name) in a
// class file: its entry among the member classes the file lists where it
// has one (the header turns private and protected into package and public
// access), else the header's. -1 when the bytes are no class file.
int32_t classAccessFlags(const ByteArray& b, const std::string& self) {
    ClassFileHeader head;
    if (!head.read(b) || head.thisClass >= head.count || head.className(head.thisClass) != self) return -1;
    size_t at = head.fieldsAt;
    bool bad = false;
    auto u1 = [&]() -> uint32_t {
        if (at >= b.size()) {
            bad = true;
            return 0;
        }
        return static_cast<uint8_t>(b[at++]);
    };
    auto u2 = [&]() { return (u1() << 8) | u1(); };
    auto u4 = [&]() { return (u2() << 16) | u2(); };
    auto skip = [&](size_t n) {
        if (b.size() - std::min(at, b.size()) < n) bad = true;
        at += n;
    };
    for (int part = 0; part < 2 && !bad; part++) {
        for (uint32_t n = u2(); n > 0 && !bad; n--) {
            skip(6);
            for (uint32_t a = u2(); a > 0 && !bad; a--) {
                skip(2);
                skip(u4());
            }
        }
    }
    for (uint32_t a = u2(); a > 0 && !bad; a--) {
        uint32_t name = u2();
        uint32_t length = u4();
        if (head.utf8At(name) != "InnerClasses") {
            skip(length);
            continue;
        }
        for (uint32_t n = u2(); n > 0 && !bad; n--) {
            uint32_t inner = u2();
            skip(4);
            uint32_t innerFlags = u2();
            if (!bad && inner == head.thisClass) return static_cast<int32_t>(innerFlags);
        }
        break;
    }
    return bad ? -1 : head.flags;
}

}  // namespace

int32_t JavaMaker::classFileModifiers(ClassNode* cn, Storage* store) {
    if (store == nullptr || store == nullStore()) return -1;
    std::string self = cn->sname;
    std::replace(self.begin(), self.end(), '.', '/');
    int32_t flags;
    try {
        flags = classAccessFlags(store->read(), self);
    } catch (...) {
        return -1;
    }
    if (flags < 0) return -1;
    // Access, static, final, interface, abstract: a field's type, a cast, a
    // class named on the way to a member class rely on these alone.
    return flags & (Obj::PUBLIC | Obj::PRIVATE | Obj::PROTECTED | Obj::STATIC | Obj::FINAL | Obj::INTERFACE |
                    Obj::ABSTRACT);
}

void JavaMaker::noteModifiersBefore(ClassNode* cn) {
    if (cn->modsSession == startSession || rebuilding || cn->date == 0) return;
    cn->modsSession = startSession;
    cn->modsBefore = classFileModifiers(cn, cn->store);
}

bool JavaMaker::modifiersChanged(ClassNode* cn) {
    if (cn->modsSession != startSession || cn->modsBefore < 0 || cn->writtenSession != startSession) return false;
    if (cn->modsStore != cn->store) {
        cn->modsStore = cn->store;
        cn->modsOfStore = classFileModifiers(cn, cn->store);
    }
    return cn->modsOfStore >= 0 && cn->modsOfStore != cn->modsBefore;
}

void JavaMaker::flushClass(ClassNode* cn, Imp* imp, Sym* sym) {
    noteModifiersBefore(cn);
    if (cn->printSession != startSession) {
        cn->printBefore = cn->fprint;
        cn->printSession = startSession;
    }
    if (cn->impsCached && cn->supersSession != startSession) {
        cn->oldSupers.clear();
        if (cn->superclass != nullptr) cn->oldSupers.push_back(cn->superclass->name);
        if (cn->interfaces) {
            for (Imp* i : *cn->interfaces) cn->oldSupers.push_back(i->name);
        }
        cn->supersSession = startSession;
    }
    cn->classObj = nullptr;
    cn->imps.reset();
    cn->superclass = nullptr;
    cn->interfaces.reset();
    cn->vardefs.reset();
    cn->fundefs.reset();
    memberViews_.clear();
    cn->fprint = 0;
    cn->impsCached = false;
    cn->refsCached = false;
    cn->inOutDir = false;
    cn->defsCached = false;
    PackageNode* pn = packages.get(cn->packageName);
    if (pn != nullptr && pn->stable && !pn->unchecked && (cn->store != nullptr || cn->source != nullptr)) {
        packageNode(pn->name, true);
        std::string reason = recompileReason(cn, imp, sym);
        Report::useSource(nullptr);
        Report::warning(0, CompilerErrors::markingUnstableWarning, reason, pn);
        remake = true;
        throw DeepMakeError();
    }
}

void JavaMaker::incompleteClass(Name* className, const std::string& why) {
    ClassNode* cn = classNode(className);
    PackageNode* pn = packages.get(cn->packageName);
    if (pn == nullptr) pn = packageNode(cn->packageName);
    pn->classes.remove(cn->name);
    // A class gone with its source leaves its package; the users found
    // naming it are compiled, once per make, instead of their package being
    // trusted unchecked.
    lastLoadGone_ = cn->store == nullptr && cn->source == nullptr && !pn->unchecked &&
                    goneClasses_.insert(cn->name).second;
    if (lastLoadGone_) {
        lastGoneName_ = cn->name;
        flushClass(cn);
        // Where nothing takes it up, the make starts again.
        remake = true;
        throw DeepMakeLoadError(why);
    }
    pn->unchecked = true;
    flushClass(cn);
    Report::useSource(nullptr);
    Report::warning(0, CompilerErrors::cannotCheckClassWarning, cn, why, pn);
    if (!pn->stable && !pn->classes.empty()) {
        pn->stable = true;
        storePackage(pn);
    }
    remake = true;
    throw DeepMakeLoadError(why);
}

void JavaMaker::uncheckedClass(ClassNode* cn, const std::string& why) {
    PackageNode* pn = packages.get(cn->packageName);
    if (pn == nullptr) pn = packageNode(cn->packageName);
    pn->unchecked = true;
    flushClass(cn);
    Report::useSource(nullptr);
    Report::warning(0, CompilerErrors::cannotCheckClassWarning, cn,
                    CompilerErrors::substitute(CompilerErrors::importProblem, why), pn);
    if (!pn->stable && !pn->classes.empty()) {
        pn->stable = true;
        storePackage(pn);
    }
    remake = true;
    throw DeepMakeError();
}

void JavaMaker::closeNodes(bool restarting) {
    if (restarting) {
        for (ClassNode* cn : classes.values()) {
            if (cn->store == nullStore()) cn->store = nullptr;
        }
        return;
    }
    for (ClassNode* cn : classes.values()) {
        cn->classObj = nullptr;
        cn->store = nullptr;
        cn->source = nullptr;
    }
    for (SourceNode* sn : sources.values()) sn->store = nullptr;
    for (PackageNode* pn : packages.values()) {
        if (pn->stable) continue;
        if (pn->classes.empty()) {
            packages.remove(pn->name);
            packagesEpoch_++;
            memberClassesEpoch_++;
        } else {
            closePackage(pn);
        }
    }
    // The loaded bytes serve the comparisons of this make only.
    for (const auto& [name, pn] : packages.entries()) pn->loadedBytes.reset();
}

void JavaMaker::closePackage(PackageNode* pn) {
    Basic::assertTrue(!pn->stable, "jmk2074");
    if (pn->classes.empty()) return;
    for (ClassNode* cn : pn->classes.values()) {
        if (cn->state < session + upToDate) return;
    }
    pn->stable = true;
    storePackage(pn);
    if (pn->isNew) {
        pn->refsCached = false;
        for (ClassNode* cn : pn->classes.values()) {
            cn->refsCached = false;
            if (cn->imps) {
                for (Imp* imp : cn->imps->values()) {
                    imp->varrefs.reset();
                    imp->funrefs.reset();
                }
            }
            if (sw()->noCheckStable) {
                cn->impsCached = false;
                cn->imps.reset();
                cn->superclass = nullptr;
                cn->interfaces.reset();
            }
        }
        if (sw()->noCheckStable) pn->impsCached = false;
    }
}

void JavaMaker::listUpdatedNodes() {
    for (ClassNode* cn : classes.values()) {
        if (cn->state == session + upToDate) ide->notifyClassUpToDate(this, cn->sname);
    }
}

}  // namespace compiler
