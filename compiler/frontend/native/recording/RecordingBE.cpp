/*
 * Answers the BE operations by writing down what they are asked for, without producing machine
 * code. An operation that makes something takes a number from one shared counter, stores a symbol,
 * type, unit, node or constant in the Recorder under it and returns it; callers link things by
 * passing these numbers back, with 0 for none. Building and changing operations also append to a
 * call log through rec, while plain look-ups such as type, info, val, base and unit leave no trace
 * there. Per-class operations write to the newest compilation record, so beginCompilation has to
 * come first. An ancestor needs its slots and addresses laid out before setAncestor copies its
 * counters.
 */
#include "compiler/frontend/native/recording/RecordingBE.h"

#include <algorithm>

#include "compiler/frontend/native/BE.h"
#include "compiler/frontend/native/SymtabConstants.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Convert.h"

namespace compiler::native {

// The recording back end stands for a real one.
const bool BE::nativeBackend = true;

using recording::Recorder;
using S = SymtabConstants;

namespace recording {

// One function-local instance holds the state for the whole process, so results of successive
// translations add up until reset is called.
Recorder& Recorder::get() {
    static Recorder r;
    return r;
}

// Assigning a new Recorder also restarts the handle counter at 1. Handles and pointers from before
// the reset must be dropped, since an old number may soon name something else.
void Recorder::reset() { *this = Recorder(); }

// Returns null for an unknown handle, 0 included. The pointer leads into a std::map, so later
// insertions leave it valid, but reset does not.
const Sym* Recorder::sym(int32_t h) const {
    auto it = syms.find(h);
    return it == syms.end() ? nullptr : &it->second;
}

const Type* Recorder::type(int32_t h) const {
    auto it = types.find(h);
    return it == types.end() ? nullptr : &it->second;
}

// Matches by object identity, not by name, and only finds a type after setSymbol has linked it to
// its symbol. If several object types stand for the same class, the lowest handle wins. Pass a
// real class object: null would match a type symbol made without one.
int32_t Recorder::objectTypeOf(const Obj* c) const {
    for (const auto& [h, t] : types) {
        if (t.op != "genObjectType") continue;
        const Sym* s = sym(t.symbol);
        if (s != nullptr && s->obj == c) return h;
    }
    return 0;
}

size_t Recorder::count(const std::string& op) const {
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.op == op; }));
}

}  // namespace recording

namespace {

Recorder& R() { return Recorder::get(); }

std::string str(const ByteArray& b) { return std::string(b.begin(), b.end()); }

// Appends one log entry and hands the result back, so a caller can log and return in one
// expression. Arguments must already be text, hence the calls to s(). A newType or newNode in the
// argument list runs before the body, so the table entry exists by the time the call is logged.
template <typename... A>
int32_t rec(const char* op, int32_t result, A... args) {
    recording::Call c;
    c.op = op;
    (c.args.push_back(args), ...);
    c.result = result;
    R().calls.push_back(std::move(c));
    return result;
}

std::string s(int64_t v) { return std::to_string(v); }

// Types draw from the same counter as symbols, nodes and units, so a number belongs to one table
// only. BE::type relies on this when it takes either a symbol or a node.
int32_t newType(recording::Type t) {
    int32_t h = R().fresh();
    R().types[h] = std::move(t);
    return h;
}

int32_t newNode(const char* op, std::vector<int32_t> args) {
    int32_t h = R().fresh();
    R().nodes[h] = recording::Node{op, std::move(args)};
    return h;
}

// Gives an empty string for null, for an object that is not a class and for a class without a flat
// name.
std::string flat(const Obj* c) {
    const auto* k = dynamic_cast<const ClassObj*>(c);
    return k != nullptr && k->flatname != nullptr ? k->flatname->toString() : std::string();
}

// The identity of a symbol object across class translations.
std::string keyOf(const Obj* o) {
    if (o == nullptr) return "";
    switch (o->kind) {
    case Obj::TYP: return flat(o);
    // The signature keeps overloads apart: m(int) and m(long) in p.C get different keys. Without a
    // type the key ends after the method name.
    case Obj::FUN: return flat(o->owner) + "." + o->name->toString() + (o->typ != nullptr ? Typ::typeSig(o->typ)->toString() : "");
    case Obj::VAR:
        // Only a variable owned by a class is a field. Locals get an empty key, because their
        // names are not unique across methods.
        if (o->owner != nullptr && o->owner->kind == Obj::TYP) return flat(o->owner) + "." + o->name->toString();
        return "";
    default: return "";
    }
}

// Null before the first beginCompilation, in which case callers only log. The pointer leads into a
// vector that the next beginCompilation may move, so use it at once and do not keep it.
recording::Compilation* current() { return R().compilations.empty() ? nullptr : &R().compilations.back(); }

}  // namespace

