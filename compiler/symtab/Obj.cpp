/*
 * Builds and names the symbols for packages, classes, methods and variables, and answers subclass
 * and override questions about them. A class is filled in lazily: its member, supertype and
 * reference queries call complete() first, while code that reads the fields directly sees only
 * what is already there. Subclass tests against a class follow the superclass line with depths and
 * jumps cached per supertypesEpoch; tests against an interface walk the whole supertype graph.
 * Code that replaces the supertypes of an entered class must therefore call supertypesReplaced(),
 * or cached answers go stale.
 */
#include "compiler/symtab/Obj.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_set>

#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Enumerations.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Position.h"

namespace compiler {

namespace {
StaticName period_(".");
StaticName empty_("");
StaticName object_("java.lang.Object");
StaticName dollar_("$");

Name* cat(std::initializer_list<Name*> parts) { return Name::concat(std::vector<Name*>(parts)); }
Name* nm(const std::string& ascii) { return Name::fromString(std::string_view(ascii)); }
bool isEmptyName(const Name* n) { return n == nullptr || n->len == 0; }
bool startsWithDigit(const Name* n) { return n != nullptr && n->len > 0 && n->sub(0) >= '0' && n->sub(0) <= '9'; }
std::string text(const Obj* o) { return o ? o->toString() : std::string("null"); }
}  // namespace

Name* Obj::PeriodS() { return period_(); }
Name* Obj::EmptyS() { return empty_(); }
Enumeration* Obj::noMembers() { return make<ElementEnumeration>(nullptr); }
Name* ClassObj::objectS() { return object_(); }
Name* FunObj::initS() { return Basic::initS(); }

std::string Obj::toString() const { return name ? name->toString() : std::string(" "); }

Obj* Obj::complete(int32_t pos) {
    if ((modifiers & INCOMPLETE) != 0) {
        // Cleared before the type is completed, so that a nested call for the same symbol returns
        // at once instead of recursing.
        modifiers &= ~INCOMPLETE;
        if (typ != nullptr) typ->complete(pos);
    }
    return this;
}

bool Obj::isLocal() const {
    if (owner == nullptr) return false;
    if (owner->kind == FUN) return true;
    // The call is virtual, so a member of a class flagged LOCAL_CLASS counts as local too, at any
    // nesting depth. A package owner ends the climb with false.
    return owner->kind == TYP && owner->isLocal();
}

std::string Obj::location() const {
    if (owner != nullptr && !isEmptyName(owner->name)) return CompilerErrors::substitute(CompilerErrors::inLocation, owner);
    return "";
}

Name* Obj::linkName(bool flat) {
    Name* n;
    if (typ != nullptr && typ->tag == ARRAY) {
        // The array name is built from base name and dimension: base `int` with dimension 2 gives
        // `int2Array`.
        n = nm(typ->baseName() + std::to_string(typ->dimension()) + "Array");
    } else {
        n = flat ? flatName() : name;
    }
    if (n == nullptr) return nullptr;
    ByteArray bytes = n->toUTF();
    // Both separators become an underscore, so `p.A$B` yields `p_A_B`. Working on the encoded
    // bytes is enough, since an ASCII byte never occurs inside a longer UTF-8 sequence.
    for (auto& b : bytes) if (b == '.' || b == '$') b = '_';
    return Name::fromUTF(bytes);
}

Name* Obj::fullName() const { return formFullName(name, owner); }

Obj* Obj::enclClass() {
    // The search starts at the symbol itself, so a class or package returns itself. The result may
    // be a package, or null when the owners run out.
    Obj* o = this;
    while (o != nullptr && o->kind != PCK && o->kind != TYP) o = o->owner;
    return o;
}

ClassObj* Obj::outermostClass() {
    ClassObj* last = nullptr;
    for (Obj* o = this; o != nullptr && o->kind != PCK; o = o->owner) {
        // Overwritten at each class on the way up, so the last one before the package wins. It
        // stays null for a symbol outside any class.
        if (o->kind == TYP) last = static_cast<ClassObj*>(o);
    }
    return last;
}

int32_t Obj::line() { return Position::line(pos); }

JavaTyp* Obj::getTyp() {
    complete();
    return typ;
}

Enumeration* Obj::members() { return noMembers(); }
Enumeration* Obj::references() { return noMembers(); }

Name* Obj::formFlatName(Name* n) {
    if (kind == PCK) return isEmptyName(name) ? n : cat({fullName(), PeriodS(), n});
    // Numeric names come from a counter on the outermost class, so they are unique below it and
    // attach to it directly: `1` anywhere inside `p.A` becomes `p.A$1`.
    if (startsWithDigit(n)) {
        ClassObj* outer = outermostClass();
        return outer ? cat({outer->fullName(), dollar_(), n}) : n;
    }
    Name* s = n;
    Obj* o = this;
    // Prefixes the enclosing classes from the inside out: for `B` in class `A` of package `p`, s
    // becomes `A$B` and the package then gives `p.A$B`. The loop stops early at a method or a
    // numerically named class, which makes the new class a local one.
    while (o != nullptr && o->kind == TYP && o->name != nullptr && !startsWithDigit(o->name)) {
        s = cat({o->name, dollar_(), s});
        o = o->owner;
    }
    if (o == nullptr) return s;
    if (o->kind == PCK) return isEmptyName(o->name) ? s : cat({o->fullName(), PeriodS(), s});
    ClassObj* outer = outermostClass();
    if (outer == nullptr) return s;
    // Local classes of one name in different methods need distinct flat names, so a number goes
    // between: `L` in a method of `p.A` gives `p.A$1$L`, the next such class `p.A$2$L`. Each call
    // uses up a number, so ask once per class and keep the result.
    int32_t k = outer->nextlocalnum++;
    return cat({outer->fullName(), dollar_(), nm(std::to_string(k)), dollar_(), s});
}

Name* Obj::formAnonName() {
    ClassObj* outer = outermostClass();
    // The counter is shared with formSigName(), so after `1` from here the next name formed there
    // is `$2`. Without an outermost class the number is 1 each time.
    int32_t k = outer ? outer->nextanonnum++ : 1;
    return nm(std::to_string(k));
}

Name* Obj::formSigName() {
    ClassObj* outer = outermostClass();
    int32_t k = outer ? outer->nextanonnum++ : 1;
    return nm("$" + std::to_string(k));
}

int32_t Obj::firstMod(int32_t bits) {
    // Gives the index of the lowest set bit, so bits 1 and 3 together yield 1; Nmods means that
    // none was set.
    for (int32_t i = 0; i < Nmods; i++) if ((bits & (1 << i)) != 0) return i;
    return Nmods;
}

std::string Obj::modName(int32_t i) {
    static const char* const names[] = {"public", "private", "protected", "static", "final", "synchronized",
                                        "volatile", "transient", "native", "interface", "abstract", "strictfp"};
    if (i < 0 || i > 11) throw CompilerError("modName " + std::to_string(i));
    return names[i];
}

std::string Obj::modNames(int32_t bits) {
    std::string text;
    // Bits above 11 have no name here and are skipped. Each name is followed by a space, the last
    // one too.
    for (int32_t i = 0; i <= 11; i++) if ((bits & (1 << i)) != 0) text += modName(i) + " ";
    return text;
}

Name* Obj::formFullName(Name* name, Obj* owner) {
    // A top-level package or a member of the unnamed package has no prefix, so its simple name is
    // its full name.
    if (owner == nullptr || isEmptyName(owner->name) || name == nullptr) return name;
    return cat({owner->fullName(), PeriodS(), name});
}

// Class symbols

ClassObj::ClassObj(int32_t modifiers, int32_t kind, Name* name, Typ* typ, Obj* owner)
    : Obj(modifiers, kind, name, typ, owner),
      fullname(formFullName(name, owner ? owner->enclClass() : nullptr)),
      flatname(fullname) {}

ClassObj* ClassObj::newClass(int32_t modifiers, Name* name, Obj* owner) {
    ClassObj* c = make<ClassObj>(modifiers, TYP, name, nullptr, owner);
    c->locals = Proj::cur ? Proj::cur->emptyScope : nullptr;
    // The type is made second because it needs the finished symbol; until then typ is null.
    c->typ = Typ::newClassTyp(CLASS, c);
    return c;
}

ClassObj* ClassObj::newPackage(Name* name, Obj* owner) {
    ClassObj* c = make<ClassObj>(0, PCK, name, nullptr, owner);
    c->typ = Typ::newClassTyp(PACKAGETYP, c);
    return c;
}

ClassObj* ClassObj::newImport(Name* name, Obj* owner) { return make<ClassObj>(INCOMPLETE, IMP, name, nullptr, owner); }

std::string ClassObj::toString() const {
    std::string full = fullname ? fullname->toString() : std::string();
    if (kind == PCK) return CompilerErrors::packageString.getMessage() + " " + full;
    // Tested before the anonymous and local cases, so a local interface is described by its full
    // name.
    if ((modifiers & INTERFACE) != 0) return CompilerErrors::interfaceString.getMessage() + " " + full;
    if (name == nullptr || startsWithDigit(name))
        return CompilerErrors::substitute(CompilerErrors::ofString, CompilerErrors::anonymousClassString.getMessage(),
                                          text(owner));
    if (owner != nullptr && owner->kind == FUN)
        return CompilerErrors::substitute(CompilerErrors::ofString,
                                          CompilerErrors::localClassString.getMessage() + " " + name->toString(),
                                          text(owner));
    return CompilerErrors::classString.getMessage() + " " + full;
}

void ClassObj::terminate() {
    forward = 0;
    syunit = 0;
    vmtsy = 0;
}

Obj* ClassObj::complete(int32_t pos) {
    // Unlike Obj::complete(), this leaves the INCOMPLETE flag for the hook to deal with. Without a
    // current context or a hook the class stays as it is.
    if ((kind & TYP) != 0 && (modifiers & INCOMPLETE) != 0 && Proj::cur != nullptr && Proj::completeClassHook != nullptr)
        Proj::completeClassHook(Proj::cur->classfile, this, pos);
    return this;
}

// Compares pointers, so it relies on equal names being one Name object.
bool ClassObj::isRoot() const { return fullname == objectS(); }

bool ClassObj::isLocal() const { return (modifiers & LOCAL_CLASS) != 0 || Obj::isLocal(); }

namespace {
// A supertype that was not found, which has the error type: what it extends
// is unknown, so a class below it is taken to be a subclass of any interface
// and of any class but a final one, which has no subclasses; this keeps the
// one message about the missing class from being followed by others. It is
// still no primitive type and no array type.
bool unknownClass(const ClassObj* k) { return k->typ != nullptr && k->typ->tag == SymTags::ERRTYP; }

bool openClass(const Obj* c) {
    return c != nullptr && c->typ != nullptr && c->typ->tag == SymTags::CLASS && (c->modifiers & SymTags::FINAL) == 0;
}
}  // namespace

namespace {
// Whether the superclass of k is final for the current epoch: a class read
// from a class file, or a source class found on no cycle of settled classes.
bool settledInLine(const ClassObj* k) {
    if (k->acyclicIn == ClassObj::supertypesEpoch) return true;
    return k->version != 0 && (k->modifiers & SymTags::INCOMPLETE) == 0;
}

// The place of k is kept, and agrees with its superclass's.
bool placeKept(const ClassObj* k) {
    // Comparing lineSuper as well as the epoch catches a superclass assigned directly. Only this
    // class and the one above are compared, so a change further up is noticed through the epoch
    // alone.
    if (k->lineIn != ClassObj::supertypesEpoch || k->lineSuper != k->superclass) return false;
    const ClassObj* p = k->superclass;
    if (p == nullptr) return k->lineDepth == 0;
    return p->lineIn == ClassObj::supertypesEpoch && p->lineSuper == p->superclass && p->lineDepth + 1 == k->lineDepth;
}
}  // namespace

const ClassObj* ClassObj::placeInLine() const {
    if (placeKept(this)) return this;
    // The classes up to the first whose place is kept, or to the top.
    std::vector<const ClassObj*> open;
    // Filled only once kMaxHierarchyDepth classes are listed, so usual lines are not hashed. A
    // cycle of three goes round until 64 entries are listed, has its three classes recorded, and
    // ends at the next repeat.
    std::unordered_set<const ClassObj*> met;
    for (const ClassObj* k = this; k != nullptr && !placeKept(k); k = k->superclass) {
        // Leaves before anything is written, so an unsettled line never gets a partly cached
        // place.
        if (!settledInLine(k)) return nullptr;
        // A line of class files may be cyclic (a malformed class path).
        if (open.size() >= static_cast<size_t>(kMaxHierarchyDepth) && !met.insert(k).second) return nullptr;
        open.push_back(k);
    }
    // Runs from the top down, because each depth, jump and unknown mark is derived from those of
    // the superclass.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        const ClassObj* k = *it;
        const ClassObj* p = k->superclass;
        k->lineSuper = k->superclass;
        k->lineUnknown = unknownClass(k) || (p != nullptr && p->lineUnknown);
        if (p == nullptr) {
            k->lineDepth = 0;
            // The top jumps to itself, so following two jumps in a row below never meets null.
            k->lineJump = const_cast<ClassObj*>(k);
        } else {
            k->lineDepth = p->lineDepth + 1;
            const ClassObj* j = p->lineJump;
            // When the superclass's jump and the one after it span equal distances, they merge
            // into one longer jump; otherwise the jump goes to the superclass. For depths 1 to 7
            // the jumps lead to depths 0, 1, 0, 3, 4, 3 and 0.
            bool even = p->lineDepth - j->lineDepth == j->lineDepth - j->lineJump->lineDepth;
            k->lineJump = const_cast<ClassObj*>(even ? j->lineJump : p);
        }
        k->lineIn = supertypesEpoch;
    }
    return this;
}

