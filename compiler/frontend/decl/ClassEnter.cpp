// Class declarations: entering the class symbol, then its supertypes and
// members, with the checks of inheritance and of inner classes.
#include <algorithm>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/interfaces/Storage.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

bool localClassUnshadowed(int32_t pos, ClassObj* c, Scope* s) {
    if (c->owner == nullptr || c->owner->kind != SymTags::FUN) return true;
    // A local class is in scope in the rest of its block, nested blocks
    // included, as a local variable is: none of them declares another class
    // of its name. The body of a class declared there starts a new scope.
    for (ScopeEntry* e = s->lookup(c->name, pos); e->scope != nullptr; e = e->next(pos)) {
        if (e->scope->owner != nullptr && e->scope->owner->kind == SymTags::TYP) break;
        Obj* o = e->obj;
        if (o != c && o->kind == SymTags::TYP && o->owner != nullptr && o->owner->kind == SymTags::FUN) {
            Report::error(pos, CompilerErrors::duplicateDef, c, c->location());
            return false;
        }
    }
    return true;
}

struct SourceGuard {
    Storage* previous;
    explicit SourceGuard(Storage* s) : previous(Report::useSource(s)) {}
    ~SourceGuard() { Report::useSource(previous); }
};

// Classes whose supertypes were reset after a cycle while their own entering
// was still running further up the chain; kept by the compilation context.
Hashtable* repaired() {
    Proj* proj = Proj::cur;
    if (proj->cyclesRepaired == nullptr) proj->cyclesRepaired = make<Hashtable>();
    return proj->cyclesRepaired;
}

// Classes whose fields are being entered now, each with the abstract
// subclasses that wait for its interface stubs (see makeInterfaceStubs).
// A class declared twice is entered once per declaration, one inside the
// other; its entry goes when the outermost ends, so none outlives a compile.
struct EnteringClass {
    int32_t depth = 0;
    std::vector<ClassDef*> waiting;
};

std::unordered_map<ClassObj*, EnteringClass>& enteringFields() {
    static std::unordered_map<ClassObj*, EnteringClass> classes;
    return classes;
}

// Classes whose member scopes wait for a superclass still being entered (a
// cycle cut at a class further up leaves the classes below it so), in the
// order they met it. Their members are entered once their scopes are based,
// as a class's entering ends; none outlives the outermost entering.
std::vector<ClassDef*>& membersWaiting() {
    static std::vector<ClassDef*> classes;
    return classes;
}

void enterWaitingMembers() {
    std::vector<ClassDef*> waiting = std::move(membersWaiting());
    membersWaiting().clear();
    for (ClassDef* d : waiting) {
        auto* c = static_cast<ClassObj*>(d->obj);
        SourceGuard guard(d->localEnv->toplevel->source);
        if (Attr::fixupScope(d->pos, c)) d->enterMembers();
        else membersWaiting().push_back(d);
    }
}

Name* nameOf(const std::string& s) { return Name::fromString(std::string_view(s)); }

bool isInterface(const Obj* c) { return c != nullptr && (c->modifiers & SymTags::INTERFACE) != 0; }

// Supertypes being entered, innermost last. A class entered as a supertype on
// the way leaves its member classes for later: they may extend the class whose
// supertypes are still being entered, which is no cycle (only extends and
// implements clauses make one).
int32_t headersInProgress = 0;
std::vector<std::pair<AST*, Env*>> laterMembers;
bool enteringLaterMembers = false;

// Enters the member classes left for later once no supertypes are being entered.
struct LaterMembers {
    ~LaterMembers() noexcept(false) {
        if (headersInProgress > 0 || enteringLaterMembers) return;
        if (std::uncaught_exceptions() > 0) {
            laterMembers.clear();
            return;
        }
        struct Draining {
            Draining() { enteringLaterMembers = true; }
            ~Draining() {
                laterMembers.clear();
                enteringLaterMembers = false;
            }
        } draining;
        for (size_t i = 0; i < laterMembers.size(); i++) {
            auto [m, env] = laterMembers[i];
            m->enterFields(env);
        }
    }
};

// The classes named as qualifiers in a supertype name: Q and Q.R in Q.R.I.
void addQualifiers(AST* tree, std::vector<ClassObj*>& out) {
    while (tree != nullptr && tree->tag == ASTTags::SELECT) {
        tree = static_cast<Select*>(tree)->struc;
        auto* ref = dynamic_cast<IdRef*>(tree);
        auto* q = ref != nullptr ? dynamic_cast<ClassObj*>(ref->obj) : nullptr;
        if (q != nullptr && q->kind == SymTags::TYP) out.push_back(q);
    }
}