// Only counts the call. It clears nothing and is absent from the call log.
void BE::init() { R().inits++; }

// The value lives in its own table because nodes and symbols hold 32-bit numbers; they can refer
// to it by handle.
int32_t BE::genLong(int64_t value) {
    int32_t h = R().fresh();
    R().longs[h] = value;
    return rec("genLong", h, s(value));
}
int32_t BE::genDouble(double value) {
    int32_t h = R().fresh();
    R().doubles[h] = value;
    // The log text has six decimals, so 0.1234567 is logged as 0.123457. The doubles table keeps
    // the exact value.
    return rec("genDouble", h, std::to_string(value));
}

int32_t BE::genSym(int32_t kind, int32_t flags, int32_t level, int32_t index, int32_t type, int32_t value, Obj* obj,
                   const ByteArray& name, int32_t nameLength) {
    int32_t h = R().fresh();
    recording::Sym sy;
    sy.kind = kind;
    sy.flags = flags;
    sy.level = level;
    sy.index = index;
    sy.type = type;
    sy.value = value;
    sy.obj = obj;
    // The key is computed now and stored as text, so it stays the same even if the symbol object
    // is changed later.
    sy.key = keyOf(obj);
    sy.isStatic = obj != nullptr && (obj->modifiers & Obj::STATIC) != 0;
    // The name array may be longer than the name, so it is cut to nameLength. A negative length
    // counts as 0, as the cast to size_t would otherwise turn it into a huge number that keeps
    // everything.
    sy.name = str(name).substr(0, static_cast<size_t>(std::max(0, nameLength)));
    R().syms[h] = sy;
    return rec("genSym", h, s(kind), s(flags), s(level), s(index), s(type), s(value), sy.name);
}

// Gives null for symbols made without an object, such as temporaries, string constants and helper
// functions.
Obj* BE::feSymbol(int32_t sym) {
    const recording::Sym* sy = R().sym(sym);
    return sy != nullptr ? sy->obj : nullptr;
}

void BE::addImportedSymbol(int32_t unitSym, int32_t sym) {
    rec("addImportedSymbol", 0, s(unitSym), s(sym));
    if (auto it = R().syms.find(sym); it != R().syms.end()) it->second.importedFrom = unitSym;
    // The value of a unit symbol is the handle of its unit. If unit symbol 7 has value 3,
    // importing symbol 12 sets its importedFrom to 7 and adds 12 to units[3].imported;
    // BE::unit(12) then follows the same path back to 3.
    if (const recording::Sym* u = R().sym(unitSym)) R().units[u->value].imported.push_back(sym);
}

int32_t BE::type(int32_t symOrNode) {
    if (const recording::Sym* sy = R().sym(symOrNode)) return sy->type;
    // Position 2 holds the type in nodes whose arguments start with kind, flags and type. Case
    // alternatives, case labels and statement lists have another layout, so this answer means
    // nothing for them.
    if (auto it = R().nodes.find(symOrNode); it != R().nodes.end() && it->second.args.size() > 2)
        return it->second.args[2];
    return 0;
}

int32_t BE::info(int32_t sym) {
    const recording::Sym* sy = R().sym(sym);
    return sy != nullptr ? sy->index : 0;
}

int32_t BE::val(int32_t sym) {
    const recording::Sym* sy = R().sym(sym);
    return sy != nullptr ? sy->value : 0;
}

