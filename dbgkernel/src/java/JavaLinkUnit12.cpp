// The Java link unit of a JDK 1.2 VM and the evaluator's operations on
// source files, positions and source breakpoints.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "DbkApi.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "JavaEvaluator12.h"

namespace jvmdbk {

using dbk::DbkRc;
using dbk::HRESULT;

namespace {

// Returns a pointer into the given name, so it lives no longer than its argument. A slash is
// looked for when the name has no backslash at all: D:/src/Main.java gives Main.java, but
// a\b/Main.java gives b/Main.java. A name without separators comes back whole.
const char* namePart(const char* name) {
    const char* b = std::strrchr(name, '\\');
    if (!b) b = std::strrchr(name, '/');
    return b ? b + 1 : name;
}

bool sameChar(char a, char b) {
    if ((a == '/' || a == '\\') && (b == '/' || b == '\\')) return true;
    // The casts matter: tolower is undefined for a negative char, which a byte above 0x7F is where
    // char is signed.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Characters on which two names agree read from their ends, ignoring case;
// the two kinds of separator count as one, since the IDE may give a native
// path and the tables hold package directories with backslashes.
int tailAgreement(const char* a, const char* b) {
    size_t i = std::strlen(a), j = std::strlen(b);
    int n = 0;
    while (i > 0 && j > 0 && sameChar(a[i - 1], b[j - 1])) {
        --i;
        --j;
        ++n;
    }
    return n;
}

// The lengths are compared first, so that the loop can index b up to the length of a.
bool equalNames(const char* a, const char* b) {
    const size_t n = std::strlen(a);
    if (n != std::strlen(b)) return false;
    for (size_t i = 0; i < n; ++i)
        if (!sameChar(a[i], b[i])) return false;
    return true;
}

}  // namespace

// ---- the link unit ------------------------------------------------------------

JavaLinkUnit12::JavaLinkUnit12(JavaEvaluator12* eval) : JavaLinkUnit(eval, 1), jeval_(eval) {}

HRESULT JavaLinkUnit12::moduleName(const char** text) {
    return dbk::guardedAnswer(proc->session, "ILinkUnit::moduleName", text, "JVM_SYMBOL_TABLE");
}

HRESULT JavaLinkUnit12::getFuncEntryPoints(uint32_t* result) {
    return dbk::guardedAnswer(proc->session, "JavaLinkUnit12::getFuncEntryPoints", result, 0);
}

HRESULT JavaLinkUnit12::getFileCnt(uint32_t* count) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit12::getFileCnt");
    *count = jeval_->getFileCnt();
    return 0;
}

HRESULT JavaLinkUnit12::getFileName(uint32_t index, const char** text) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit12::getFileName");
    *text = jeval_->getFileName(index);
    return 0;
}

// The refusal travels in rc; the HRESULT of 0 says just that the call was answered.
HRESULT JavaLinkUnit12::setFileName(uint32_t, const char*, DbkRc* rc) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit12::setFileName");
    *rc = DbkRc::error(9);
    return 0;
}

HRESULT JavaLinkUnit12::getFileIndex(const char* name, uint32_t* index) {
    jeval_->getFileIndex(name, index);
    return 0;
}

HRESULT JavaLinkUnit12::getCompUnitCnt(uint32_t* count, DbkRc* rc) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit12::getCompUnitCnt");
    *count = static_cast<uint32_t>(jeval_->files().classCount());
    *rc = DbkRc::ok();
    return 0;
}