bool ClassObj::subclass(const Obj* c) const {
    bool anyClass = openClass(c);
    if (c == nullptr || (c->modifiers & INTERFACE) == 0) {
        // Along a settled line the class of c's depth above this one is
        // reached by jumps.
        auto* target = dynamic_cast<const ClassObj*>(c);
        // Jumps compare only identity and could leap over an unknown class, so a line that has one
        // is left to the walk below when c could be its superclass.
        if (target != nullptr && placeInLine() != nullptr && !(anyClass && lineUnknown) &&
            target->placeInLine() != nullptr) {
            if (target->lineDepth > lineDepth) return false;
            const ClassObj* k = this;
            // A jump is taken only if it does not overshoot. From depth 7 to 4, the jumps of 7 and
            // 6 lead to 0 and 3, so single steps reach 5, whose jump lands on 4. A line has one
            // class per depth, so one comparison settles it.
            while (k->lineDepth > target->lineDepth)
                k = k->lineJump->lineDepth >= target->lineDepth ? k->lineJump : k->superclass;
            return k == target;
        }
        // Only the superclass chain counts. Off a settled line, a chain
        // longer than any usual hierarchy goes on with a record of the
        // classes met, so that a cyclic one (malformed class path) ends.
        int32_t steps = 0;
        const ClassObj* k = this;
        for (; k != nullptr && steps <= kMaxHierarchyDepth; k = k->superclass, steps++) {
            if (k == c || (anyClass && unknownClass(k))) return true;
        }
        if (k == nullptr) return false;
        std::unordered_set<const ClassObj*> seen;
        for (; k != nullptr && seen.insert(k).second; k = k->superclass) {
            if (k == c || (anyClass && unknownClass(k))) return true;
        }
        return false;
    }
    return subclassOnGraph(c);
}