// Position 5 is the base in the argument order of genFldNode, so ask this of field nodes only.
// Changing that order means changing this and index() too.
int32_t BE::base(int32_t node) {
    auto it = R().nodes.find(node);
    return it != R().nodes.end() && it->second.args.size() > 5 ? it->second.args[5] : 0;
}

int32_t BE::index(int32_t node) {
    auto it = R().nodes.find(node);
    return it != R().nodes.end() && it->second.args.size() > 6 ? it->second.args[6] : 0;
}

// Takes two handles, first the constant and then its type, for example 10 and 11. The type is
// stored directly, so the log shows no genArrayType call for it.
int32_t BE::genStringConst(int32_t zero, const std::u16string& chars, int32_t count) {
    int32_t h = R().fresh();
    recording::Sym sy;
    sy.kind = S::SY_STRUCTCONST;
    // The text is kept as UTF-8, so its byte length can differ from count, which is stored as
    // given.
    sy.name = Convert::utf8(chars);
    // A constant of its own character-array type, as a back end would type it.
    recording::Type t;
    t.op = "genStringConst";
    t.form = S::TF_ARRAY;
    t.count = count;
    sy.type = newType(t);
    R().syms[h] = sy;
    return rec("genStringConst", h, s(zero), sy.name, s(count));
}

// This link is what objectTypeOf searches by; until it is set, the type cannot be found from its
// class.
void BE::setSymbol(int32_t type, int32_t sym) {
    rec("setSymbol", 0, s(type), s(sym));
    R().types[type].symbol = sym;
}

int32_t BE::symbol(int32_t type) {
    const recording::Type* t = R().type(type);
    return rec("symbol", t != nullptr ? t->symbol : 0, s(type));
}

int32_t BE::genOrdType(int32_t form, int32_t size, int32_t baseType, int32_t low, int32_t high, int32_t range) {
    recording::Type t;
    t.op = "genOrdType";
    t.form = form;
    t.size = size;
    t.base = baseType;
    t.low = low;
    t.high = high;
    t.range = range;
    return rec("genOrdType", newType(t), s(form), s(size), s(baseType), s(low), s(high), s(range));
}

int32_t BE::genRealType(int32_t size, int32_t subtype) {
    recording::Type t;
    t.op = "genRealType";
    t.form = S::TF_REAL;
    t.size = size;
    // The subtype of a real type has no field of its own and is kept in range.
    t.range = subtype;
    return rec("genRealType", newType(t), s(size), s(subtype));
}

int32_t BE::genLStringType() {
    recording::Type t;
    t.op = "genLStringType";
    t.form = S::TF_LSTRING;
    return rec("genLStringType", newType(t));
}

int32_t BE::genVoidType() {
    recording::Type t;
    t.op = "genVoidType";
    t.form = S::TF_VOID;
    return rec("genVoidType", newType(t));
}

int32_t BE::genPointerType(int32_t target) {
    recording::Type t;
    t.op = "genPointerType";
    t.form = S::TF_POINTER;
    // For pointer types, base holds the type pointed to.
    t.base = target;
    return rec("genPointerType", newType(t), s(target));
}

int32_t BE::genArrayType(int32_t count, int32_t indexType, int32_t elemType) {
    recording::Type t;
    t.op = "genArrayType";
    t.form = S::TF_ARRAY;
    t.count = count;
    t.indexType = indexType;
    t.elemType = elemType;
    return rec("genArrayType", newType(t), s(count), s(indexType), s(elemType));
}

int32_t BE::genObjectType(int32_t unit, int32_t flags) {
    recording::Type t;
    t.op = "genObjectType";
    t.form = S::TF_OBJECT;
    t.unit = unit;
    t.flags = flags;
    return rec("genObjectType", newType(t), s(unit), s(flags));
}

// Copies the ancestor's counters as they stand now. With nextSlot 5 and nextAdr 20 there, this
// type's first new slot is 5 and its first address is 20 or above. Call it after the ancestor is
// laid out and before newSlot or newAdr on this type, since it overwrites both counters. An
// unknown ancestor leaves them unchanged.
void BE::setAncestor(int32_t type, int32_t ancestor) {
    rec("setAncestor", 0, s(type), s(ancestor));
    recording::Type& t = R().types[type];
    t.ancestor = ancestor;
    if (const recording::Type* a = R().type(ancestor)) {
        t.nextSlot = a->nextSlot;
        t.nextAdr = a->nextAdr;
    }
}