// Tells the IDE of the units from first to the last one. Unit numbers are class positions plus 1,
// so with five classes and first 3 it reports units 3, 4 and 5 and answers 3. A first of 0 or past
// the end answers 0.
HRESULT JavaLinkUnit12::getCompUnitNames(uint32_t first, uint32_t* count) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit12::getCompUnitNames");
    *count = 0;
    JavaFiles12& f = jeval_->files();
    const size_t n = f.classCount();
    if (!proc->isNative() || first < 1 || first > n) return 0;
    for (size_t i = first - 1; i < n; ++i) {
        JavaClass12* c = f.classAt(i);
        const uint32_t file = f.fileIndex(c->file);
        uint32_t cont = 0;
        if (clntOps) clntOps->compUnitInfo(c->name, static_cast<uint32_t>(i + 1), file, file, &cont);
    }
    *count = static_cast<uint32_t>(n - first + 1);
    return 0;
}

// Reports the methods of one unit, with their line ranges, until the client leaves cont at 0. A
// method is counted before the client is asked, so the one at which it ends the walk is in the
// count.
HRESULT JavaLinkUnit12::getCompUnitEntryPoints(uint32_t unit, uint32_t* count) {
    dbk::DbkApiGuard g(proc->session, "JavaLinkUnit12::getCompUnitEntryPoints");
    *count = 0;
    JavaFiles12& f = jeval_->files();
    if (!proc->isNative() || unit < 1 || unit > f.classCount()) return 0;
    JavaClass12* c = f.classAt(unit - 1);
    const uint32_t file = f.fileIndex(c->file);
    for (const auto& m : c->methods) {
        ++*count;
        uint32_t cont = 0;
        if (clntOps)
            clntOps->entryPointInfo(m->name(), file, static_cast<uint32_t>(m->lowestLine),
                                    static_cast<uint32_t>(m->highestLine), &cont);
        if (!cont) break;
    }
    return 0;
}

// ---- files and positions --------------------------------------------------------

uint32_t JavaEvaluator12::getFileCnt() {
    // getFileName and getCompUnitCnt test isNative() in the same way, so the counts and the names
    // agree: without it there are no files and no units.
    const uint32_t n = process()->isNative() ? static_cast<uint32_t>(files_.fileCount()) : 0;
    DBK_LOG("JavaEvaluator12::getFileCnt() -> %d", int(n));
    return n;
}

const char* JavaEvaluator12::getFileName(uint32_t index) {
    // File numbers start at 1. An index of 0 is a caller's mistake and asserts, while one past the
    // end quietly gives null.
    if (index == 0) {
        DBK_ASSERT_TEXT("index");
        return nullptr;
    }
    if (!process()->isNative() || index > files_.fileCount()) return nullptr;
    const char* name = files_.fileAt(index - 1)->path;
    DBK_LOG("JavaEvaluator12::getFileName %d => %s", int(index - 1), name);
    return name;
}

uint32_t JavaEvaluator12::getCompUnitCnt() {
    return process()->isNative() ? static_cast<uint32_t>(files_.classCount()) : 0;
}

// Finds the number of a source file for a name the IDE gives. An equal path wins at once;
// otherwise, among the files of the same bare name, the one whose path agrees longest from the
// end. With 1 = a\Main.java and 2 = b\Main.java, src/a/Main.java scores 10 on file 2 and 11 on
// file 1, so the answer is 1. The answer 0 means not found.
void JavaEvaluator12::getFileIndex(const char* name, uint32_t* index) {
    *index = 0;
    if (!name) return;
    DBK_LOG("JavaEvaluator12::getFileIndex : %s", name);
    const char* part = namePart(name);
    int best = -1;
    size_t found = 0;
    // The unsigned index is tested before it is lowered, so the body sees count - 1 down to 0 and
    // an empty table is not entered.
    for (size_t i = files_.fileCount(); i-- > 0;) {
        const JavaSourceFile12* f = files_.fileAt(i);
        if (equalNames(f->path, name)) {
            found = i + 1;
            break;
        }
        if (!equalNames(f->name, part)) continue;
        // Among equal agreements the file with the highest index stays.
        const int score = tailAgreement(f->path, name);
        if (score > best) {
            best = score;
            found = i + 1;
        }
    }
    if (found) {
        DBK_LOG("JavaEvaluator12::getFileIndex : %s : %d [%s]", name, int(found), files_.fileAt(found - 1)->path);
        *index = static_cast<uint32_t>(found);
    }
}