// Calls f with each method declared by an interface or one above it, each
// interface once, until f answers true: the search for clashing methods of
// two interfaces (Attr::incompatibleInterfaces) takes its methods from the
// same interfaces. Answers whether f did.
// `known` may answer for an interface and all above it that f would answer
// true for one of their methods; `none` that f would answer true for none
// of them, so that the search passes over them.
template <class F, class K, class N>
bool anyInterfaceMethod(ClassObj* c, F f, K known, N none) {
    std::vector<ClassObj*> open{c};
    std::unordered_set<ClassObj*> searched;
    while (!open.empty()) {
        ClassObj* d = open.back();
        open.pop_back();
        if (d == nullptr || (d->modifiers & SymTags::INTERFACE) == 0 || d->locals == nullptr || !searched.insert(d).second)
            continue;
        if (known(d)) return true;
        if (none(d)) continue;
        for (ScopeEntry* e = d->locals->elems; e != nullptr; e = e->sibling)
            if (e->obj->kind == SymTags::FUN && f(e->obj)) return true;
        open.insert(open.end(), d->interfaces.begin(), d->interfaces.end());
    }
    return false;
}

template <class F>
bool anyInterfaceMethod(ClassObj* c, F f) {
    return anyInterfaceMethod(c, f, [](ClassObj*) { return false; }, [](ClassObj*) { return false; });
}

// Whether a class's supertypes are final: a class read from a class file
// once it is completed, a source class once its supertypes are entered.
bool supertypesSettled(ClassObj* k) {
    if ((k->modifiers & SymTags::INCOMPLETE) != 0) return false;
    return enteringFields().count(k) == 0 && ClassDef::todo()->get(k) == nullptr;
}

// Whether a class's members and the scope they are found through are final:
// its supertypes settled, its scope based, its members not waiting.
bool membersSettled(ClassObj* k) {
    if (k == nullptr || k->locals == nullptr || !supertypesSettled(k)) return false;
    Scope* base = k->locals->next;
    if (base == k->locals || (k->superclass != nullptr && base == nullptr)) return false;
    return std::none_of(membersWaiting().begin(), membersWaiting().end(), [k](ClassDef* d) { return d->obj == k; });
}

// Whether an interface or one above it declares a method. An interface
// found to, with it and every interface the search met settled, is kept
// while no supertypes change (methods are never taken from an interface):
// the search from one below ends there, so a long line of interfaces with
// its only methods at the top is searched once, not once per interface.
// An interface found to have none, with it and every interface met settled
// down to their members, is kept too, and a search from below passes over
// it: a long line of interfaces without methods is searched once as well.
bool hasInterfaceMethods(ClassObj* c) {
    static const Proj* proj = nullptr;
    static uint64_t epoch = 0;
    static std::unordered_set<ClassObj*> having;
    static std::unordered_set<ClassObj*> lacking;
    if (proj != Proj::cur || epoch != ClassObj::supertypesEpoch) {
        having.clear();
        lacking.clear();
        proj = Proj::cur;
        epoch = ClassObj::supertypesEpoch;
    }
    if (having.count(c) != 0) return true;
    if (lacking.count(c) != 0) return false;
    bool settled = true;
    bool membersKnown = true;
    bool found = anyInterfaceMethod(
        c, [](Obj*) { return true; },
        [&](ClassObj* d) {
            if (having.count(d) != 0) return true;
            if (settled && !supertypesSettled(d)) settled = false;
            if (membersKnown && !membersSettled(d)) membersKnown = false;
            return false;
        },
        [](ClassObj* d) { return lacking.count(d) != 0; });
    if (found && settled) having.insert(c);
    if (!found && settled && membersKnown) lacking.insert(c);
    return found;
}

// The names a look-up in c's scope may find: of its own entries and of
// those of the scopes its chains lead into.
std::vector<const Name*> namesInScope(ClassObj* c) {
    std::vector<const Name*> out;
    std::unordered_set<const Name*> met;
    for (ScopeEntry* e : c->locals->hashtable->buckets) {
        for (; e != nullptr && e->scope != nullptr; e = e->shadowed) {
            if (e->obj != nullptr && met.insert(e->obj->name).second) out.push_back(e->obj->name);
        }
    }
    return out;
}

// The interfaces named before the one at hand in a class's clause that may
// clash with it (Attr::incompatibleInterfaces): those above which a method
// of a name it declares or inherits is found. An earlier one's names are
// taken when it is named, where it and all above it are settled; one that
// is not is compared with every later one.
class ClashCandidates {
public:
    // Taken in when a later interface is compared: a clause of one
    // interface compares none.
    void add(size_t at, ClassObj* e) { pending_.emplace_back(at, e); }

    // The positions to compare i with, in order; false where it must be
    // compared with all.
    bool of(ClassObj* i, std::vector<size_t>& out) {
        for (auto [at, e] : pending_) takeIn(at, e);
        pending_.clear();
        return candidates(i, out);
    }

private:
    void takeIn(size_t at, ClassObj* e) {
        first_.emplace(e, at);
        std::vector<ClassObj*> above{e};
        std::unordered_set<ClassObj*> inAbove{e};
        for (size_t n = 0; n < above.size(); n++) {
            if (!membersSettled(above[n])) {
                unsettled_.push_back(at);
                return;
            }
            for (ClassObj* i : above[n]->interfaces)
                if (i != nullptr && inAbove.insert(i).second) above.push_back(i);
        }
        for (ClassObj* k : above) {
            auto it = names_.find(k);
            if (it == names_.end()) it = names_.emplace(k, namesInScope(k)).first;
            for (const Name* n : it->second) {
                std::vector<size_t>& positions = byName_[n];
                if (positions.empty() || positions.back() != at) positions.push_back(at);
            }
        }
    }