void BE::addField(int32_t type, int32_t sym) {
    rec("addField", 0, s(type), s(sym));
    R().types[type].fields.push_back(sym);
}

int32_t BE::firstField(int32_t type) {
    const recording::Type* t = R().type(type);
    return t != nullptr && !t->fields.empty() ? t->fields.front() : 0;
}

// A symbol does not know its owner, so the member lists of all types are searched. The first list
// holding the symbol decides, which is why a member should be added to one type only. Returns 0
// after the last member and for a symbol in no list.
int32_t BE::nextField(int32_t sym) {
    for (const auto& [h, t] : R().types) {
        auto it = std::find(t.fields.begin(), t.fields.end(), sym);
        if (it != t.fields.end()) return ++it == t.fields.end() ? 0 : *it;
    }
    return 0;
}

// The post-increment returns the slot just taken, so a type without an ancestor starts at slot 0.
int32_t BE::newSlot(int32_t type) { return rec("newSlot", R().types[type].nextSlot++, s(type)); }

int32_t BE::newAdr(int32_t type, int32_t size) {
    recording::Type& t = R().types[type];
    int32_t align = size > 0 ? size : 1;
    // Rounds up to the next multiple of the size. With nextAdr 12 and size 8, (12 + 7) / 8 * 8
    // gives address 16, and nextAdr becomes 24. The gap from 12 to 15 is not reused. Size 0 is
    // aligned to 1, which avoids a division by zero, and takes no room.
    int32_t a = (t.nextAdr + align - 1) / align * align;
    t.nextAdr = a + size;
    return rec("newAdr", a, s(type), s(size));
}

void BE::addVMT(int32_t type) {
    rec("addVMT", 0, s(type));
    R().types[type].vmtAdded = true;
}

// Makes a new symbol on each call, so two requests for the same type give different handles.
// Compare their type, not the handles.
int32_t BE::VMT(int32_t type) {
    int32_t h = R().fresh();
    recording::Sym sy;
    sy.kind = S::SY_VMT;
    sy.type = type;
    R().syms[h] = sy;
    return rec("VMT", h, s(type));
}

// This is the next free address without padding at the end: a root object whose only field has one
// byte, at 8, has size 9. Ask after all fields have their addresses, or the size comes out too
// small.
int32_t BE::instanceSize(int32_t type) {
    const recording::Type* t = R().type(type);
    return rec("instanceSize", t != nullptr ? t->nextAdr : 0, s(type));
}

// Gives the unit handle, not the unit symbol. A symbol that was not imported has importedFrom 0,
// which finds no symbol and yields 0.
int32_t BE::unit(int32_t sym) {
    const recording::Sym* sy = R().sym(sym);
    const recording::Sym* u = sy != nullptr ? R().sym(sy->importedFrom) : nullptr;
    return u != nullptr ? u->value : 0;
}

int32_t BE::genProcedureType(int32_t resultType, int32_t zero, int32_t flags) {
    recording::Type t;
    t.op = "genProcedureType";
    t.form = S::TF_PROCEDURE;
    t.result = resultType;
    t.flags = flags;
    return rec("genProcedureType", newType(t), s(resultType), s(zero), s(flags));
}

void BE::addLocalSymbol(int32_t procType, int32_t sym) {
    rec("addLocalSymbol", 0, s(procType), s(sym));
    R().types[procType].locals.push_back(sym);
}

// Level 1 marks it as a local. It has no name, object or key, so only the handle identifies it.
int32_t BE::genTempVar(int32_t type) {
    int32_t h = R().fresh();
    recording::Sym sy;
    sy.kind = S::SY_VAR;
    sy.level = 1;
    sy.type = type;
    R().syms[h] = sy;
    return rec("genTempVar", h, s(type));
}

int32_t BE::genJavaLockType() {
    recording::Type t;
    t.op = "genJavaLockType";
    t.form = S::TF_RECORD;
    return rec("genJavaLockType", newType(t));
}

