// The IDbkThread methods of a JDK 1.1 Java thread that read and change the
// stopped program: evaluation (names and paths here, every other expression
// through the IDE's evaluator), modification, conditions, inspectors, and
// the scopes and variables of a position.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "DbkApi.h"
#include "DbkClntOps.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "JavaInspector11.h"
#include "JavaProc11.h"
#include "JavaValueText11.h"
#include "StrUtil.h"
#include "W32Proc.h"

namespace jvmdbk {

using dbk::DbkRc;
using dbk::HRESULT;

namespace {

// evaluateAt recognises a failed evaluation by this prefix in the answer text, so it has to match
// the IDE evaluator's wording exactly, up to the column number.
constexpr char kEvalError[] = "error in expression (column = ";
// The code modify returns for each refusal, whatever the cause.
constexpr uint32_t kModifyError = 12;

// The loop covers five characters, the closing null included: "TRUE" matches and "truer" does not.
// A shorter text fails at its own null, so nothing behind it is read.
bool isTrueText(const char* text) {
    static const char kTrue[] = "true";
    for (size_t i = 0; i < sizeof kTrue; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kTrue[i]) return false;
    return true;
}

// Cuts the text to fit and terminates it: "hello" with a size of 4 becomes "hel". A null buffer or
// size 0 is left alone.
void copyText(const std::string& text, char* buf, uint32_t size) {
    if (!buf || !size) return;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
}

}  // namespace

// ---- frames and positions ----------------------------------------------------------------

void JavaThread11::programRan() {
    // The scratch inspector belongs to the position where the program stood, so it is dropped once
    // the program has run.
    releaseScratchInspector();
    ++generation_;
}

// n counts the activations of the method from the outermost one, because frames are listed
// innermost first and walked backwards here. With three activations n = 0 gives the outermost and
// n = 2 the innermost; n = 3 gives null. The result points into the caller's vector, which must
// outlive it.
const JavaFrame11* JavaThread11::frameOfMethod(const std::vector<JavaFrame11>& frames, const JavaMethod11* method,
                                               int32_t n) {
    if (!method) return nullptr;
    int32_t seen = 0;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->methodBlock != method->methodBlock) continue;
        if (n <= 0 || seen == n) return &*it;
        ++seen;
    }
    return nullptr;
}

// Gives the source position of the frame on top and, if asked, which activation of its method that
// is. On false neither output has been written.
bool JavaThread11::innermostPosition(JavaSourcePos11& pos, int32_t* recursion) {
    const auto fs = frames();
    if (fs.empty() || !eval) return false;
    const uint32_t addr = eval->core().frameCodeAddr(fs[0]);
    if (addr == kJavaAddrBit) return false;
    pos = eval->core().findSourceLine(addr);
    if (recursion) *recursion = recursionIndex(fs, 0);
    return true;
}

void JavaThread11::releaseScratchInspector() {
    if (!scratch_) return;
    // The member is cleared before the release, so a call that comes back here finds nothing to
    // release again.
    JavaInspector11* s = scratch_;
    scratch_ = nullptr;
    s->DbkRelease();
}

// ---- resolving names and paths ----------------------------------------------------------------