    bool candidates(ClassObj* i, std::vector<size_t>& out) const {
        if (!membersSettled(i)) return false;
        std::unordered_set<const Name*> names;
        anyInterfaceMethod(i, [&names](Obj* m) {
            names.insert(m->name);
            return false;
        });
        out = unsettled_;
        for (const Name* n : names) {
            auto it = byName_.find(n);
            if (it != byName_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
        }
        auto at = first_.find(i);
        if (at != first_.end()) out.push_back(at->second);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return true;
    }

    std::vector<std::pair<size_t, ClassObj*>> pending_;
    std::unordered_map<const Name*, std::vector<size_t>> byName_;
    std::vector<size_t> unsettled_;
    std::unordered_map<ClassObj*, size_t> first_;
    std::unordered_map<ClassObj*, std::vector<const Name*>> names_;
};

// True when c is reached from the direct dependencies of c: supertypes and
// the qualifiers of supertype names, followed transitively. A class found
// on no cycle earlier, with all above it settled, cannot lead back to c
// (which was not settled then): the walk goes no higher there. When it meets
// only such classes and settled ones, c is marked so in its turn, and a
// chain of classes is walked once, not once per class.
bool dependsOnItself(ClassObj* c) {
    std::unordered_set<ClassObj*> seen;
    std::vector<ClassObj*> stack;
    bool settled = true;
    auto push = [&](ClassObj* k) {
        if (k != nullptr && seen.insert(k).second) stack.push_back(k);
    };
    auto pushDeps = [&](ClassObj* k) {
        push(k->superclass);
        for (ClassObj* i : k->interfaces) push(i);
        for (ClassObj* q : k->supertypeQualifiers) push(q);
    };
    pushDeps(c);
    while (!stack.empty()) {
        ClassObj* k = stack.back();
        stack.pop_back();
        if (k == c) return true;
        if (k->acyclicIn == ClassObj::supertypesEpoch) continue;
        if (settled && !supertypesSettled(k)) settled = false;
        pushDeps(k);
    }
    if (settled) c->acyclicIn = ClassObj::supertypesEpoch;
    return false;
}

}  // namespace

Hashtable* ClassDef::todo() {
    // Kept by the compilation context: keyed by the context's address, a
    // later context made at the same place took an earlier one's freed table.
    Proj* proj = Proj::cur;
    if (proj->classesEntering == nullptr) proj->classesEntering = make<Hashtable>();
    return proj->classesEntering;
}

Name* ClassDef::fullName() { return obj ? obj->fullName() : name; }