int32_t BE::genJNIType(int32_t procType) {
    // Works on a copy, which keeps the result type and flags. The parameters are cleared so the
    // caller can add its own list without touching the original procedure type.
    recording::Type t = R().types[procType];
    t.op = "genJNIType";
    t.locals.clear();
    return rec("genJNIType", newType(t), s(procType));
}

int32_t BE::genUnit() {
    int32_t h = R().fresh();
    R().units[h] = recording::Unit{};
    return rec("genUnit", h);
}

void BE::setUnitSymbol(int32_t unit, int32_t unitSym) {
    rec("setUnitSymbol", 0, s(unit), s(unitSym));
    R().units[unit].symbol = unitSym;
}

void BE::addUsedUnit(int32_t unit, int32_t unitSym) {
    rec("addUsedUnit", 0, s(unit), s(unitSym));
    R().units[unit].used.push_back(unitSym);
}

void BE::addGlobalSymbol(int32_t unit, int32_t sym) {
    rec("addGlobalSymbol", 0, s(unit), s(sym));
    R().units[unit].globals.push_back(sym);
}

// Goes to the call log only; the mains of a compilation are filled by makeMain.
void BE::setMainSymbol(int32_t unit, int32_t sym) { rec("setMainSymbol", 0, s(unit), s(sym)); }

void BE::beginCompilation(const ByteArray& source, const ByteArray& outdir, int32_t sourceLength, int32_t zero,
                          int32_t debugInfo) {
    recording::Compilation c;
    c.source = str(source).substr(0, static_cast<size_t>(std::max(0, sourceLength)));
    c.outdir = str(outdir);
    c.debugInfo = debugInfo;
    // From here on the per-class operations go to this record. endCompilation does not remove it,
    // so it stays current until the next beginCompilation.
    R().compilations.push_back(c);
    rec("beginCompilation", 0, c.source, c.outdir, s(sourceLength), s(zero), s(debugInfo));
}

int32_t BE::toggleDbgOption(int32_t letter) {
    // Shares one string with toggleCompOption, so the order across both kinds is kept. A letter
    // toggled twice appears twice; the resulting on or off state is not worked out.
    if (auto* c = current()) c->options += static_cast<char>(letter);
    return rec("toggleDbgOption", 0, s(letter));
}

int32_t BE::toggleCompOption(int32_t letter) {
    if (auto* c = current()) c->options += static_cast<char>(letter);
    return rec("toggleCompOption", 0, s(letter));
}

void BE::beginUnit(int32_t unit) {
    rec("beginUnit", 0, s(unit));
    if (auto* c = current()) c->unit = unit;
}

void BE::genFunction(int32_t proc, int32_t body, int32_t firstLine, int32_t lastLine) {
    rec("genFunction", 0, s(proc), s(body), s(firstLine), s(lastLine));
    if (auto* c = current()) c->functions.push_back({proc, body, firstLine, lastLine});
}

void BE::makeMain(int32_t proc) {
    rec("makeMain", 0, s(proc));
    if (auto* c = current()) c->mains.push_back(proc);
}

void BE::makeRoot(int32_t sym) {
    rec("makeRoot", 0, s(sym));
    if (auto* c = current()) c->roots.push_back(sym);
}

void BE::makeImported(int32_t table) {
    rec("makeImported", 0, s(table));
    if (auto* c = current()) c->imported.push_back(table);
}

void BE::makeImplemented(int32_t table, int32_t slot) {
    rec("makeImplemented", 0, s(table), s(slot));
    if (auto* c = current()) c->implemented.emplace_back(table, slot);
}

void BE::exportBaseClasses(int32_t classTable, int32_t stringTable) {
    rec("exportBaseClasses", 0, s(classTable), s(stringTable));
}

// The record only notes that a startup was asked for; the arguments are found in the call log.
void BE::genStartup(int32_t unitSym, int32_t type, int32_t proc) {
    rec("genStartup", 0, s(unitSym), s(type), s(proc));
    if (auto* c = current()) c->started = true;
}

