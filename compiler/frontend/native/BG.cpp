/*
 * Passes the back-end operations on to BE and, around the calls, checks some arguments, writes a
 * trace and compares VMT layouts with those of earlier runs. A forwarder calls BE before it
 * traces, so an operation that throws leaves no trace line. genSym stores each handle's name in
 * syms, from which later trace lines and VMT files take it. With the VMT check on, a type has to
 * pass through genObjectType, setSymbol, any vmtLog calls and addVMT in that order, which create,
 * name, fill and close its record in vmts. This state is static and lasts until reset.
 */
#include "compiler/frontend/native/BG.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "compiler/frontend/native/ExprConstants.h"
#include "compiler/frontend/native/SymtabConstants.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/Convert.h"
#include "compiler/util/TraceStreams.h"

namespace compiler::native {

// Symbol handle to the name given to genSym. Handles of types, nodes and units get no entry of
// their own from the forwarders here.
std::unordered_map<int32_t, ByteArray> BG::syms;
// One record per object type, keyed by type handle. Its file name is empty until setSymbol, and
// its stream is null until the first openRecord. Closing leaves the record in place, so a vmtLog
// after addVMT would start the bare file anew.
std::unordered_map<int32_t, VMTInfo> BG::vmts;
// Set before VMTClash is thrown, so the clash stays known even when the exception is caught
// further up. Only reset clears it in this code.
bool BG::vmtClashed = false;

namespace {

// Read afresh at each call, so a change of Proj::cur or its switches takes effect at once. Without
// a current project both the trace and the VMT check are off.
bool printTree() { return Proj::cur != nullptr && Proj::cur->switches->printTree; }
bool checkVMT() { return Proj::cur != nullptr && Proj::cur->switches->checkVMT; }

// The message is an ordinary argument, so it is built even when ok holds. A failed check with
// "ngl468" throws "assertion failed: ngl468"; with no text the colon is left out too.
void check(bool ok, const std::string& what = "") {
    if (!ok) throw CompilerError(what.empty() ? "assertion failed" : "assertion failed: " + what);
}

// Copies the bytes one for one without any change of encoding; they reach trace lines and file
// names as they are.
std::string text(const ByteArray& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One trace line in the making: "BE.", the operation, the traced arguments.
class Line {
public:
    // The closing parenthesis is added only by done(), so Line("genOrdType").dec(1).dec(4) ends up
    // as BE.genOrdType(1,4).
    explicit Line(const char* op) : s_(std::string("BE.") + op + "(") {}
    // The separator goes in front of the new argument and is dropped for the first one. A flag
    // decides this rather than the text so far, so an empty first argument still counts: add("")
    // and then dec(3) give "(,3)".
    Line& add(const std::string& arg, const char* sep = ",") {
        if (!first_) s_ += sep;
        s_ += arg;
        first_ = false;
        return *this;
    }
    Line& dec(int64_t v) { return add(std::to_string(v)); }
    // std::to_string would keep just six decimals and show 1e-9 as 0.000000, so doubles take their
    // own conversion.
    Line& real(double v) { return add(javaDoubleToString(v)); }
    Line& hex(int32_t v) { return add(BG::hex(v)); }
    Line& expl(int32_t v) { return add(BG::explain(v)); }
    // kindName throws for a kind it has no name for. As lines are built only while tracing, such a
    // kind raises this error only with the trace on, and after BE has already done the operation.
    Line& kind(int32_t v) { return add(BG::kindName(v)); }
    // Works on a copy and leaves the line open. An operation without arguments comes out as
    // BE.genUnit().
    std::string done() const { return s_ + ")"; }

private:
    std::string s_;
    bool first_ = true;
};

// Traces a call with a result when the trace is on.
template <typename Build>
void traceResult(int32_t r, Build build) {
    // build is a callable that returns a Line. It runs only past this test, so without the trace
    // no strings are put together and no names looked up.
    if (!printTree()) return;
    BG::xxx(r, build().done());
}
// The counterpart for operations without a result; the line then has no "handle =" in front.
template <typename Build>
void tracePlain(Build build) {
    if (!printTree()) return;
    BG::xxx(build().done());
}

// Indexed directly by symbol kind, so the order must follow the SY_ constants. kindName bounds the
// index by SY_RESSTRING and not by the length of this array: a kind added below that constant
// needs its name at the same position here, or later names shift and the last index runs past the
// end.
const char* const kSymKindNames[] = {"SY_VAR",    "SY_PAR",         "SY_VARPAR",   "SY_RESPTR",    "SY_ABSVAR",
                                     "SY_THREADVAR", "SY_CONST",    "SY_VMT",      "SY_STRUCTCONST", "SY_PROC",
                                     "SY_FORWPROC", "SY_EXTPROC",   "SY_STDPROC",  "SY_FIELD",     "SY_METHOD",
                                     "SY_CONSTRUCTOR", "SY_DESTRUCTOR", "SY_PROPERTY", "SY_TYPE",   "SY_LABEL",
                                     "SY_UNIT"};

// Built from the TW_NODE_KINDS list by turning each entry into a string, so it follows that list
// by itself. The index is the kind less NK_NULL.
const char* const kNodeKindNames[] = {
#define TW_NODE_KIND_NAME(name) #name,
    TW_NODE_KINDS(TW_NODE_KIND_NAME)
#undef TW_NODE_KIND_NAME
};

}  // namespace

// Takes the operation trace only; the progress messages on VMT files go to TraceOut instead.
std::ostream& BG::dump() { return NativeTraceOut(); }


// Handles are chosen by the back end and may come up again in a later compilation, where a
// leftover name would be printed beside the wrong handle. Clearing vmts also destroys streams
// still open, which closes their files; those keep their bare names and are not compared.
void BG::reset() {
    syms.clear();
    vmts.clear();
    vmtClashed = false;
}

// Lower-case digits without prefix or leading zeros.
std::string BG::hex(int32_t v) {
    static const char digits[] = "0123456789abcdef";
    // The shift below must bring in zeros. As an unsigned value, -1 gives eight digits, ffffffff,
    // and the loop ends; a signed shift would keep it at -1 for ever.
    uint32_t u = static_cast<uint32_t>(v);
    std::string s;
    // The test comes last so that 0 still yields one digit, "0".
    do {
        // Digits come out lowest first and are therefore put in front. For 26 the first round
        // gives 26 & 15 = 10, "a", and leaves 1; the second puts "1" before it: "1a".
        s.insert(s.begin(), digits[u & 15]);
        u >>= 4;
    } while (u != 0);
    return s;
}

// Handle 26 with the name Foo gives "1a[Foo]"; a handle without a name gives just "1a". The lookup
// uses find, because operator[] would add an empty name for each unknown handle.
std::string BG::explain(int32_t v) {
    auto it = syms.find(v);
    if (it == syms.end()) return hex(v);
    return hex(v) + "[" + text(it->second) + "]";
}

std::string BG::explain(const ByteArray& name) { return "[" + text(name) + "]"; }

std::string BG::symName(int32_t sym) {
    auto it = syms.find(sym);
    return it == syms.end() ? std::string("???") : text(it->second);
}

// Serves symbol and node kinds alike, which works as long as the two ranges do not overlap: a
// number in both would get the symbol name, since that range is tried first.
std::string BG::kindName(int32_t kind) {
    // SY_RESSTRING has no name: nothing passes it.
    if (kind >= 0 && kind < SymtabConstants::SY_RESSTRING) return kSymKindNames[kind];
    // nodeKinds is the exclusive upper bound, and NK_NULL itself maps to entry 0.
    if (kind >= ExprConstants::NK_NULL && kind < ExprConstants::nodeKinds)
        return kNodeKindNames[kind - ExprConstants::NK_NULL];
    // Reached by a kind in neither range, SY_RESSTRING among them unless it falls in the node
    // range.
    throw CompilerError();
}

// Tests the switch itself, so it can also be called directly. The line ends in "\n" without a
// flush; genStartup and endCompilation flush what has gathered.
void BG::xxx(const std::string& text) {
    if (printTree()) dump() << "    " << text << "\n";
}

// The result 26 of genUnit is traced as "1a = BE.genUnit()", indented by four spaces.
void BG::xxx(int32_t v, const std::string& text) {
    if (printTree()) dump() << "    " << hex(v) << " = " << text << "\n";
}

// Falls back to the current directory when there is no project, no native output directory, or an
// empty one, so the result can be joined with a file name in each case.
std::string BG::outputDir() {
    if (Proj::cur == nullptr || Proj::cur->nativeOutdir == nullptr) return ".";
    std::string d = Proj::cur->nativeOutdir->toString();
    return d.empty() ? "." : d;
}

// VMT trace files

void BG::vmtAlloc(int32_t type) {
    // operator[] creates the record or finds the one left under the same handle. Clearing the name
    // and dropping the stream makes a reused record start like a new one, so nothing is logged
    // until setSymbol names its file.
    VMTInfo& r = vmts[type];
    r.f.clear();
    r.out.reset();
    TraceOut() << "allocating vmt" << std::endl;
}

void BG::vmtFillIn(int32_t type, int32_t sym) {
    auto it = vmts.find(type);
    if (it != vmts.end()) it->second.f = (std::filesystem::path(outputDir()) / symName(sym)).string();
    TraceOut() << "creating vmt file: " << symName(sym) << std::endl;
}

namespace {
// A record with a file name, its stream open; none when the type has no
// record or its file was never named (the translators always name it first).
VMTInfo* openRecord(int32_t type) {
    auto it = BG::vmts.find(type);
    if (it == BG::vmts.end() || it->second.f.empty()) return nullptr;
    VMTInfo& r = it->second;
    // Opened on first use, which drops what an interrupted run left under the bare name. Binary
    // mode keeps the CR and LF of vmtLog unchanged on each platform. As vmtClose comes through
    // here too, a type without logged entries still gets an empty file to compare.
    if (!r.out) r.out = std::make_unique<std::ofstream>(r.f, std::ios::binary | std::ios::trunc);
    // The pointer stays valid while other types are added, since a rehash of an unordered_map does
    // not move its elements; vmts.clear() ends it.
    return &r;
}
}  // namespace

// Adds one line, the name of sym followed by CR and LF. The order of the calls thus becomes part
// of the layout that vmtClose compares.
void BG::vmtLog(int32_t type, int32_t sym) {
    VMTInfo* r = openRecord(type);
    if (r == nullptr) return;
    // Write errors are left to the comparison, which sees what reached the disk.
    std::string name = symName(sym);
    r->out->write(name.data(), static_cast<std::streamsize>(name.size()));
    r->out->put(static_cast<char>(CR));
    r->out->put(static_cast<char>(LF));
}

// For a type Foo in directory out, the new file is out/Foo and the one kept from before
// out/Foo.vmt. With no earlier file, or an equal one, the new file takes the .vmt name; otherwise
// both stay and VMTClash is thrown.
void BG::vmtClose(int32_t type) {
    VMTInfo* r = openRecord(type);
    if (r == nullptr) return;
    // Has to come before the comparison: until the stream is closed, the last entries may sit in
    // its buffer and the file would read as too short.
    r->out->close();
    r->out.reset();
    std::string fresh = r->f;
    std::string earlier = fresh + ".vmt";
    TraceOut() << "closing vmt file: " << std::filesystem::path(fresh).filename().string() << ".vmt" << std::endl;
    std::error_code ec;
    // With the error code, exists reports false instead of throwing when the path cannot be
    // examined; the rename is then tried and brings up any failure.
    if (std::filesystem::exists(earlier, ec) && !same(fresh, earlier)) {
        TraceOut() << "\n\n !!! PANIC: VMT CLASH !!! \n\n" << std::endl;
        vmtClashed = true;
        // The earlier file stays, and the new one beside it under its bare name.
        throw VMTClash(earlier);
    }
    // The rename replaces the earlier file in one step: when it fails, the
    // earlier file is still there and the failure is an error.
    std::filesystem::rename(fresh, earlier, ec);
    // The error-code form of rename does not throw, so without this test the run would go on with
    // the layout left under its bare name.
    if (ec) throw CompilerError("cannot rename " + fresh + " to " + earlier + ": " + ec.message());
}

// Returns false for a file that is missing, not a regular file or cannot be opened. An empty file
// is a success with empty bytes. On failure the content of bytes is not to be used.
bool BG::readAll(const std::string& file, ByteArray& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    // Stream-buffer iterators deliver raw bytes; formatted input with >> would skip the
    // whitespace. assign replaces whatever the caller's array held.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool BG::same(const std::string& a, const std::string& b) {
    ByteArray x, y;
    // A file that cannot be read cannot be shown to agree.
    if (!readAll(a, x) || !readAll(b, y)) return false;
    // Compares length and then bytes, so two empty files agree, while a missing last line or
    // another order does not.
    return x == y;
}

// Forwarding operations

void BG::init() { BE::init(); }

int32_t BG::genLong(int64_t value) {
    // The call comes first because the trace line begins with the handle it returns. The
    // forwarders below follow the same pattern.
    int32_t r = BE::genLong(value);
    traceResult(r, [&] { return Line("genLong").dec(value); });
    return r;
}

int32_t BG::genDouble(double value) {
    int32_t r = BE::genDouble(value);
    traceResult(r, [&] { return Line("genDouble").real(value); });
    return r;
}

int32_t BG::genSym(int32_t kind, int32_t flags, int32_t level, int32_t index, int32_t type, int32_t value, Obj* obj,
                   const ByteArray& name, int32_t nameLength) {
    // name goes on whole together with nameLength; the two are not compared here.
    int32_t r = BE::genSym(kind, flags, level, index, type, value, obj, name, nameLength);
    traceResult(r, [&] {
        return Line("genSym")
            .kind(kind)
            .dec(flags)
            .dec(level)
            .dec(index)
            .hex(type)
            .expl(value)
            .add(obj != nullptr ? obj->toString() : std::string("null"))
            .add(text(name))
            .dec(nameLength);
    });
    // Done whether or not the trace is on, since vmtFillIn and vmtLog also need the names. It
    // comes after the trace line, so a value argument equal to r would not yet show the new name.
    // If the back end returns a handle twice, the later name replaces the earlier.
    syms[r] = name;
    return r;
}

// Passed on without trace, like the other plain queries such as info, val, base and firstField.
Obj* BG::feSymbol(int32_t sym) { return BE::feSymbol(sym); }

void BG::addImportedSymbol(int32_t unitSym, int32_t sym) {
    BE::addImportedSymbol(unitSym, sym);
    tracePlain([&] { return Line("addImportedSymbol").expl(unitSym).expl(sym); });
}

int32_t BG::type(int32_t symOrNode) {
    // Neither the argument nor the result may be 0, so callers can use the type without testing
    // it. The short texts tell the two failures apart.
    check(symOrNode != 0, "ngl468");
    int32_t r = BE::type(symOrNode);
    check(r != 0, "ngl470");
    return r;
}

int32_t BG::info(int32_t sym) {
    // Only the argument is checked; a result of 0 goes back to the caller as it is.
    check(sym != 0, "ngl478");
    return BE::info(sym);
}

// These three take any handle, 0 included, and leave it to the back end.
int32_t BG::val(int32_t sym) { return BE::val(sym); }
int32_t BG::base(int32_t node) { return BE::base(node); }
int32_t BG::index(int32_t node) { return BE::index(node); }

int32_t BG::genStringConst(int32_t zero, const std::u16string& chars, int32_t count) {
    int32_t r = BE::genStringConst(zero, chars, count);
    // The trace is a byte stream, so the UTF-16 text is converted first. count is printed as
    // passed and can differ from the bytes shown: é is one UTF-16 unit but two bytes in UTF-8.
    traceResult(r, [&] { return Line("genStringConst").dec(zero).add(Convert::utf8(chars)).dec(count); });
    return r;
}

void BG::setSymbol(int32_t type, int32_t sym) {
    BE::setSymbol(type, sym);
    tracePlain([&] { return Line("setSymbol").expl(type).expl(sym); });
    // Names the layout file after the symbol, so this has to happen before the first vmtLog for
    // the type; entries logged earlier are dropped because openRecord finds no file name.
    if (checkVMT()) vmtFillIn(type, sym);
}

int32_t BG::symbol(int32_t type) {
    check(type != 0, "ngl515");
    return BE::symbol(type);
}

int32_t BG::genOrdType(int32_t form, int32_t size, int32_t baseType, int32_t low, int32_t high, int32_t range) {
    int32_t r = BE::genOrdType(form, size, baseType, low, high, range);
    // baseType is printed in decimal, while results and explained handles are in hexadecimal. To
    // match lines by hand, handle 26 has to be sought as 26 here and as 1a elsewhere.
    traceResult(r, [&] { return Line("genOrdType").dec(form).dec(size).dec(baseType).dec(low).dec(high).dec(range); });
    return r;
}

int32_t BG::genRealType(int32_t size, int32_t subtype) {
    int32_t r = BE::genRealType(size, subtype);
    traceResult(r, [&] { return Line("genRealType").dec(size).dec(subtype); });
    return r;
}

int32_t BG::genLStringType() {
    int32_t r = BE::genLStringType();
    traceResult(r, [&] { return Line("genLStringType"); });
    return r;
}

int32_t BG::genVoidType() {
    int32_t r = BE::genVoidType();
    traceResult(r, [&] { return Line("genVoidType"); });
    return r;
}

int32_t BG::genPointerType(int32_t target) {
    int32_t r = BE::genPointerType(target);
    traceResult(r, [&] { return Line("genPointerType").dec(target); });
    return r;
}

int32_t BG::genArrayType(int32_t count, int32_t indexType, int32_t elemType) {
    int32_t r = BE::genArrayType(count, indexType, elemType);
    traceResult(r, [&] { return Line("genArrayType").dec(count).dec(indexType).dec(elemType); });
    return r;
}

int32_t BG::genObjectType(int32_t unit, int32_t flags) {
    int32_t r = BE::genObjectType(unit, flags);
    traceResult(r, [&] { return Line("genObjectType").expl(unit).dec(flags); });
    // Must follow the BE call, since the record is keyed by the handle just returned.
    if (checkVMT()) vmtAlloc(r);
    return r;
}

void BG::setAncestor(int32_t type, int32_t ancestor) {
    BE::setAncestor(type, ancestor);
    tracePlain([&] { return Line("setAncestor").expl(type).expl(ancestor); });
}

void BG::addField(int32_t type, int32_t sym) {
    BE::addField(type, sym);
    tracePlain([&] { return Line("addField").expl(type).expl(sym); });
}

int32_t BG::firstField(int32_t type) { return BE::firstField(type); }
int32_t BG::nextField(int32_t sym) { return BE::nextField(sym); }

int32_t BG::newSlot(int32_t type) {
    int32_t r = BE::newSlot(type);
    traceResult(r, [&] { return Line("newSlot").hex(type); });
    return r;
}

int32_t BG::newAdr(int32_t type, int32_t size) {
    int32_t r = BE::newAdr(type, size);
    traceResult(r, [&] { return Line("newAdr").hex(type).dec(size); });
    return r;
}

void BG::addVMT(int32_t type) {
    BE::addVMT(type);
    tracePlain([&] { return Line("addVMT").hex(type); });
    // Closes the layout, so each vmtLog for the type has to come before addVMT. A VMTClash leaves
    // from here, after BE has added the table and the trace line is written.
    if (checkVMT()) vmtClose(type);
}

int32_t BG::VMT(int32_t type) {
    int32_t r = BE::VMT(type);
    traceResult(r, [&] { return Line("VMT").dec(type); });
    return r;
}

int32_t BG::instanceSize(int32_t type) {
    int32_t r = BE::instanceSize(type);
    traceResult(r, [&] { return Line("instanceSize").dec(type); });
    return r;
}

int32_t BG::unit(int32_t sym) { return BE::unit(sym); }

int32_t BG::genProcedureType(int32_t resultType, int32_t zero, int32_t flags) {
    int32_t r = BE::genProcedureType(resultType, zero, flags);
    traceResult(r, [&] { return Line("genProcedureType").hex(resultType).dec(zero).dec(flags); });
    return r;
}

void BG::addLocalSymbol(int32_t procType, int32_t sym) {
    BE::addLocalSymbol(procType, sym);
    tracePlain([&] { return Line("addLocalSymbol").hex(procType).expl(sym); });
}

int32_t BG::genTempVar(int32_t type) {
    int32_t r = BE::genTempVar(type);
    traceResult(r, [&] { return Line("genTempVar").expl(type); });
    return r;
}

int32_t BG::genJavaLockType() {
    int32_t r = BE::genJavaLockType();
    traceResult(r, [&] { return Line("genJavaLockType"); });
    return r;
}

int32_t BG::genJNIType(int32_t procType) {
    int32_t r = BE::genJNIType(procType);
    traceResult(r, [&] { return Line("genJNIType").expl(procType); });
    return r;
}

int32_t BG::genUnit() {
    int32_t r = BE::genUnit();
    traceResult(r, [&] { return Line("genUnit"); });
    return r;
}

void BG::setUnitSymbol(int32_t unit, int32_t unitSym) {
    BE::setUnitSymbol(unit, unitSym);
    tracePlain([&] { return Line("setUnitSymbol").hex(unit).expl(unitSym); });
}

void BG::addUsedUnit(int32_t unit, int32_t unitSym) {
    // Both checks run before the call, so a zero handle raises CompilerError here and does not
    // reach the back end.
    check(unit != 0, "ngl703");
    check(unitSym != 0, "ngl704");
    BE::addUsedUnit(unit, unitSym);
    tracePlain([&] { return Line("addUsedUnit").hex(unit).expl(unitSym); });
}

void BG::addGlobalSymbol(int32_t unit, int32_t sym) {
    BE::addGlobalSymbol(unit, sym);
    tracePlain([&] { return Line("addGlobalSymbol").hex(unit).expl(sym); });
}

void BG::setMainSymbol(int32_t unit, int32_t sym) {
    BE::setMainSymbol(unit, sym);
    tracePlain([&] { return Line("setMainSymbol").hex(unit).expl(sym); });
}

void BG::beginCompilation(const ByteArray& source, const ByteArray& outdir, int32_t sourceLength, int32_t zero,
                          int32_t debugInfo) {
    BE::beginCompilation(source, outdir, sourceLength, zero, debugInfo);
    tracePlain([&] {
        return Line("beginCompilation").add(text(source)).add(text(outdir)).dec(sourceLength).dec(zero).dec(debugInfo);
    });
}

int32_t BG::toggleDbgOption(int32_t letter) {
    int32_t r = BE::toggleDbgOption(letter);
    // The option letter appears as its character code, so 'D' shows as 68.
    traceResult(r, [&] { return Line("toggleDbgOption").dec(letter); });
    return r;
}

int32_t BG::toggleCompOption(int32_t letter) {
    int32_t r = BE::toggleCompOption(letter);
    traceResult(r, [&] { return Line("toggleCompOption").dec(letter); });
    return r;
}

void BG::beginUnit(int32_t unit) {
    BE::beginUnit(unit);
    tracePlain([&] { return Line("beginUnit").expl(unit); });
}

void BG::genFunction(int32_t proc, int32_t body, int32_t firstLine, int32_t lastLine) {
    BE::genFunction(proc, body, firstLine, lastLine);
    // body is a node and has no name of its own, so only its number is printed, while proc is
    // shown with its symbol name.
    tracePlain([&] { return Line("genFunction").expl(proc).hex(body).dec(firstLine).dec(lastLine); });
}

void BG::makeMain(int32_t proc) {
    BE::makeMain(proc);
    tracePlain([&] { return Line("makeMain").expl(proc); });
}

void BG::makeRoot(int32_t sym) {
    BE::makeRoot(sym);
    tracePlain([&] { return Line("makeRoot").expl(sym); });
}

void BG::makeImported(int32_t table) {
    BE::makeImported(table);
    tracePlain([&] { return Line("makeImported").expl(table); });
}

void BG::makeImplemented(int32_t table, int32_t slot) {
    BE::makeImplemented(table, slot);
    tracePlain([&] { return Line("makeImplemented").expl(table).dec(slot); });
}

void BG::exportBaseClasses(int32_t classTable, int32_t stringTable) {
    BE::exportBaseClasses(classTable, stringTable);
    // Passes its own separator, giving for example BE.exportBaseClasses(1a[Foo], 2b) with a space
    // after the comma.
    tracePlain([&] { return Line("exportBaseClasses").expl(classTable).add(explain(stringTable), ", "); });
}

void BG::genStartup(int32_t unitSym, int32_t type, int32_t proc) {
    BE::genStartup(unitSym, type, proc);
    tracePlain([&] { return Line("genStartup").expl(unitSym).expl(type).expl(proc); });
    // xxx does not flush, so this pushes out the lines gathered so far; they then survive if a
    // later step ends the program abruptly.
    if (printTree()) dump().flush();
}

void BG::endCompilation(int32_t unit, int32_t type, int32_t superTable, int32_t clinit) {
    BE::endCompilation(unit, type, superTable, clinit);
    tracePlain([&] { return Line("endCompilation").expl(unit).expl(type).expl(superTable).expl(clinit); });
    if (printTree()) dump().flush();
}

int32_t BG::genConstNode(int32_t kind, int32_t flags, int32_t type, int32_t value) {
    int32_t r = BE::genConstNode(kind, flags, type, value);
    traceResult(r, [&] { return Line("genConstNode").kind(kind).dec(flags).dec(type).dec(value); });
    return r;
}

int32_t BG::genOpNode(int32_t kind, int32_t flags, int32_t type, int32_t sideEffects, int32_t left, int32_t right) {
    // Fails with the bare text "assertion failed", as no message is given.
    check(type != 0);
    // An array constructor may come without a left operand; for other kinds 0 is an error,
    // reported with kind, type and right in decimal. right is not checked, so it may be 0.
    check(left != 0 || kind == ExprConstants::NK_ARRAY_CONSTRUCTOR,
          "bad opnode: " + std::to_string(kind) + " " + std::to_string(type) + " " + std::to_string(right));
    int32_t r = BE::genOpNode(kind, flags, type, sideEffects, left, right);
    traceResult(r, [&] {
        return Line("genOpNode").kind(kind).dec(flags).expl(type).dec(sideEffects).expl(left).expl(right);
    });
    return r;
}

int32_t BG::genFldNode(int32_t kind, int32_t flags, int32_t type, int32_t sideEffects, int32_t offset, int32_t base,
                       int32_t index, int32_t scale) {
    check(base != 0);
    // Only an NK_INDEX node must have an index; other kinds may pass 0, which the trace then shows
    // as "0" unless a symbol has that handle.
    if (kind == ExprConstants::NK_INDEX) check(index != 0);
    int32_t r = BE::genFldNode(kind, flags, type, sideEffects, offset, base, index, scale);
    traceResult(r, [&] {
        return Line("genFldNode")
            .kind(kind)
            .dec(flags)
            .expl(type)
            .dec(sideEffects)
            .dec(offset)
            .expl(base)
            .expl(index)
            .dec(scale);
    });
    return r;
}

int32_t BG::genStmtNode(int32_t kind, int32_t flags, int32_t type, int32_t left, int32_t right, int32_t line) {
    int32_t r = BE::genStmtNode(kind, flags, type, left, right, line);
    // left and right are not checked, so 0 goes through to the back end for either.
    traceResult(r, [&] { return Line("genStmtNode").kind(kind).dec(flags).expl(type).expl(left).expl(right).dec(line); });
    return r;
}

int32_t BG::genIfNode(int32_t kind, int32_t flags, int32_t type, int32_t cond, int32_t thenPart, int32_t line,
                      int32_t elsePart) {
    int32_t r = BE::genIfNode(kind, flags, type, cond, thenPart, line, elsePart);
    traceResult(r, [&] {
        // elsePart comes after the line number and as a bare hexadecimal number, unlike cond and
        // thenPart, which are looked up in syms.
        return Line("genIfNode").kind(kind).dec(flags).expl(type).expl(cond).expl(thenPart).dec(line).hex(elsePart);
    });
    return r;
}

int32_t BG::genLoopNode(int32_t kind, int32_t flags, int32_t type, int32_t cond, int32_t body, int32_t line) {
    int32_t r = BE::genLoopNode(kind, flags, type, cond, body, line);
    traceResult(r, [&] { return Line("genLoopNode").kind(kind).dec(flags).expl(type).expl(cond).expl(body).dec(line); });
    return r;
}

int32_t BG::genCForNode(int32_t kind, int32_t flags, int32_t type, int32_t cond, int32_t body, int32_t step,
                        int32_t line) {
    int32_t r = BE::genCForNode(kind, flags, type, cond, body, step, line);
    traceResult(r, [&] {
        return Line("genCForNode").kind(kind).dec(flags).expl(type).expl(cond).expl(body).expl(step).dec(line);
    });
    return r;
}

int32_t BG::genCaseNode(int32_t kind, int32_t flags, int32_t type, int32_t selector, int32_t defaultPart, int32_t line,
                        int32_t labels, int32_t alternatives, int32_t body) {
    int32_t r = BE::genCaseNode(kind, flags, type, selector, defaultPart, line, labels, alternatives, body);
    traceResult(r, [&] {
        // The last three handles are printed in decimal, as are the arguments next and label in
        // genCaseAlt and all those of genCaseLabel, so these lines match each other, but not the
        // hexadecimal results.
        return Line("genCaseNode")
            .kind(kind)
            .dec(flags)
            .expl(type)
            .expl(selector)
            .expl(defaultPart)
            .dec(line)
            .dec(labels)
            .dec(alternatives)
            .dec(body);
    });
    return r;
}

int32_t BG::genCaseAlt(int32_t next, int32_t stmt, int32_t label) {
    int32_t r = BE::genCaseAlt(next, stmt, label);
    traceResult(r, [&] { return Line("genCaseAlt").dec(next).expl(stmt).dec(label); });
    return r;
}

int32_t BG::genCaseLabel(int32_t next, int32_t low, int32_t high, int32_t alternative) {
    int32_t r = BE::genCaseLabel(next, low, high, alternative);
    traceResult(r, [&] { return Line("genCaseLabel").dec(next).dec(low).dec(high).dec(alternative); });
    return r;
}

int32_t BG::genOnNode(int32_t kind, int32_t flags, int32_t type, int32_t handler, int32_t next, int32_t line,
                      int32_t excType, int32_t excVar) {
    int32_t r = BE::genOnNode(kind, flags, type, handler, next, line, excType, excVar);
    traceResult(r, [&] {
        return Line("genOnNode")
            .kind(kind)
            .dec(flags)
            .expl(type)
            .expl(handler)
            .expl(next)
            .dec(line)
            .dec(excType)
            .dec(excVar);
    });
    return r;
}

void BG::setLabel(int32_t label, int32_t stmt) {
    BE::setLabel(label, stmt);
    tracePlain([&] { return Line("setLabel").dec(label).dec(stmt); });
}

void BG::refLabel(int32_t label) {
    BE::refLabel(label);
    tracePlain([&] { return Line("refLabel").dec(label); });
}

int32_t BG::stmtConcat(int32_t list, int32_t stmt) {
    int32_t r = BE::stmtConcat(list, stmt);
    traceResult(r, [&] { return Line("stmtConcat").hex(list).hex(stmt); });
    return r;
}

void BG::setLeft(int32_t node, int32_t child) {
    BE::setLeft(node, child);
    // The node is in decimal and the child in hexadecimal: setting child 26 on node 26 reads
    // BE.setLeft(26,1a).
    tracePlain([&] { return Line("setLeft").dec(node).expl(child); });
}

void BG::setRight(int32_t node, int32_t child) {
    BE::setRight(node, child);
    tracePlain([&] { return Line("setRight").dec(node).expl(child); });
}

int32_t BG::genClassRef(const ByteArray& name, int32_t length) {
    int32_t r = BE::genClassRef(name, length);
    // The name is shown in brackets but not stored in syms, so later lines print this handle by
    // number alone. The same holds for getHelperFunction.
    traceResult(r, [&] { return Line("genClassRef").add(explain(name)).dec(length); });
    return r;
}

int32_t BG::getHelperFunction(const ByteArray& name, int32_t length) {
    int32_t r = BE::getHelperFunction(name, length);
    traceResult(r, [&] { return Line("getHelperFunction").add(explain(name)).dec(length); });
    return r;
}

int32_t BG::genJNIRef(int32_t sym) {
    int32_t r = BE::genJNIRef(sym);
    traceResult(r, [&] { return Line("genJNIRef").dec(sym); });
    return r;
}

int32_t BG::reflectField(const ByteArray& sig, int32_t sigLength, const ByteArray& name, int32_t nameLength,
                         int32_t typeCode, int32_t modifiers, int32_t address, int32_t sym) {
    int32_t r = BE::reflectField(sig, sigLength, name, nameLength, typeCode, modifiers, address, sym);
    traceResult(r, [&] {
        // The trace leaves out both lengths and typeCode, though BE receives them. With modifiers
        // 2, address 64 and symbol 1a[f], the line ends in ", 2,64,1a[f])": only the arguments
        // added with their own separator have a space.
        return Line("reflectField")
            .add(explain(sig))
            .add(explain(name), ", ")
            .add(std::to_string(modifiers), ", ")
            .dec(address)
            .expl(sym);
    });
    return r;
}

int32_t BG::reflectMethod(const ByteArray& sig, int32_t sigLength, const ByteArray& excSig, int32_t excSigLength,
                          const ByteArray& name, int32_t nameLength, int32_t resultTypeCode, int32_t modifiers,
                          int32_t slot, int32_t proc) {
    int32_t r = BE::reflectMethod(sig, sigLength, excSig, excSigLength, name, nameLength, resultTypeCode, modifiers,
                                  slot, proc);
    traceResult(r, [&] {
        // Leaves out the three lengths and resultTypeCode, so two calls that differ only in these
        // look the same in the trace.
        return Line("reflectMethod")
            .add(explain(sig))
            .add(explain(excSig), ", ")
            .add(explain(name), ", ")
            .add(std::to_string(modifiers), ", ")
            .dec(slot)
            .expl(proc);
    });
    return r;
}

int32_t BG::reflectConstructor(const ByteArray& sig, int32_t sigLength, const ByteArray& excSig, int32_t excSigLength,
                               int32_t modifiers, int32_t slot, int32_t proc) {
    int32_t r = BE::reflectConstructor(sig, sigLength, excSig, excSigLength, modifiers, slot, proc);
    traceResult(r, [&] {
        return Line("reflectConstructor")
            .add(explain(sig))
            .add(explain(excSig), ", ")
            .add(std::to_string(modifiers), ", ")
            .dec(slot)
            .expl(proc);
    });
    return r;
}

void BG::reflectClass(const ByteArray& sig, int32_t sigLength, int32_t modifiers, int32_t owner,
                      const std::vector<int32_t>& nested) {
    BE::reflectClass(sig, sigLength, modifiers, owner, nested);
    // nested and sigLength are passed to BE but not traced. With no result to show, the line
    // starts directly with BE.reflectClass.
    tracePlain([&] { return Line("reflectClass").add(explain(sig)).dec(modifiers).expl(owner); });
}

}  // namespace compiler::native