// The depth is ignored; the other overload ends on cyclic hierarchies without it.
bool ClassObj::subclass(const Obj* c, int32_t) const { return subclass(c); }

bool ClassObj::anySupertypeOrSelf(const std::function<bool(ClassObj*)>& pred) {
    std::unordered_set<ClassObj*> seen;
    std::vector<ClassObj*> work{this};
    while (!work.empty()) {
        ClassObj* k = work.back();
        work.pop_back();
        // Null superclasses are pushed freely and dropped here. The class itself is tested first,
        // but then its interfaces come off the stack last to first, before the superclass, so pred
        // must not depend on declaration order. Nothing is completed on the way.
        if (k == nullptr || !seen.insert(k).second) continue;
        if (pred(k)) return true;
        work.push_back(k->superclass);
        for (ClassObj* i : k->interfaces) work.push_back(i);
    }
    return false;
}

bool ClassObj::subclassOnGraph(const Obj* c) const {
    // Each class is visited once, so cyclic or diamond-shaped graphs cost
    // their size; superclass first, then the interfaces in order.
    // The classes met are listed while they are few, the usual case, and
    // hashed past that.
    bool viaInterfaces = c != nullptr && (c->modifiers & INTERFACE) != 0;
    bool anyClass = openClass(c);
    std::vector<const ClassObj*> few;
    std::unordered_set<const ClassObj*> many;
    auto firstVisit = [&](const ClassObj* k) {
        if (!many.empty()) return many.insert(k).second;
        if (std::find(few.begin(), few.end(), k) != few.end()) return false;
        few.push_back(k);
        // The 33rd class moves the whole list into the set; from then on a non-empty set is the
        // sign to use hashing alone.
        if (few.size() > 32) many.insert(few.begin(), few.end());
        return true;
    };
    std::vector<const ClassObj*> todo{this};
    while (!todo.empty()) {
        const ClassObj* k = todo.back();
        todo.pop_back();
        if (k == nullptr || !firstVisit(k)) continue;
        if (k == c || (anyClass && unknownClass(k))) return true;
        // Pushed in reverse, with the superclass on top, so that popping gives the superclass
        // first and then the interfaces as declared.
        if (viaInterfaces) todo.insert(todo.end(), k->interfaces.rbegin(), k->interfaces.rend());
        todo.push_back(k->superclass);
    }
    return false;
}