void BE::endCompilation(int32_t unit, int32_t type, int32_t superTable, int32_t clinit) {
    rec("endCompilation", 0, s(unit), s(type), s(superTable), s(clinit));
    if (auto* c = current()) {
        c->ended = true;
        c->type = type;
        c->superTable = superTable;
        c->clinit = clinit;
    }
}

// Stores the arguments as integers in the node, in the order written. The log entry gets only the
// operation and the handle, so look in nodes for the arguments. The order matters: type, base,
// index, setLeft and setRight read or write fixed positions.
#define TW_REC_NODE(op, ...) \
    return rec(op, newNode(op, {__VA_ARGS__}))

int32_t BE::genConstNode(int32_t kind, int32_t flags, int32_t type, int32_t value) {
    TW_REC_NODE("genConstNode", kind, flags, type, value);
}
int32_t BE::genOpNode(int32_t kind, int32_t flags, int32_t type, int32_t sideEffects, int32_t left, int32_t right) {
    TW_REC_NODE("genOpNode", kind, flags, type, sideEffects, left, right);
}
int32_t BE::genFldNode(int32_t kind, int32_t flags, int32_t type, int32_t sideEffects, int32_t offset, int32_t base,
                       int32_t index, int32_t scale) {
    TW_REC_NODE("genFldNode", kind, flags, type, sideEffects, offset, base, index, scale);
}
int32_t BE::genStmtNode(int32_t kind, int32_t flags, int32_t type, int32_t left, int32_t right, int32_t line) {
    TW_REC_NODE("genStmtNode", kind, flags, type, left, right, line);
}
int32_t BE::genIfNode(int32_t kind, int32_t flags, int32_t type, int32_t cond, int32_t thenPart, int32_t line,
                      int32_t elsePart) {
    TW_REC_NODE("genIfNode", kind, flags, type, cond, thenPart, line, elsePart);
}
int32_t BE::genLoopNode(int32_t kind, int32_t flags, int32_t type, int32_t cond, int32_t body, int32_t line) {
    TW_REC_NODE("genLoopNode", kind, flags, type, cond, body, line);
}
int32_t BE::genCForNode(int32_t kind, int32_t flags, int32_t type, int32_t cond, int32_t body, int32_t step,
                        int32_t line) {
    TW_REC_NODE("genCForNode", kind, flags, type, cond, body, step, line);
}
int32_t BE::genCaseNode(int32_t kind, int32_t flags, int32_t type, int32_t selector, int32_t defaultPart, int32_t line,
                        int32_t labels, int32_t alternatives, int32_t body) {
    TW_REC_NODE("genCaseNode", kind, flags, type, selector, defaultPart, line, labels, alternatives, body);
}
// Alternatives and labels form chains through their first argument, next, and carry no kind, flags
// or type.
int32_t BE::genCaseAlt(int32_t next, int32_t stmt, int32_t label) { TW_REC_NODE("genCaseAlt", next, stmt, label); }
int32_t BE::genCaseLabel(int32_t next, int32_t low, int32_t high, int32_t alternative) {
    TW_REC_NODE("genCaseLabel", next, low, high, alternative);
}
int32_t BE::genOnNode(int32_t kind, int32_t flags, int32_t type, int32_t handler, int32_t next, int32_t line,
                      int32_t excType, int32_t excVar) {
    TW_REC_NODE("genOnNode", kind, flags, type, handler, next, line, excType, excVar);
}
int32_t BE::genJNIRef(int32_t sym) { TW_REC_NODE("genJNIRef", sym); }
#undef TW_REC_NODE

void BE::setLabel(int32_t label, int32_t stmt) {
    // Keeps one statement per label; setting the same label again replaces the earlier one.
    rec("setLabel", 0, s(label), s(stmt));
    R().labels[label] = stmt;
}
void BE::refLabel(int32_t label) { rec("refLabel", 0, s(label)); }