void ClassDef::enter(Env* env) {
    MethodScratch::keep();
    if (tag == ASTTags::ERROR) {
        obj = Predef::errObj;
        return;
    }
    Proj* proj = Proj::cur;
    TopLevel* unit = env->toplevel;
    Obj* owner = env->scope == nullptr ? static_cast<Obj*>(unit->packge) : env->scope->owner;
    Name* full = Obj::formFullName(name, owner);
    Name* simple = name;
    if (simple == nullptr && full != nullptr) {
        int32_t dot = full->lastPos('.');
        simple = full->subName(dot + 1, full->len);
    }
    ClassObj* c = ClassObj::newClass(0, simple, owner);
    c->fullname = full;
    c->flatname = flatname ? flatname : full;

    int32_t declared = mods;
    // A member class of a local class is a member all the same: it takes the
    // modifiers of members, only a class declared in a block takes fewer. An
    // interface makes its member classes public and static; an anonymous
    // class in an interface's field is no member and stays as it is.
    bool inBlock = (declared & SymTags::LOCAL_CLASS) != 0 || (owner->kind != SymTags::TYP && c->isLocal());
    if (isInterface(owner) && !inBlock) declared |= SymTags::PUBLIC | SymTags::STATIC;
    int32_t allowed = inBlock ? SymTags::LocalClassMods : owner->kind == SymTags::TYP ? SymTags::InnerClassMods : SymTags::ClassMods;
    int32_t m = Attr::checkMods(pos, declared, allowed, true);
    if (owner->kind == SymTags::TYP) {
        if ((m & SymTags::INTERFACE) != 0) m |= SymTags::STATIC;
        if ((owner->modifiers & SymTags::STRICTFP) != 0) m |= SymTags::STRICTFP;
    } else if (owner->kind != SymTags::PCK) {
        // Code of a class declared in a strictfp method or class is FP-strict
        // as well: its methods carry the strict flag.
        Obj* encl = owner->enclClass();
        if ((owner->modifiers & SymTags::STRICTFP) != 0 || (encl != nullptr && (encl->modifiers & SymTags::STRICTFP) != 0))
            m |= SymTags::STRICTFP;
    }
    // A class declared in the arguments of this(...) or super(...) has no
    // enclosing instance: the object under construction is not ready.
    if (env->isStatic || env->isSelfCall) m |= SymTags::STATIC;
    c->modifiers = m;
    mods = m;

    // A second member class of one name in one class must not take over the
    // first one's symbol, or the duplicate goes unnoticed.
    bool declaredHere = false;
    if (owner->kind != SymTags::PCK && env->scope != nullptr) {
        for (ScopeEntry* e = env->scope->lookup(simple, pos); e->scope != nullptr; e = e->next(pos))
            if (e->scope == env->scope && e->obj->kind == SymTags::TYP) declaredHere = true;
    }
    // A top-level class named like a nested class's binary name (`A$1`,
    // `A$B`) would share its class file: the later one is refused and
    // takes over nothing.
    auto* holder = dynamic_cast<ClassObj*>(proj->sourceClasses->get(c->flatname));
    bool fileClash = holder != nullptr && holder != c && holder->owner != nullptr &&
                     (holder->owner->kind == SymTags::PCK) != (owner->kind == SymTags::PCK);
    if (fileClash) Report::error(pos, CompilerErrors::duplicateClass, c->flatname);
    else proj->sourceClasses->put(c->flatname, c);
    bool reused = false;
    auto* old = fileClash ? nullptr : dynamic_cast<ClassObj*>(proj->classes->get(c->flatname));
    // A class that encloses this one (a local class whose anonymous class has
    // a member of the same name) is no earlier version of it: taking it over
    // would make the class its own owner.
    for (Obj* o = owner; o != nullptr && old != nullptr; o = o->owner)
        if (o == old) old = nullptr;
    if (old != nullptr && old->kind == SymTags::TYP && !declaredHere) {
        old->modifiers = m;
        old->owner = owner;
        old->name = simple;
        old->fullname = full;
        old->superclass = nullptr;
        old->interfaces.clear();
        ClassObj::supertypesReplaced();
        c = old;
        reused = true;
    }
    c->locals = make<Scope>(nullptr, c);
    c->supertypeQualifiers.clear();
    c->pos = pos;
    c->nextlocalnum = 1;
    c->nextanonnum = 1;
    if (unit->source != nullptr) {
        c->sourceName = nameOf(unit->source->getName());
        c->sourcePath = nameOf(unit->source->getPath());
    }

    if (owner->kind == SymTags::PCK) {
        if (!proj->switches->evalExpr && (m & (SymTags::PUBLIC | SymTags::PROTECTED)) != 0)
            Attr::checkSourceFile(pos, c, CompilerErrors::publicWrongFile);
        bool again = false;
        for (ScopeEntry* e = env->scope->lookup(simple, pos); e->scope != nullptr; e = e->next(pos)) {
            if (e->scope == env->scope) again = true;
        }
        if (again) {
            Report::error(pos, CompilerErrors::duplicateClass, simple);
        } else if (proj->compiled->containsKey(c->flatname)) {
            Report::error(pos, CompilerErrors::duplicateClass, full);
        } else {
            proj->compiled->put(c->flatname, c);
            env->scope->enter(c);
        }
    } else if (Attr::checkUnique(pos, c, env->scope) && localClassUnshadowed(pos, c, env->scope)) {
        env->scope->enter(c);
        checkNoDuplicate(c);
    }
    if (!reused && !declaredHere && !fileClash) proj->classes->put(c->flatname, c);

    ClassObj* pk = unit->packge;
    if (pk != nullptr) {
        if (pk->locals == nullptr) pk->locals = make<Scope>(nullptr, pk);
        bool present = false;
        for (ScopeEntry* e = pk->locals->lookup(simple, pos); e->scope != nullptr; e = e->next(pos)) {
            if (e->scope == pk->locals) present = true;
        }
        if (!present) pk->locals->enter(ClassObj::newImport(simple, pk));
    }

    obj = c;
    enclEnv_ = env;
    localEnv = make<Env>(env, this, c->locals);
    localEnv->enclClass = this;
    localEnv->outer = env;
    localEnv->isStatic = false;
    localEnv->isSelfCall = false;
    if (body != nullptr) {
        for (AST* member : body->stats) {
            if (member != nullptr) member->enter(localEnv);
        }
    }
    todo()->put(c, this);
}

void ClassDef::checkNoDuplicate(ClassObj* c) {
    for (Obj* o = c->owner; o != nullptr && o->kind != SymTags::PCK; o = o->owner) {
        if (o->kind == SymTags::TYP && o->name == c->name) {
            Report::error(pos, CompilerErrors::innerNameClash, c->name);
            return;
        }
    }
}

void ClassDef::enterFields(ClassObj* c) {
    if (c == nullptr) return;
    auto* def = dynamic_cast<ClassDef*>(todo()->get(c));
    if (def == nullptr) return;
    if (c->owner != nullptr && c->owner->kind == SymTags::TYP) enterFields(static_cast<ClassObj*>(c->owner));
    else if (c->owner != nullptr && c->owner->kind == SymTags::PCK) enterFields(c->sourcePath);
    if (todo()->get(c) == def) def->enterFields(def->enclEnv_);
}

void ClassDef::enterFields(Name* sourcePath) {
    if (sourcePath == nullptr) return;
    if (auto* unit = dynamic_cast<TopLevel*>(TopLevel::toplevels()->get(sourcePath))) unit->enterFields();
}