JavaSym* ClassObj::getSuperclass() {
    complete();
    return superclass;
}

Enumeration* ClassObj::getInterfaces() {
    complete();
    return ArrayEnumeration::of(interfaces);
}

Enumeration* ClassObj::members() {
    complete();
    return make<ElementEnumeration>(locals ? locals->elems : nullptr);
}

Enumeration* ClassObj::members(JavaName* n, int32_t k) {
    complete();
    return make<MemberEnumeration>(locals, dynamic_cast<Name*>(n), k);
}

Enumeration* ClassObj::references() {
    complete();
    if (pool == nullptr) return noMembers();
    if (poolHooks.references == nullptr) throw CompilerError("references");
    return poolHooks.references(this);
}

Enumeration* ClassObj::references(JavaName* n, int32_t k) {
    complete();
    // Gives null, where the overload without arguments gives an empty enumeration, so callers must
    // check.
    if (pool == nullptr) return nullptr;
    if (poolHooks.referencesNamed == nullptr) throw CompilerError("references");
    return poolHooks.referencesNamed(this, dynamic_cast<Name*>(n), k);
}

ClassObj* ClassObj::cloneClass() {
    ClassObj* c = make<ClassObj>(modifiers, kind, name, typ, owner);
    copyFields(c);
    // The pool and the used finals pass to the clone and are dropped here, so the two symbols do
    // not share them. The type and the member scope remain shared.
    pool = nullptr;
    usedFinals = nullptr;
    return c;
}