JavaInspector11* JavaThread11::newInspInternal(const std::string& text, JavaSourcePos11& pos, int32_t n) {
    // Resolves a name in the order local variable, field of this, static field of the class,
    // loaded class; the first match hides the others. Paths go to compoundNewInsp, which calls
    // back here with the head only. The result is null when nothing fits, otherwise a new
    // inspector that the caller must release.
    DBK_LOG("newinspinternal on %s", text.c_str());
    if (text.empty() || !eval) return nullptr;
    // A name with backslash escapes (\uXXXX) is read as Java text.
    std::string name = text;
    if (name.find('\\') != std::string::npos) {
        uint32_t count = 0;
        std::unique_ptr<uint16_t[]> units(dbk::utf8ToUnicode(name.c_str(), &count));
        std::unique_ptr<char[]> plain(units ? dbk::unicodeToAscii(units.get(), count) : nullptr);
        // If a conversion fails, the text is looked up as it was given.
        if (plain) name = plain.get();
    }
    const auto fs = frames();
    if (fs.empty()) return nullptr;
    if (pos.fileIndex == 0 && pos.line == 0 && !innermostPosition(pos)) return nullptr;
    // compoundNewInsp cuts the head off before the first bracket, so its call back here cannot
    // take this branch again.
    if (name.find('[') != std::string::npos) return compoundNewInsp(name, pos, n);
    JavaEvaluator11& core = eval->core();
    JavaClass11* cls = nullptr;
    JavaMethod11* method = nullptr;
    core.findLineCodes(pos.fileIndex, int32_t(pos.line), 1, &cls, &method);
    if (cls) core.readClassFields(cls);
    JavaVarInfo11 var;
    bool found = false;
    // A local of the activation: the one live at the frame's pc, else one of
    // that name out of scope (no location, so no inspector).
    const JavaFrame11* f = method ? frameOfMethod(fs, method, n) : nullptr;
    if (f && core.readLocalVars(method)) {
        int i = method->findLocalVar(name, f->lastPc);
        // Without a variable live at the pc, the first entry of that name is taken, whatever its
        // range.
        if (i < 0)
            for (size_t k = 0; k < method->localCache->vars.size() && i < 0; ++k)
                if (method->localCache->vars[k].name == name) i = int(k);
        found = i >= 0 && core.localVarInFrame(*f, uint32_t(i), var);
        // A field of this, through the path this.name.
        const int self = name == "this" ? -1 : method->findLocalVar("this", f->lastPc);
        JavaVarInfo11 thisVar;
        if (!found && self >= 0 && core.localVarInFrame(*f, uint32_t(self), thisVar)) {
            const MemberList11 ms = values11::members(core, thisVar, true);
            for (size_t k = 0; k < ms.size(); ++k)
                if (ms[k].name == name) return compoundNewInsp("this." + name, pos, n);
        }
    }
    // A static field of the class.
    if (!found && cls)
        for (const auto& v : core.getFields(cls, 0))
            if (v.name == name) {
                var = v;
                found = true;
                break;
            }
    // A class, by its full name or its name after the last ".".
    if (!found) {
        JavaFiles11& files = core.files();
        for (size_t i = 0; i < files.classCount() && !found; ++i) {
            JavaClass11* c = files.classAt(i);
            const size_t dot = c->name.rfind('.');
            // "String" matches a loaded "java.lang.String": the last dot is at 9 and the
            // comparison starts at 10. When several packages have a class of that name, the first
            // one in the list wins.
            if (c->name == name || (dot != std::string::npos && c->name.compare(dot + 1, std::string::npos, name) == 0)) {
                var.name = name;
                // The class is presented as a variable whose location is its handle, so it can
                // serve as the head of a path to a static field.
                var.signature = std::string(1, kClassValueKey);
                var.location = c->handle;
                var.flags = 0;
                found = true;
            }
        }
    }
    if (found) {
        auto* insp = new JavaInspector11(this);
        if (insp->init(var, pos, n)) return insp;
        // An inspector whose init failed is released here, as nobody else knows of it yet.
        insp->DbkRelease();
        return nullptr;
    }
    // Dotted names are split only now, after the class search has had the chance to match a full
    // name such as "pkg.Cls" as a whole.
    if (name.find('.') != std::string::npos) return compoundNewInsp(name, pos, n);
    return nullptr;
}

JavaInspector11* JavaThread11::compoundNewInsp(const std::string& path, JavaSourcePos11& pos, int32_t n) {
    DBK_LOG("compoundNewInsp on %s", path.c_str());
    // For "a.b[2]" cut is 1, so the head is "a" and ".b[2]" is left for walkPath. A path starting
    // with '.' or '[' has no head and gives null.
    const size_t cut = path.find_first_of(".[");
    if (cut == 0 || cut == std::string::npos) return nullptr;
    const std::string head = path.substr(0, cut);
    DBK_LOG("CompoundNewInsp mycopy:%s", head.c_str());
    JavaInspector11* insp = newInspInternal(head, pos, n);
    DBK_LOG("CompoundNewInsp freshInsp:%x", unsigned(uintptr_t(insp)));
    size_t rest = cut;
    if (!insp && eval) {
        // A path that begins with a qualified class name ("pkg.Cls.field",
        // as the IDE's evaluator asks for a static): the first prefix up to
        // a '.' that names a loaded class.
        const size_t bracket = path.find('[');
        // For "pkg.sub.Cls.field" the head "pkg" fails, then "pkg.sub" (dot at 7) and
        // "pkg.sub.Cls" (dot at 11) are tried; with that class loaded, ".field" is left to walk.
        // Dots behind a '[' belong to the index and are not tried.
        for (size_t dot = path.find('.', cut + 1); !insp && dot != std::string::npos && dot < bracket;
             dot = path.find('.', dot + 1)) {
            const std::string qualified = path.substr(0, dot);
            if (!eval->core().files().classByName(qualified)) continue;
            insp = newInspInternal(qualified, pos, n);
            rest = dot;
        }
    }
    if (!insp) return nullptr;
    // The head's inspector itself moves along the path and becomes the result, so only a failed
    // walk releases it.
    if (insp->walkPath(path.substr(rest))) return insp;
    insp->DbkRelease();
    return nullptr;
}