ClassObj* ClassDef::classRef(Env* env, AST* tree, bool iface) {
    Typ* t = Attr::checkObjectTyp(tree->pos, Attr::attribType(tree, env));
    ClassObj* c = t->obj;
    if (t->tag == SymTags::ARRAY) {
        // Array classes are final and no interfaces: refuse them here rather
        // than inherit the array class's members.
        if (iface) Report::error(tree->pos, CompilerErrors::notInterface);
        else Report::error(tree->pos, CompilerErrors::finalCannotBeInherited, t);
        return iface ? nullptr : Proj::cur->objectClass;
    }
    // A class whose class file could not be read was reported; it may be a
    // class or an interface, final or not.
    if (c != nullptr && c->typ != nullptr && c->typ->tag == SymTags::CLASS && !c->unreadable) {
        if (!iface && isInterface(c)) Report::error(tree->pos, CompilerErrors::noInterfaceAllowed);
        else if (iface && !isInterface(c)) {
            // A class after implements has been refused; it is no
            // superinterface, so that it cannot lead back into a cycle.
            Report::error(tree->pos, CompilerErrors::notInterface);
            return nullptr;
        } else if ((c->modifiers & SymTags::FINAL) != 0) Report::error(tree->pos, CompilerErrors::finalCannotBeInherited, c);
    }
    return c;
}

bool ClassDef::fatallyFlawed(ClassObj* c) {
    if (c->superclass != nullptr && c->superclass->typ != nullptr && c->superclass->typ->tag == SymTags::ERRTYP) return true;
    for (ClassObj* i : c->interfaces) {
        if (i != nullptr && i->typ != nullptr && i->typ->tag == SymTags::ERRTYP) return true;
    }
    return false;
}

void ClassDef::enterFields(Env*) {
    MethodScratch::keep();
    if (tag == ASTTags::ERROR) return;
    auto* c = dynamic_cast<ClassObj*>(obj);
    if (c == nullptr || todo()->get(c) == nullptr) return;
    Proj* proj = Proj::cur;
    TopLevel* unit = localEnv->toplevel;
    SourceGuard guard(unit->source);
    ClassObj* namedSuper = c->superclass;
    c->superclass = nullptr;
    c->interfaces.clear();
    if (localScope == nullptr) c->cycleCut = false;
    if (localScope != nullptr) {
        // A cycle is reported once, however often it is met again.
        if (!repaired()->containsKey(c)) Report::error(pos, CompilerErrors::cyclicInheritance, c);
        // A class that names only itself loses nothing by the cut.
        if (namedSuper != c) c->cycleCut = true;
        c->superclass = proj->objectClass;
        c->interfaces.clear();
        ClassObj::supertypesReplaced();
        repaired()->put(c, c);
        return;
    }
    localScope = make<Scope>(nullptr, nullptr);
    // Once this class's fields are entered, the subclasses that waited for
    // its stubs make theirs (not while a failure unwinds the compile).
    struct EnteringFields {
        ClassObj* c;
        int unwinding = std::uncaught_exceptions();
        explicit EnteringFields(ClassObj* k) : c(k) { enteringFields()[k].depth++; }
        ~EnteringFields() {
            auto it = enteringFields().find(c);
            if (it == enteringFields().end() || --it->second.depth > 0) return;
            std::vector<ClassDef*> waiting = std::move(it->second.waiting);
            enteringFields().erase(it);
            if (std::uncaught_exceptions() > unwinding) {
                if (enteringFields().empty()) membersWaiting().clear();
                return;
            }
            if (!membersWaiting().empty()) enterWaitingMembers();
            for (ClassDef* d : waiting) d->makeInterfaceStubs();
        }
    } enteringGuard{c};
    LaterMembers laterMembersGuard;
    struct HeaderCount {
        bool on = true;
        HeaderCount() { headersInProgress++; }
        void end() { if (on) headersInProgress--; on = false; }
        ~HeaderCount() { end(); }
    } headerCount;
    struct TodoGuard {
        ClassObj* c;
        ~TodoGuard() { todo()->remove(c); }
    } todoGuard{c};

    // Supertypes are named outside the class body: a member of the body,
    // declared or inherited, does not hide them. An anonymous class's are
    // named by the creation expression; a named class's are looked up from
    // its own environment (which says where access is judged and which class
    // a message names) without its member scope.
    Env* superEnv = c->isAnonymous() && enclEnv_ != nullptr ? enclEnv_ : localEnv;
    struct HeaderGuard {
        Env* env;
        bool saved;
        void end() const { env->inSupertypes = saved; }
        ~HeaderGuard() { end(); }
    } headerGuard{superEnv, superEnv->inSupertypes};
    if (superEnv == localEnv) superEnv->inSupertypes = true;

    // The root class has no supertypes: any that it names leads back to it.
    if (c->isRoot() && (extending != nullptr || !implementing.empty())) {
        Report::error(pos, CompilerErrors::cyclicInheritance, c);
        repaired()->put(c, c);
    }
    if (extending == nullptr || c->isRoot()) {
        if (!c->isRoot()) {
            c->superclass = proj->objectClass;
            enterFields(proj->objectClass);
        }
    } else {
        ClassObj* s = classRef(superEnv, extending, false);
        // An interface after extends has been refused (452); the class goes on
        // as a subclass of Object so that its constructors find a superclass.
        if (s != nullptr && s != proj->objectClass && isInterface(s) && !isInterface(c)) s = proj->objectClass;
        if (c->superclass == nullptr && !repaired()->containsKey(c)) c->superclass = s;
        int32_t steps = 0;
        // A class that names itself as its superclass meets itself at once:
        // entering it again reports the cycle once and repairs it.
        ClassObj* first = s;
        if (s == c) {
            enterFields(c);
            first = c->superclass;
        }
        // The chain stops at this class itself: a cycle through it has been reported already.
        for (ClassObj* k = first; k != nullptr && k != c && steps < ClassObj::kMaxHierarchyDepth;
             k = k->superclass, steps++)
            enterFields(k);
    }
    if (!isInterface(c)) todo()->remove(c);

    std::vector<ClassObj*> is;
    std::unordered_set<ClassObj*> named;
    ClashCandidates candidates;
    std::vector<size_t> at;
    for (size_t n = 0; n < implementing.size() && !c->isRoot(); n++) {
        AST* tree = implementing[n];
        if (tree == nullptr) continue;
        ClassObj* i = classRef(superEnv, tree, true);
        if (i == nullptr) continue;
        enterFields(i);
        // An interface with no method anywhere above it clashes with none:
        // only whether it is named twice is asked, of the set of those named.
        if (!hasInterfaceMethods(i)) {
            if (!named.insert(i).second && i->typ != nullptr && i->typ->tag == SymTags::CLASS)
                Report::error(tree->pos, CompilerErrors::repeatedInheritance, i);
            candidates.add(is.size(), i);
            is.push_back(i);
            continue;
        }
        named.insert(i);
        // Answers whether the earlier interface ends the comparisons.
        auto compare = [&](ClassObj* earlier) {
            if (earlier == i && i->typ != nullptr && i->typ->tag == SymTags::CLASS) {
                Report::error(tree->pos, CompilerErrors::repeatedInheritance, i);
                return true;
            }
            if (Obj* m = Attr::incompatibleInterfaces(i, earlier)) {
                Report::error(tree->pos, CompilerErrors::incompatibleIntf, m, i, earlier);
                interfacesClash_ = true;
            }
            return false;
        };
        if (is.empty()) {
        } else if (candidates.of(i, at)) {
            for (size_t p : at)
                if (compare(is[p])) break;
        } else {
            for (ClassObj* earlier : is)
                if (compare(earlier)) break;
        }
        candidates.add(is.size(), i);
        is.push_back(i);
    }
    headerGuard.end();
    headerCount.end();
    // Its superinterfaces are entered: a member class that implements an
    // interface may now refer back to it without being taken for a cycle.
    if (isInterface(c)) todo()->remove(c);
    if (!repaired()->containsKey(c)) c->interfaces = is;
    checkQualifierCycle(c);
    repaired()->remove(c);

    // Members are looked up through the scope, inherited ones too: a class
    // whose superclass waits for its own supertypes waits with it.
    if (!Attr::fixupScope(pos, c)) {
        membersWaiting().push_back(this);
        return;
    }
    enterMembers();
}