uint32_t JavaEvaluator12::encodeJavaAddr(JavaClass12* cls, JavaMethod12* method, uint64_t location) {
    uint32_t addr = 0x80000000u;
    if (cls && cls->file) {
        const uint32_t file = files_.fileIndex(cls->file);
        if (file > 0x7FFF) {
            // A 15-bit field: a larger number would name another file.
            DBK_LOG("ERROR encodeJavaAddr: file index %u does not fit", file);
            return 0;
        }
        addr |= file << 16;
    }
    int32_t line = 0;
    if (method && method->findLine(location, &line)) {
        // A larger line would spill into the file number: 70000 is 0x11170, whose top bit falls on
        // bit 16.
        if (line < 0 || line > 0xFFFF) {
            DBK_LOG("ERROR encodeJavaAddr: line %d does not fit", line);
            return 0;
        }
        addr |= static_cast<uint32_t>(line);
    }
    return addr;
}

// Asks whether b derives from a: 2 for yes, 1 for no. Unknown classes are told by bits, 4 for a
// and 8 for b, so 12 means neither is known. The walk begins with the superclass of b, hence a
// class does not count as derived from itself.
uint32_t JavaEvaluator12::isClassDerived(const char* a, const char* b) {
    JavaClass12* ca = files_.findClassByName(a);
    JavaClass12* cb = files_.findClassByName(b);
    if (!ca || !cb) return (ca ? 0 : 4) | (cb ? 0 : 8);
    // Bounds the walk, so that a superclass chain that closes on itself still ends.
    int guard = 0;
    for (JavaClass12* c = cb; c && guard < 10000; c = c->superclass(), ++guard)
        if (c->rec->superRef && c->rec->superRef == ca->classRef()) return 2;
    return 1;
}

void JavaEvaluator12::exceptionInfo(JavaThread12* t, JavaExceptionInfo* info) {
    // Leaves info untouched unless the thread is stopped for an exception; JavaProc::xevOccurrence
    // relies on this and takes a kind still at 0 for no exception.
    if (!t || !(t->whyStopped & dbk::DbkTStop_XEV)) return;
    info->kind = t->exception.caught ? 10 : 9;
    std::snprintf(info->text, sizeof info->text, "%s", t->exception.className);
}

dbk::CodePos JavaEvaluator12::findSourceLine(uint32_t codeAddr) {
    if (!isJavaCodeAddress(codeAddr)) {
        DBK_ASSERT_TEXT("(IS_JAVA_ADDR(codeAddr))");
        return {};
    }
    // The last value is the link unit's number, the 1 that JavaLinkUnit12 is built with and that
    // getSrcLines demands.
    return {javaAddressFile(codeAddr), javaAddressLine(codeAddr), 1};
}

uint32_t JavaEvaluator12::getSrcLines(uint32_t fileIndex, uint32_t symtab, const std::function<bool(uint32_t)>& lineCb) {
    if (symtab != 1) {
        DBK_ASSERT_TEXT("(startingLine.symtab_no == JAVAI_LINKUNIT_INDX)");
        return 0;
    }
    if (fileIndex < 1 || fileIndex > files_.fileCount()) return 0;
    uint32_t n = 0;
    // Lines are passed on as the methods' tables hold them, neither sorted nor freed of repeats.
    // The line at which the callback ends the walk is counted too.
    for (JavaClass12* c = files_.fileAt(fileIndex - 1)->firstClass; c; c = c->nextInFile)
        for (const auto& m : c->methods)
            for (const auto& e : m->rec->lines) {
                ++n;
                if (!lineCb(e.line)) return n;
            }
    return n;
}

// ---- classes ----------------------------------------------------------------------