// ---- evaluation ----------------------------------------------------------------

DbkRc JavaThread11::evaluateAt(const char* expr, char* buf, uint32_t size, uint32_t* modifiable, dbk::CodePos given,
                               uint32_t* errCol) {
    // Tries the expression as a name or path first, then as an array length, and last through the
    // IDE's evaluator. The outputs get their failure values up front, so an early return leaves an
    // empty text, not modifiable, and ~0 as the column.
    if (buf && size) buf[0] = 0;
    if (modifiable) *modifiable = 0;
    if (errCol) *errCol = ~0u;
    // One scratch inspector exists at a time: the variable of the latest evaluation, which modify
    // writes to. Evaluating anything replaces it.
    releaseScratchInspector();
    if (!expr || !eval) return DbkRc::error(dbk::DBKERR_EVAL);
    JavaSourcePos11 pos;
    int32_t n = 0;
    dbk::CodePos idePos = given;
    JavaEvaluator11& core = eval->core();
    if (given.f == 0 && given.l == 0) {
        if (!innermostPosition(pos, &n)) return DbkRc::error(dbk::DBKERR_EVAL);
        idePos = {pos.fileIndex, pos.line, eval->linkUnit() ? eval->linkUnit()->key : 0};
        proc->codePosMap.exportCodePos(eval, &idePos);
    } else {
        dbk::CodePos k = given;
        // The other direction: the given position is the IDE's, so a copy is imported for the
        // kernel and idePos keeps the original.
        proc->codePosMap.importCodePos(&k);
        pos = {k.f, k.l, 1};
        // The innermost activation of the position's method: the frame that
        // the position shows, even in a recursion.
        JavaClass11* cls = nullptr;
        JavaMethod11* m = nullptr;
        core.findLineCodes(pos.fileIndex, int32_t(pos.line), 1, &cls, &m);
        const auto fs = frames();
        // frames run from the innermost outwards, so the first match is the innermost one.
        // recursionIndex turns it into the count that frameOfMethod expects; if the method is not
        // active, n stays 0.
        for (size_t i = 0; m && i < fs.size(); ++i)
            if (fs[i].methodBlock == m->methodBlock) {
                n = recursionIndex(fs, i);
                break;
            }
    }
    // Dots and square brackets are missing from this set on purpose of the lookup: "a.b[2]" is a
    // path, while "a+1" and "f(x)" go to the IDE's evaluator.
    const bool plainPath = !std::strpbrk(expr, "(+-!~*/%<>=&^|?");
    if (plainPath) scratch_ = newInspInternal(expr, pos, n);
    // An array's ".length" is no member: it is read from the array's header.
    const size_t exprLen = std::strlen(expr);
    constexpr std::string_view kLength = ".length";
    // This comes after the lookup, so a real member called length is found first. The length test
    // demands something before the suffix: "a.length" has 8 characters and passes, ".length" has 7
    // and does not.
    if (!scratch_ && plainPath && exprLen > kLength.size() &&
        std::string_view(expr + exprLen - kLength.size()) == kLength) {
        if (JavaInspector11* array = newInspInternal(std::string(expr, exprLen - kLength.size()), pos, n)) {
            uint32_t length = 0;
            const bool isArray = values11::arrayLength(core, array->current(), length);
            // The array's inspector is only a helper and is not kept as scratch_, so a length
            // stays unmodifiable and modify has no target.
            array->DbkRelease();
            if (isArray) {
                copyText(std::to_string(length), buf, size);
                if (errCol) *errCol = 0;
                return DbkRc::ok();
            }
        }
    }
    if (scratch_) {
        // scratch_ stays alive after the return, so that a following modify can change the
        // variable just shown.
        if (modifiable) *modifiable = (values11::kind(scratch_->current()) & kKindChangeable) ? 1 : 0;
        std::string text;
        values11::valueText(core, scratch_->current(), false, text);
        copyText(text, buf, size);
        if (errCol) *errCol = 0;
        return DbkRc::ok();
    }
    // The IDE's evaluator asks back for each value it reads: what the kernel
    // cannot resolve then is no value, never handed to the IDE again (which
    // would ask for the same text without end).
    if (eval->evaluating) {
        copyText(std::string("cannot evaluate ") + expr, buf, size);
        if (errCol) *errCol = 0;
        return DbkRc::error(dbk::DBKERR_EVAL);
    }
    JavaClass11* cls = nullptr;
    JavaMethod11* m = nullptr;
    // The IDE's evaluator needs a position with code in a known class, and a client to carry the
    // call.
    if (!core.findLineCodes(pos.fileIndex, int32_t(pos.line), 1, &cls, &m) || !cls || !clntOps)
        return DbkRc::error(dbk::DBKERR_EVAL);
    // The flag must surround the call exactly: requests that come back during it are recognised by
    // it, and leaving it set would stop later expressions from reaching the IDE.
    eval->evaluating = true;
    uint32_t flag = 1;
    clntOps->javaEvaluateFcn(expr, this, &idePos, buf, size, &flag);
    eval->evaluating = false;
    // The client filled the buffer, so the terminator is put in place before the string functions
    // below read it.
    if (buf && size) buf[size - 1] = 0;
    // The size less 1 leaves the closing null out, which makes this a comparison of the beginning
    // only.
    if (buf && std::strncmp(buf, kEvalError, sizeof kEvalError - 1) == 0) {
        char* end = nullptr;
        const long col = std::strtol(buf + sizeof kEvalError - 1, &end, 10);
        if (errCol) *errCol = uint32_t(col);
        // The message follows the number and its three separator characters.
        const size_t skip = std::min<size_t>(std::strlen(end), 3);
        // Source and target overlap in the same buffer, hence memmove; the extra 1 takes the
        // closing null along.
        std::memmove(buf, end + skip, std::strlen(end + skip) + 1);
        return DbkRc::error(dbk::DBKERR_EVAL);
    }
    if (errCol) *errCol = 0;
    return DbkRc::ok();
}