void ClassDef::enterMembers() {
    auto* c = static_cast<ClassObj*>(obj);
    TopLevel* unit = localEnv->toplevel;
    if (!isInterface(c)) checkInterfaceFields(c);
    ensureConstructor();
    if (fatallyFlawed(c)) return;

    if (body == nullptr) return;
    std::vector<AST*> members(body->stats.begin(), body->stats.end());
    for (AST* m : members) {
        if (m != nullptr && m->tag != ASTTags::CLASSDEF) m->enterFields(localEnv);
    }
    members.assign(body->stats.begin(), body->stats.end());
    for (AST* m : members) {
        if (m == nullptr || m->tag != ASTTags::CLASSDEF) continue;
        if (headersInProgress > 0) laterMembers.emplace_back(m, localEnv);
        else m->enterFields(localEnv);
    }
    // A local or anonymous class in a static context has no enclosing
    // instance (its STATIC bit says so) but is an inner class all the same;
    // whether its static final fields are constants is known only once their
    // initialisers are attributed, so those wait until then.
    bool staticLocal = (mods & SymTags::LOCAL_CLASS) != 0 && (mods & SymTags::STATIC) != 0;
    bool inner = c->owner != nullptr && c->owner->kind != SymTags::PCK && !isInterface(c) &&
                 ((mods & SymTags::STATIC) == 0 || staticLocal);
    if (inner) {
        for (AST* m : members) {
            if (m == nullptr || (staticLocal && m->tag == ASTTags::VARDEF)) continue;
            if (m->tag == ASTTags::CLASSDEF && isInterface(static_cast<ClassDef*>(m)->obj)) {
                Report::error(m->pos, CompilerErrors::innerCannotHaveInterfaces);
            } else if ((m->tag == ASTTags::CLASSDEF || m->tag == ASTTags::VARDEF || m->tag == ASTTags::FUNDEF) &&
                       (static_cast<Def*>(m)->mods & SymTags::STATIC) != 0) {
                Report::error(m->pos, CompilerErrors::cannotBeStatic, static_cast<Def*>(m)->obj, c);
            } else if (m->tag == ASTTags::BLOCK && (static_cast<Block*>(m)->mods & SymTags::STATIC) != 0) {
                Report::error(m->pos, CompilerErrors::innerCannotHaveStatics);
            }
        }
    }
    if (!isInterface(c) && (c->modifiers & SymTags::ABSTRACT) != 0) makeInterfaceStubs();
    if (c->owner != nullptr && c->owner->kind == SymTags::PCK && unit->namedImportScope != nullptr) {
        for (ScopeEntry* e = unit->namedImportScope->lookup(c->name, pos); e->scope != nullptr; e = e->next(pos)) {
            // Importing the class declared here is no clash.
            auto* imported = dynamic_cast<ClassObj*>(e->obj);
            bool self = e->obj == c || (imported != nullptr && imported->fullname == c->fullname);
            if (e->scope == unit->namedImportScope && !self) {
                Report::error(pos, CompilerErrors::clashWithImport, c->name, e->obj);
                break;
            }
        }
    }
}