void ClassObj::copyFields(ClassObj* t) const {
    t->modifiers = modifiers;
    t->kind = kind;
    t->name = name;
    t->typ = typ;
    t->owner = owner;
    t->fullname = fullname;
    t->flatname = flatname;
    t->superclass = superclass;
    t->interfaces = interfaces;
    // The target's supertypes have just changed, so cached places and cycle results of all classes
    // must lapse. Fields not copied here, such as the cached place, keep the target's values.
    supertypesReplaced();
    t->locals = locals;
    t->sourceName = sourceName;
    t->sourcePath = sourcePath;
    t->pool = pool;
    t->nextanonnum = nextanonnum;
    t->usedFinals = usedFinals;
    t->makerSession = makerSession;
}

const std::vector<VarObj*>& ClassObj::ownFinalVars() {
    ScopeEntry* head = locals != nullptr ? locals->elems : nullptr;
    // The scope and its newest entry are the cache key. Setting FINAL on a variable already listed
    // in the scope does not refresh the result, and a rebuild overwrites the vector that earlier
    // callers hold by reference.
    if (locals != localVarsScope_ || head != localVarsHead_) {
        localVars_.clear();
        for (ScopeEntry* e = head; e != nullptr; e = e->sibling) {
            auto* v = dynamic_cast<VarObj*>(e->obj);
            if (v != nullptr && v->owner == this && (v->modifiers & FINAL) != 0) localVars_.push_back(v);
        }
        localVarsScope_ = locals;
        localVarsHead_ = head;
    }
    return localVars_;
}