int32_t BE::stmtConcat(int32_t list, int32_t stmt) {
    // Each concatenation is a new list, so an earlier list handle keeps its statements.
    // A single statement given as the list is a list of that one statement.
    std::vector<int32_t> items;
    // With list 0 and statement 5 the result is {5}; adding 6 to that gives a new list {5, 6},
    // while the first still reads {5}. If 4 is a plain statement node, joining 4 and 5 gives {4,
    // 5}.
    if (auto it = R().nodes.find(list); it != R().nodes.end() && it->second.op == "stmtList") items = it->second.args;
    else if (list != 0) items.push_back(list);
    // The statement is added as one item: a list given here is nested, not flattened, and a 0 is
    // added too.
    items.push_back(stmt);
    return rec("stmtConcat", newNode("stmtList", items), s(list), s(stmt));
}

// Changes the node in place, so every list or parent holding its handle sees the new child.
// Position 3 is the left part of a statement node and the condition of an if or loop node. A node
// with fewer arguments is left as it is.
void BE::setLeft(int32_t node, int32_t child) {
    rec("setLeft", 0, s(node), s(child));
    auto& a = R().nodes[node].args;
    if (a.size() > 3) a[3] = child;
}

void BE::setRight(int32_t node, int32_t child) {
    rec("setRight", 0, s(node), s(child));
    auto& a = R().nodes[node].args;
    // Position 4 is the right part of a statement node, the then part of an if node and the body
    // of a loop node.
    if (a.size() > 4) a[4] = child;
}

int32_t BE::genClassRef(const ByteArray& name, int32_t length) {
    int32_t h = R().fresh();
    recording::Sym sy;
    sy.kind = S::SY_TYPE;
    sy.name = str(name);
    R().syms[h] = sy;
    return rec("genClassRef", h, sy.name, s(length));
}

int32_t BE::getHelperFunction(const ByteArray& name, int32_t length) {
    // Reuses the symbol of an earlier request, so one helper has one handle however often it is
    // asked for. Level -1 together with a null object marks helpers and keeps them apart from
    // external procedures made for real methods.
    for (const auto& [h, sy] : R().syms)
        if (sy.kind == S::SY_EXTPROC && sy.level == -1 && sy.obj == nullptr && sy.name == str(name))
            return rec("getHelperFunction", h, sy.name, s(length));
    int32_t h = R().fresh();
    recording::Sym sy;
    sy.kind = S::SY_EXTPROC;
    sy.level = -1;
    sy.name = str(name);
    R().syms[h] = sy;
    return rec("getHelperFunction", h, sy.name, s(length));
}

int32_t BE::reflectField(const ByteArray& sig, int32_t sigLength, const ByteArray& name, int32_t nameLength,
                         int32_t typeCode, int32_t modifiers, int32_t address, int32_t sym) {
    // The new handle has no entry in any table; it only lets later calls refer to this
    // description. The same holds for reflectMethod and reflectConstructor.
    return rec("reflectField", R().fresh(), str(sig), str(name), s(typeCode), s(modifiers), s(address), s(sym));
}

int32_t BE::reflectMethod(const ByteArray& sig, int32_t sigLength, const ByteArray& excSig, int32_t excSigLength,
                          const ByteArray& name, int32_t nameLength, int32_t resultTypeCode, int32_t modifiers,
                          int32_t slot, int32_t proc) {
    return rec("reflectMethod", R().fresh(), str(sig), str(excSig), str(name), s(resultTypeCode), s(modifiers),
               s(slot), s(proc));
}

int32_t BE::reflectConstructor(const ByteArray& sig, int32_t sigLength, const ByteArray& excSig, int32_t excSigLength,
                               int32_t modifiers, int32_t slot, int32_t proc) {
    return rec("reflectConstructor", R().fresh(), str(sig), str(excSig), s(modifiers), s(slot), s(proc));
}

void BE::reflectClass(const ByteArray& sig, int32_t sigLength, int32_t modifiers, int32_t owner,
                      const std::vector<int32_t>& nested) {
    std::string list;
    // The handles are joined into a single log argument: 4 and 9 become "4 9", and no nested
    // classes give an empty string.
    for (int32_t n : nested) list += (list.empty() ? "" : " ") + std::to_string(n);
    rec("reflectClass", 0, str(sig), s(modifiers), s(owner), list);
}

}  // namespace compiler::native