void ClassDef::checkQualifierCycle(ClassObj* c) {
    std::vector<ClassObj*> qualifiers;
    addQualifiers(extending, qualifiers);
    for (AST* tree : implementing) addQualifiers(tree, qualifiers);
    c->supertypeQualifiers = qualifiers;
    // A cycle met while the supertypes were entered has been reported and
    // broken already; one that remains runs through a qualifier. It is
    // reported once, by the class that closes it, and its qualifier edges
    // are dropped.
    if (!repaired()->containsKey(c) && dependsOnItself(c)) {
        Report::error(pos, CompilerErrors::cyclicInheritance, c);
        c->supertypeQualifiers.clear();
    }
}

void ClassDef::ensureConstructor() {
    if ((mods & SymTags::INTERFACE) != 0 || body == nullptr) return;
    for (AST* m : body->stats) {
        if (m != nullptr && m->tag == ASTTags::FUNDEF && static_cast<FunDef*>(m)->name == Basic::initS()) return;
    }
    int32_t access = obj ? obj->modifiers & SymTags::AccessMods : mods & SymTags::AccessMods;
    // A class whose access modifiers clash was reported once; its default
    // constructor takes one of them, so the clash is not reported again.
    access &= -access;
    auto* f = make<FunDef>(pos, ASTTags::FUNDEF, Basic::initS(), access, nullptr, nullptr, nullptr,
                           make<Block>(pos, nullptr));
    body->stats.insert(body->stats.begin(), f);
}

void ClassDef::checkInterfaceFields(ClassObj* c) {
    // Each interface above c is searched once, depth first in the order
    // they are named: interfaces that share superinterfaces (diamonds)
    // would otherwise be searched once per path, as many as 2^depth, each
    // time marking the same fields.
    ClassObj* sup = dynamic_cast<ClassObj*>(obj) ? static_cast<ClassObj*>(obj)->superclass : nullptr;
    std::unordered_set<ClassObj*> searched;
    auto search = [&](auto& self, ClassObj* d) -> void {
        for (ClassObj* i : d->interfaces) {
            if (i == nullptr || i->locals == nullptr || i == d || !searched.insert(i).second) continue;
            for (ScopeEntry* e = i->locals->elems; e != nullptr; e = e->sibling) {
                Obj* m = e->obj;
                m->complete();
                if (m->kind != SymTags::VAR) continue;
                if (sup == nullptr || sup->locals == nullptr) continue;
                for (ScopeEntry* x = sup->locals->lookup(m->name); x->scope != nullptr; x = x->next()) {
                    if (x->obj->kind == SymTags::VAR) {
                        x->obj->modifiers |= SymTags::POT_AMBI;
                        break;
                    }
                }
            }
            self(self, i);
        }
    };
    search(search, c);
}

void ClassDef::makeInterfaceStubs() {
    auto* c = static_cast<ClassObj*>(obj);
    // A superclass whose fields are still being entered (this class was
    // needed on the way, say by a member class's header) has not made its
    // own stubs yet. This class would
    // inherit them, so it waits for them: its stubs do not depend on the
    // order in which the units came.
    int32_t steps = 0;
    for (ClassObj* s = c->superclass; s != nullptr && s != c && steps < ClassObj::kMaxHierarchyDepth;
         s = s->superclass, steps++) {
        auto it = enteringFields().find(s);
        if (it != enteringFields().end()) {
            it->second.waiting.push_back(this);
            return;
        }
    }
    SourceGuard guard(localEnv->toplevel->source);
    // The stubs are appended while they are made and then moved to the
    // front, the newest first, as if each had been put there in turn.
    size_t before = body->stats.size();
    implementInterfaceMethods(c);
    auto first = body->stats.begin() + static_cast<std::ptrdiff_t>(before);
    std::reverse(first, body->stats.end());
    std::rotate(body->stats.begin(), first, body->stats.end());
}