bool ClassObj::isAnonymous() const {
    return name == nullptr || name->len == 0 || (name->sub(0) >= '0' && name->sub(0) <= '9');
}

bool ClassObj::isInner() const {
    if (owner != nullptr && owner->kind == PCK) return false;
    return (modifiers & STATIC) == 0;
}

void ClassObj::refFinal(Obj* v) {
    if (usedFinals == nullptr) usedFinals = make<Scope>(nullptr, nullptr);
    // Entries of one name are compared by symbol, so same-named variables of different classes are
    // each recorded, but none twice. The loop ends at the first entry that belongs to another
    // scope.
    for (ScopeEntry* e = usedFinals->lookup(v->name); e->scope == usedFinals; e = e->next()) {
        if (e->obj == v) return;
    }
    usedFinals->enter(v);
}

// Methods and variables

std::string FunObj::toString() const {
    std::string text;
    if (name == nullptr) text = "<method>";
    else if (isConstructor() && owner != nullptr) text = "constructor " + (owner->name ? owner->name->toString() : std::string());
    else if ((modifiers & BLOCKFUN) != 0) text = "body of " + compiler::text(owner);
    else text = "method " + name->toString();
    if (typ != nullptr && typ->tag == FUNCTION) text += "(" + Basic::toString(*typ->argTyps()) + ")";
    return text;
}

bool FunObj::isConstructor() const { return name == Basic::initS(); }

bool FunObj::declareVirtual() const { return (modifiers & (PRIVATE | STATIC)) == 0 && !isConstructor(); }

// Differs from declareVirtual() only in FINAL: a final method may itself override an inherited
// one, but nothing can override it, so a call needs no dispatch.
bool FunObj::callVirtual() const { return (modifiers & (PRIVATE | STATIC | FINAL)) == 0 && !isConstructor(); }

// Neither the names nor the relation of the two classes is checked; the caller must pick
// candidates of the same name, as overridden() does by lookup.
bool FunObj::overrides(const Obj* other) const {
    if (other == nullptr || other == this || other->kind != FUN || (other->modifiers & PRIVATE) != 0) return false;
    // The parameter types first: among many overloads of a name they tell
    // most apart, and cost less than finding the packages.
    static const std::vector<Typ*> none;
    const std::vector<Typ*>* a = typ ? typ->argTyps() : nullptr;
    const std::vector<Typ*>* b = other->typ ? other->typ->argTyps() : nullptr;
    if (!Typ::sametypes(a ? *a : none, b ? *b : none)) return false;
    if ((other->modifiers & (PUBLIC | PROTECTED)) == 0) {
        // A method with package access can be overridden only within its package, which is the
        // owner of the outermost class and is compared by identity.
        ClassObj* mine = const_cast<FunObj*>(this)->outermostClass();
        ClassObj* theirs = const_cast<Obj*>(other)->outermostClass();
        if (mine == nullptr || theirs == nullptr || mine->owner != theirs->owner) return false;
    }
    if (isConstructor()) return false;
    return other->name != Basic::clinitS();
}

Obj* FunObj::overridden() {
    auto* c = dynamic_cast<ClassObj*>(owner);
    if (c == nullptr || c->locals == nullptr) return nullptr;
    for (ScopeEntry* e = c->locals->lookup(name, 0); e->scope != nullptr; e = e->next(pos)) {
        // The lookup may meet this very method, which overrides() rejects, so the search goes on
        // to other entries of the name.
        if (overrides(e->obj)) return e->obj;
    }
    return nullptr;
}

std::string VarObj::toString() const { return "variable " + (name ? name->toString() : std::string(" ")); }

}  // namespace compiler