HRESULT JavaThread11::evaluate(const char* expr, char* buf, uint32_t size, uint32_t* modifiable, uint32_t, uint32_t f,
                               uint32_t l, uint32_t s, uint32_t, uint32_t*, uint32_t*, uint32_t* errCol, DbkRc* rc) {
    // The IDE's evaluator calls back into the kernel while this waits.
    dbk::DbkApiGuard g(session, "JavaThread11::evaluates", true);
    // The outcome of the evaluation travels in rc; the HRESULT is 0 even when the expression
    // fails.
    const DbkRc r = evaluateAt(expr, buf, size, modifiable, dbk::CodePos{f, l, s}, errCol);
    if (rc) *rc = r;
    return 0;
}

// Writes to the variable that the last evaluation left in scratch_. Without one, as after an
// expression the IDE evaluated, the change is refused.
HRESULT JavaThread11::modify(const char* text, char* buf, uint32_t size, uint32_t* errCol, DbkRc* rc) {
    if (errCol) *errCol = ~0u;
    const auto refuse = [&] {
        if (rc) *rc = DbkRc::error(kModifyError);
        return 0;
    };
    JavaInspector11* target = scratch_;
    if (!target || !text || !eval) return refuse();
    JavaEvaluator11& core = eval->core();
    // A literal of the variable's type is the value as it stands; anything
    // else is evaluated (another variable, or an expression for the IDE).
    std::string value = text;
    uint64_t bits = 0;
    const std::string& sig = target->current().signature;
    // The first character of the signature selects the literal form, so "42" is accepted for an
    // int (signature I). Only the success of the parse counts here; the text itself is passed on.
    if (sig.empty() || !parseValueText11(value, sig[0], &bits)) {
        // evaluateAt releases scratch_ at its start, which would destroy the target. It is
        // therefore taken out first, the inspector of the new value is released, and the target is
        // put back before a refusal can return.
        scratch_ = nullptr;
        char inner[256] = {};
        uint32_t col = 0;
        const DbkRc r = evaluateAt(text, inner, sizeof inner, nullptr, dbk::CodePos{0, 0, 0}, &col);
        releaseScratchInspector();
        scratch_ = target;
        if (!r.isOk()) return refuse();
        value = inner;
    }
    // The status starts as failed, so a change that reports nothing counts as refused.
    uint32_t status = 1;
    DbkRc changed;
    target->changeInspectValue(0, value.c_str(), &status, &changed);
    if (status != 0) return refuse();
    if (errCol) *errCol = 0;
    std::string shown;
    // The answer is formatted from the target after the change, not copied from the typed text.
    values11::valueText(core, target->current(), false, shown);
    copyText(shown, buf, size);
    if (rc) *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaThread11::evalCondition(const char* cond, const char*, uint32_t, uint32_t* result, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "JavaThread11::evalCondition", true);
    char buf[100] = {};
    uint32_t col = 0;
    // The condition is evaluated at the innermost frame, which also replaces the scratch
    // inspector.
    const DbkRc r = evaluateAt(cond, buf, sizeof buf, nullptr, dbk::CodePos{0, 0, 0}, &col);
    // Only the text "true", in upper or lower case, counts as met and gives all bits set. A failed
    // evaluation gives 0, and rc carries its error.
    if (result) *result = r.isOk() && isTrueText(buf) ? ~0u : 0u;
    if (rc) *rc = r;
    return 0;
}