uint32_t JavaEvaluator12::varKind(const JSVarData& v) {
    // A local array with access 1 gives 0x8000501: the access byte, the constant bit, 0x400 for
    // local and 0x100 for object or array.
    uint32_t kind = (v.access & 0xFF) | 0x8000000u;
    if (v.flags & JSVarData::Local) kind |= 0x400;
    if (v.flags & (JSVarData::Object | JSVarData::Array)) kind |= 0x100;
    return kind;
}

JsStreamReader* JavaEvaluator12::commandStream(std::string& error) {
    if (!segment_ || !channel_) {
        error = "no agent";
        return nullptr;
    }
    // The one cmdStream_ is attached anew for each call, so a reader from an earlier call must be
    // finished with before the next. It stays the evaluator's property.
    if (!segment_->attachStream(getU32(channel_->currEvent(), mb::Stream), cmdStream_, error)) return nullptr;
    return &cmdStream_;
}

void JavaEvaluator12::classRegistered(JavaClass12* cls, uint32_t unit) {
    cls->debuggable = 0;
    // The client's answer decides whether the class is debuggable; interfaces are not offered and
    // stay at 0.
    if (!cls->isInterface() && linkUnit_ && linkUnit_->clntOps)
        linkUnit_->clntOps->ntfyCompUnitDelta(unit, cls->name, 1, &cls->debuggable);
    // The first class with the main class's name is taken, and mainClassRec_ keeps a later one
    // from setting a second breakpoint. If it has a main method it becomes debuggable whatever the
    // IDE answered, and an internal breakpoint goes to the method's lowest line.
    if (mainClass_.empty() || mainClassRec_ || mainClass_ != cls->name) return;
    mainClassRec_ = cls;
    if (JavaMethod12* m = cls->findMethodByName("main")) {
        cls->debuggable = 1;
        mainBkPt_ = addInternalBkPt(cls->file, static_cast<uint32_t>(m->lowestLine));
    }
}

// ---- source breakpoints -------------------------------------------------------------

JavaSrcBkPt12* JavaEvaluator12::newSrcBkPt(dbk::IDbkSrcBkPtClntOps* ops) { return new JavaSrcBkPt12(ops, this); }

// When the agent cannot take a call now, it is interrupted instead. Its EV_DBK_INTERRUPT report
// then lets JavaProc verify the waiting breakpoints again.
void JavaEvaluator12::requestFileLoad(const char* fileName) {
    if (channel_ && channel_->canCall()) {
        if (!channel_->ntyIfFileLoaded(fileName)) DBK_LOG("ERROR ntyIfFileLoaded %s", fileName);
    } else if (channel_) {
        channel_->signalInterrupt();
    }
}

InternalJavaSrcBkPt12* JavaEvaluator12::addInternalBkPt(JavaSourceFile12* file, uint32_t line) {
    auto* host = dynamic_cast<JavaHostProcess*>(process());
    auto* rec = new InternalJavaSrcBkPt12(file, line, process());
    internal_.push_back(rec);
    // createSrcBkPt returns the breakpoint with a reference for its caller, here the record;
    // delInternalBkPt gives it back. Without a host process the record stands without a
    // breakpoint.
    rec->bkpt = host ? host->createSrcBkPt(rec->callbacks, false) : nullptr;
    if (rec->bkpt) rec->bkpt->internal = rec;
    return rec;
}

void JavaEvaluator12::delInternalBkPt(InternalJavaSrcBkPt12* rec) {
    const size_t before = internal_.size();
    internal_.remove(rec);
    if (internal_.size() == before) DBK_ASSERT_TEXT("( rc )");
    if (mainBkPt_ == rec) mainBkPt_ = nullptr;
    if (JavaSrcBkPt12* bp = rec->bkpt) {
        // The link is cut before the releases, because the breakpoint may outlive the record if
        // someone else still holds it, and breakStops follows this pointer.
        bp->internal = nullptr;
        bp->DbkRelease();  // the process's reference
        bp->Release();     // the record's
    }
    delete rec;
}

}  // namespace jvmdbk