void ClassDef::implementInterfaceMethods(ClassObj* d) {
    auto* self = static_cast<ClassObj*>(obj);
    for (ClassObj* i : d->interfaces) {
        if (i == nullptr || i->locals == nullptr || i == d) continue;
        std::vector<Obj*> methods;
        for (ScopeEntry* e = i->locals->elems; e != nullptr; e = e->sibling) {
            if (e->obj->kind == SymTags::FUN && (e->obj->modifiers & SymTags::STATIC) == 0) methods.push_back(e->obj);
        }
        for (Obj* im : methods) {
            im->complete();
            auto* f = static_cast<FunObj*>(im);
            // Each class up the chain is searched on its own: a superclass's
            // stubs made after this class's scope was based on it (while its
            // fields were entered) are not in that scope's chains.
            FunObj* impl = nullptr;
            int32_t steps = 0;
            for (ClassObj* k = self; k != nullptr && impl == nullptr && steps < ClassObj::kMaxHierarchyDepth;
                 k = k->superclass, steps++) {
                if (k->locals == nullptr) continue;
                auto implements = [&](Obj* o) {
                    o->complete();
                    return o->kind == SymTags::FUN && static_cast<FunObj*>(o)->overrides(f) && inherits(self, o);
                };
                if (NameChain* ch = k->locals->chain(f->name)) {
                    // Of thousands of overloads, those of f's parameter types,
                    // above the first entry of another class.
                    int32_t foreign = ch->highest(ch->foreign, k, [k](ScopeEntry* e) { return e->obj->owner != k; });
                    for (int32_t i : ch->withParamsOf(f)) {
                        if (i <= foreign) break;
                        Obj* o = ch->entries[static_cast<size_t>(i)]->obj;
                        if (implements(o)) {
                            impl = static_cast<FunObj*>(o);
                            break;
                        }
                    }
                    continue;
                }
                for (ScopeEntry* x = k->locals->lookup(f->name); x->scope != nullptr; x = x->next()) {
                    if (x->obj->owner != k) break;
                    if (implements(x->obj)) {
                        impl = static_cast<FunObj*>(x->obj);
                        break;
                    }
                }
            }
            // An implementation found here is checked against the interface
            // method when the class is attributed (an inherited one) or when
            // the method is (one of its own), so a clash is reported once.
            // An inherited abstract method of weaker access implements nothing:
            // the class inherits both, and the stub makes a subclass's
            // implementation answer to the interface method's access.
            bool weaker = impl != nullptr && impl->owner != self && (impl->modifiers & SymTags::ABSTRACT) != 0 &&
                          FunDef::protection(impl->modifiers) > FunDef::protection(f->modifiers) && impl->typ != nullptr &&
                          f->typ != nullptr && impl->typ->resTyp() == f->typ->resTyp();
            if (impl == nullptr || weaker) addAbstractMethod(f);
        }
        implementInterfaceMethods(i);
    }
}

void ClassDef::addAbstractMethod(FunObj* f) {
    Basic::assertTrue((f->modifiers & SymTags::STATIC) == 0, "dfs402");
    Basic::assertTrue(f->name != Basic::clinitS(), "dfs404");
    ASTS* params = ASTS::make();
    const Typs* args = f->typ ? f->typ->argTyps() : nullptr;
    if (args != nullptr) {
        for (size_t n = 0; n < args->size(); n++)
            params->append(make<VarDef>(pos, nameOf("x" + std::to_string(n)), 0, toAST(pos, (*args)[n]), nullptr));
    }
    ASTS* thrown = ASTS::make();
    for (TypSet* s = f->typ ? f->typ->thrownExcs() : nullptr; s != nullptr; s = s->next) thrown->append(toAST(pos, s->typ));
    AST* res = f->typ && f->typ->resTyp() ? toAST(pos, f->typ->resTyp()) : nullptr;
    auto* def = make<FunDef>(pos, ASTTags::FUNDEF, f->name, SymTags::ABSTRACT | SymTags::PUBLIC, res, params, thrown, nullptr);
    body->stats.push_back(def);
    def->enterFields(localEnv);
    if (def->obj != nullptr && def->obj->kind == SymTags::FUN) {
        def->obj->modifiers |= SymTags::INTERFACE_STUB;
        stubs_.insert(static_cast<FunObj*>(def->obj));
    }
}

// A type tree bound to t, which attribution takes as t without a lookup; the
// error tree for an erroneous type.
AST* ClassDef::toAST(int32_t pos, Typ* t) {
    if (t->tag == SymTags::ERRTYP || t->tag == SymTags::ANYTYP) return AST::error();
    if (t->tag == SymTags::ARRAY) return make<Array>(pos, toAST(pos, t->elemTyp()));
    return make<KnownType>(pos, t->obj->fullName(), t);
}

AST* ClassDef::toAST(int32_t pos, Name* n) {
    int32_t dot = n->lastPos('.');
    if (dot < 0) return make<Ident>(pos, n);
    return make<Select>(pos, toAST(pos, n->subName(0, dot)), n->subName(dot + 1, n->len));
}

}  // namespace compiler