// ---- inspectors ----------------------------------------------------------------

HRESULT JavaThread11::newInsp(const char* expr, const dbk::CodePos* pos, uint32_t recursion, dbk::IDbkInspect** out) {
    // The flag is true when the IDE's evaluator asks for a value while evaluateAt is still waiting
    // for it; the guard is told so.
    dbk::DbkApiGuard g(session, "JavaThread11::newInsp", eval && eval->evaluating);
    *out = nullptr;
    JavaSourcePos11 at{0, 0, 1};
    if (pos) {
        dbk::CodePos k = *pos;
        // A position whose s is 0 is used as it stands; others are translated from the IDE's
        // numbering. Without a position the zeros in at select the innermost frame.
        if (k.s) proc->codePosMap.importCodePos(&k);
        at = {k.f, k.l, 1};
    }
    if (JavaInspector11* insp = expr ? newInspInternal(expr, at, int32_t(recursion)) : nullptr) {
        // The caller receives a reference of its own, besides the one that DbkRelease deals with
        // in delInsp.
        insp->AddRef();
        *out = insp;
    }
    return 0;
}

HRESULT JavaThread11::subInsp(dbk::IDbkInspect* parent, uint32_t, uint32_t index, dbk::IDbkInspect** out) {
    dbk::DbkApiGuard g(session, "JavaThread11::subInsp", eval && eval->evaluating);
    *out = nullptr;
    auto* p = dynamic_cast<JavaInspector11*>(parent);
    if (!p) return 0;
    auto* m = new JavaInspector11(p);
    // The new inspector starts from the parent and then selects the member; an index that cannot
    // be selected leaves *out null and the call still returns 0.
    if (!m->selectMember(index)) {
        m->DbkRelease();
        return 0;
    }
    m->AddRef();
    *out = m;
    return 0;
}

HRESULT JavaThread11::delInsp(dbk::IDbkInspect* insp) {
    dbk::DbkApiGuard g(session, "JavaThread11::delInsp", eval && eval->evaluating);
    DBK_LOG("deleting inspector %x", unsigned(uintptr_t(insp)));
    if (auto* j = dynamic_cast<JavaInspector11*>(insp)) j->DbkRelease();
    return 0;
}

// ---- scopes and variables ----------------------------------------------------------------

uint32_t JavaSessionEvaluator11::scopeIdOf(JavaMethod11* method, JavaClass11* cls) {
    // A pair met before keeps its number, so asking for the same position again gives the same
    // ids. Ids are the index plus 1, which leaves 0 free to mean no scope.
    for (size_t i = 0; i < scopes_.size(); ++i)
        if (scopes_[i].method == method && scopes_[i].cls == cls) return uint32_t(i + 1);
    scopes_.push_back({method, cls});
    return uint32_t(scopes_.size());
}

const JavaSessionEvaluator11::Scope11* JavaSessionEvaluator11::scopeById(uint32_t id) const {
    // The pointer leads into scopes_ and may become invalid when scopeIdOf adds an entry, so it
    // should not be kept.
    return id >= 1 && id <= scopes_.size() ? &scopes_[id - 1] : nullptr;
}

// Reports up to two scopes for a position: the method's variables first, then the static fields of
// its class. result counts those reported, and their ids are what getVariableInfo takes.
HRESULT JavaThread11::getScopes(uint32_t f, uint32_t l, uint32_t s, uint32_t, uint32_t, uint32_t cookie,
                                uint32_t* result) {
    dbk::DbkApiGuard g(session, "JavaThread11::getScopes");
    *result = 0;
    if (!eval) return 0;
    dbk::CodePos k{f, l, s};
    proc->codePosMap.importCodePos(&k);
    JavaEvaluator11& core = eval->core();
    JavaClass11* cls = nullptr;
    JavaMethod11* m = nullptr;
    core.findLineCodes(k.f, int32_t(k.l), 1, &cls, &m);
    if (cls) core.readClassFields(cls);
    uint32_t cont = 1;
    if (m) {
        dbk::DbkScopeRec rec;
        // If the variables cannot be read, the scope is still reported, with a count of 0.
        rec.varCount = core.readLocalVars(m) ? m->variableCount : 0;
        rec.kindBits = 1;
        rec.scopeId = eval->scopeIdOf(m, nullptr);
        if (clntOps) clntOps->scopeIter(&rec, cookie, &cont);
        ++*result;
    }
    // The client can end the listing by clearing cont in the first call, and then the class scope
    // is left out.
    if (cont && cls && cls->fieldCount >= 0) {
        dbk::DbkScopeRec rec;
        rec.varCount = uint32_t(cls->staticCount);
        rec.kindBits = 2;
        rec.scopeId = eval->scopeIdOf(nullptr, cls);
        if (clntOps) clntOps->scopeIter(&rec, cookie, &cont);
        ++*result;
    }
    return 0;
}

HRESULT JavaThread11::getVariableInfo(uint32_t scope, uint32_t recursion, uint32_t first, uint32_t display,
                                      uint32_t cookie, uint32_t* result) {
    dbk::DbkApiGuard g(session, "JavaThread11::getVariableInfo");
    *result = 0;
    const JavaSessionEvaluator11::Scope11* sc = eval ? eval->scopeById(scope) : nullptr;
    if (!sc) return 0;
    JavaEvaluator11& core = eval->core();
    // Numbering starts at 1, and 0 is taken as 1 so that i - 1 below cannot wrap around.
    if (first == 0) first = 1;
    uint32_t cont = 1;
    // v is taken by value because resolve changes it, and the class's stored fields must stay as
    // they are.
    const auto report = [&](JavaVarInfo11 v, uint32_t storage) {
        values11::resolve(core, v);
        varText_.clear();
        // Either of the two low bits of display suppresses the value, and bit 8 is passed on to
        // the formatting: 8 gives a value, 9 gives none. Without a value the client gets a null
        // text.
        const bool text = !(display & 3) && values11::valueText(core, v, (display & 8) != 0, varText_);
        const std::string type = values11::typeName(core, v);
        ++*result;
        DBK_LOG("Calling postfunc");
        if (clntOps)
            clntOps->varInfoIter(v.name.c_str(), text ? varText_.c_str() : nullptr, type.c_str(), v.location, storage,
                                 v.flags, v.location != 0, cookie, &cont);
    };
    if (sc->method) {
        JavaMethod11* m = sc->method;
        const uint32_t total = core.readLocalVars(m) ? m->variableCount : 0;
        const auto fs = frames();
        // recursion selects the activation by the same count from the outermost that frameOfMethod
        // uses.
        const JavaFrame11* f = frameOfMethod(fs, m, int32_t(recursion));
        for (uint32_t i = first; i <= total && cont; ++i) {
            JavaVarInfo11 v;
            if (!f) {
                // No such activation: the variable without a name or a type.
                ++*result;
                if (clntOps) clntOps->varInfoIter("", nullptr, "", 0, 1, 0, 0, cookie, &cont);
                continue;
            }
            // A variable that cannot be located in the frame is passed over and not counted, so
            // result may be smaller than the scope's varCount.
            if (!core.localVarInFrame(*f, i - 1, v)) continue;
            // A name used twice: the variable live at the frame's pc.
            if (v.flags & kVarDuplicate) {
                const int live = m->findLocalVar(v.name, f->lastPc);
                if (live >= 0) core.localVarInFrame(*f, uint32_t(live), v);
            }
            report(v, 1);
        }
        return 0;
    }
    JavaClass11* cls = sc->cls;
    // The fields have to be read before staticCount and the field list are used below.
    if (!cls || !core.readClassFields(cls)) return 0;
    // Static fields stand at the end of the list. With 10 fields, 3 of them static, base is 7 and
    // i runs over entries 7 to 9.
    const size_t statics = size_t(cls->staticCount), base = cls->fields.size() - statics;
    for (uint32_t i = first; i <= statics && cont; ++i) report(cls->fields[base + i - 1], 8);
    return 0;
}

}  // namespace jvmdbk
