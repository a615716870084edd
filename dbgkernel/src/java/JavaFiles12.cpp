/*
 * Turns the class records an agent streams into linked class, file and method objects, and answers
 * lookups by line, location, name, reference and id. addClass stores the record first and then
 * builds the objects that point into it, so records_ must outlive them and its elements must not
 * move. Locals, fields and interfaces follow one pattern: a request over the evaluator's channel
 * yields a count, then that many items are read from its command stream. Since requests and stream
 * reads share that evaluator, each reply is consumed before the next request is made.
 */
#include "JavaFiles12.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "DbkTrace.h"
#include "JavaEvaluator12.h"

namespace jvmdbk {

// ---- methods ------------------------------------------------------------------

JavaMethod12::JavaMethod12(JSMethodData* record, JavaClass12* owner) : cls(owner), rec(record) {
    // The method keeps pointing at the record and its line table is not copied, so findLine and
    // findLocation read it from there.
    const auto& t = rec->lines;
    int64_t lo = 0, hi = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        // Locations are compared as signed numbers, here and in findLine, so one with the top bit
        // set sorts below 0.
        const auto loc = static_cast<int64_t>(t[i].location);
        const auto line = static_cast<int32_t>(t[i].line);
        if (i == 0) {
            lo = hi = loc;
            lowestLine = highestLine = minLine = maxLine = line;
            continue;
        }
        if (loc < lo) {
            lo = loc;
            lowestLine = line;
        }
        if (loc > hi) {
            hi = loc;
            highestLine = line;
        }
        // A step back in the lines scatters the method, unless it is the last
        // entry going back no further than the smallest line (a loop's test).
        if (line < maxLine && !(i + 1 == t.size() && line <= minLine)) scattered = 1;
        minLine = std::min(minLine, line);
        maxLine = std::max(maxLine, line);
    }
    // Constructors count as scattered whatever their table looks like, even with one entry,
    // because field initializers from elsewhere in the class are compiled into them.
    if (std::strcmp(rec->name, "<init>") == 0) scattered = 1;
    DBK_LOG("JavaMethod12 ctor %s lowest %d highest %d", rec->name, lowestLine, highestLine);
}

bool JavaMethod12::findLine(uint64_t location, int32_t* line) const {
    if (rec->nLines == kNotLoaded) {
        DBK_ASSERT_TEXT("jsMethodData.nLineNum != -1");
        return false;
    }
    const auto& t = rec->lines;
    if (t.empty() || location == ~0ull) return false;
    const auto loc = static_cast<int64_t>(location);
    size_t i = 0;
    while (i < t.size() && static_cast<int64_t>(t[i].location) <= loc) ++i;
    *line = static_cast<int32_t>(t[i == 0 ? 0 : i - 1].line);
    return true;
}

bool JavaMethod12::collectLocalsInfo() {
    if (localsCount != -1) {
        DBK_ASSERT_TEXT("jsMethodData.nLocals == -1");
        return false;
    }
    JavaEvaluator12* ev = cls->registry->evaluator();
    uint32_t count = 0;
    int32_t rc = -1;
    // Set before the request, so that a failure leaves an empty table and nLocals does not ask the
    // agent again.
    localsCount = 0;
    rec->locals.clear();
    if (!ev->channel() || !ev->channel()->getLocalsInfo(cls->classRef(), rec->id, count, rc) || rc != 0) return false;
    std::string err;
    JsStreamReader* s = ev->commandStream(err);
    if (!s) {
        DBK_ASSERT_TEXT("jsStream");
        return false;
    }
    // The count comes from outside the kernel, so it is checked against the stream before it
    // drives the loop.
    if (!s->canHold(count, JSVarData::kMinBytes, "local variables")) return false;
    int32_t duplicates = 0;
    for (uint32_t i = 0; i < count; ++i) {
        JSVarData v;
        if (!v.read(*s)) break;
        // The access flags are replaced by the variable's kind; the sharing marks below are added
        // on top, so this has to come first.
        v.access = JavaEvaluator12::varKind(v);
        // Locals that share a name are marked, the first of them with 0x800
        // too. Names are interned: equal names are one pointer.
        bool shared = false;
        // Stopping at the first match means it is the first occurrence that gets 0x800. Three
        // locals named i end with 0x200 and 0x800 on the first and 0x200 on the other two;
        // duplicates is 2, which leaves one distinct name.
        for (JSVarData& o : rec->locals) {
            if (o.name != v.name) continue;
            shared = true;
            if (!(o.access & 0x200)) o.access |= 0x200 | 0x800;
            break;
        }
        if (shared) {
            v.access |= 0x200;
            ++duplicates;
        }
        rec->locals.push_back(v);
        ++localsCount;
    }
    distinctLocals = localsCount - duplicates;
    // A record that fails to read ends the loop early; the locals read until then stay, but the
    // result is false.
    return localsCount == static_cast<int32_t>(count);
}

int32_t JavaMethod12::nLocals() {
    if (localsCount == -1) collectLocalsInfo();
    return localsCount;
}

// ---- source files -------------------------------------------------------------

bool JavaSourceFile12::findLocation(int32_t line, uint64_t* location, JavaClass12** outCls,
                                    JavaMethod12** outMethod, bool* noCode) const {
    if (outCls) *outCls = nullptr;
    if (outMethod) *outMethod = nullptr;
    if (noCode) *noCode = false;
    for (JavaClass12* c = firstClass; c; c = c->nextInFile) {
        for (const auto& m : c->methods) {
            const auto& t = m->rec->lines;
            // The range test needs minLine and maxLine. The similarly named lowestLine and
            // highestLine belong to the extreme locations and may lie inside the range.
            if (t.empty() || line < m->minLine || line > m->maxLine) continue;
            if (outCls) *outCls = c;
            if (outMethod) *outMethod = m.get();
            if (noCode) *noCode = true;
            for (const auto& e : t)
                if (static_cast<int32_t>(e.line) == line) {
                    if (noCode) *noCode = false;
                    if (location) *location = e.location;
                    return true;
                }
            // A method whose lines rise with its code settles the question, so the search ends
            // without a location. A scattered one may only enclose the line, and the search goes
            // on; the outputs keep naming it unless another method fits.
            if (!m->scattered) return false;
        }
    }
    return false;
}

// ---- classes ------------------------------------------------------------------

JavaClass12::JavaClass12(const char* n, JavaSourceFile12* f, JSClassData* record, JavaFiles12* reg)
    : registry(reg), rec(record), name(n), file(f), methodCount(static_cast<int32_t>(record->methods.size())) {}

JavaClass12* JavaClass12::superclass() {
    // The flag is separate from the pointer so that a null answer is kept too: a superclass
    // registered after the first call is not picked up.
    if (!superKnown_) {
        superKnown_ = true;
        super_ = rec->superRef ? registry->findClassByRef(rec->superRef) : nullptr;
        // A class naming itself as its superclass is cut off here, which spares the hierarchy
        // walks an endless loop.
        if (super_ == this) super_ = nullptr;
    }
    return super_;
}

bool JavaClass12::collectFieldsInfo() {
    if (rec->nFields != kNotLoaded) {
        DBK_ASSERT_TEXT("jsClassData.nClassVars == -1");
        return false;
    }
    DBK_LOG("JavaClass12::collectFieldsInfo class 0x%08x", rec->classRef);
    JavaEvaluator12* ev = registry->evaluator();
    uint32_t count = 0;
    int32_t rc = -1;
    // Leaving the not-loaded state before the request makes it a single attempt; after an error
    // the class simply has no fields.
    rec->nFields = 0;
    rec->fields.clear();
    staticCount = 0;
    if (!ev->channel() || !ev->channel()->getFieldsInfo(rec->classRef, count, rc) || rc != 0) return false;
    std::string err;
    JsStreamReader* s = ev->commandStream(err);
    if (!s) {
        DBK_ASSERT_TEXT("jsStream");
        return false;
    }
    if (!s->canHold(count, JSVarData::kMinBytes, "fields")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        JSVarData v;
        if (!v.read(*s)) break;
        // Kept in ascending order of field id, the order of their values.
        auto at = std::upper_bound(rec->fields.begin(), rec->fields.end(), v.field,
                                   [](uint32_t id, const JSVarData& o) { return id < o.field; });
        DBK_LOG("class 0x%08x field 0x%08x name %s modifiers %08x", rec->classRef, v.field, v.name, v.access);
        // 0x8 is Java's static modifier. Statics stay mixed with the instance fields in id order;
        // only their number is kept apart.
        if (v.access & 0x8) ++staticCount;
        rec->fields.insert(at, v);
        ++rec->nFields;
    }
    DBK_LOG("fields %s %d", name, int(rec->nFields));
    return rec->nFields == count;
}

// Counts the class's own fields, static ones included, and loads them on the first call.
int32_t JavaClass12::nClassVars() {
    if (rec->nFields == kNotLoaded) collectFieldsInfo();
    return static_cast<int32_t>(rec->nFields);
}

int32_t JavaClass12::nStatics() {
    if (rec->nFields == kNotLoaded) collectFieldsInfo();
    return staticCount;
}

bool JavaClass12::getInterfaces() {
    if (interfacesKnown_) {
        DBK_ASSERT_TEXT("pInterfaces == UNKNOWN_PTR(JavaClass12*)");
        return true;
    }
    DBK_LOG("JavaClass12::getInterfaces class 0x%08x", rec->classRef);
    JavaEvaluator12* ev = registry->evaluator();
    uint32_t count = 0;
    int32_t rc = -1;
    if (!ev->channel() || !ev->channel()->getInterfaces(rec->classRef, count, rc) || rc != 0) return false;
    std::string err;
    JsStreamReader* s = ev->commandStream(err);
    if (!s) {
        DBK_ASSERT_TEXT("jsStream");
        return false;
    }
    // Failures above leave the flag clear, so the next call asks again. From here on the answer
    // stands, even if it turns out empty.
    interfacesKnown_ = true;
    interfaces_.clear();
    if (!s->canHold(count, 4, "interfaces")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        JavaClass12* itf = registry->findClassByRef(s->getU32());
        // The stream state is tested after the read, so a reference from a failed read is
        // discarded along with the rest of the list.
        if (!itf || s->failed()) {
            // A reference to no registered class empties the list.
            interfaces_.clear();
            return false;
        }
        interfaces_.push_back(itf);
    }
    return true;
}

int32_t JavaClass12::nInterfaces() {
    if (!interfacesKnown_) getInterfaces();
    return static_cast<int32_t>(interfaces_.size());
}

bool visitClassHierarchy(JavaClass12* cls, const JavaClassVisitor& visitor, int depth) {
    switch (visitor(cls, depth)) {
    case Visit::Stop: return false;
    case Visit::Prune: return true;
    case Visit::Continue: break;
    }
    // Called for its effect of loading the interface list; the count is not needed.
    cls->nInterfaces();
    // The loop runs over a copy, because a visitor may cause the list to be loaded again, which
    // would invalidate iterators into it.
    for (JavaClass12* itf : std::vector<JavaClass12*>(cls->interfaces()))
        if (itf != cls && !visitClassHierarchy(itf, visitor, depth + 1)) return false;
    JavaClass12* sup = cls->superclass();
    return sup ? visitClassHierarchy(sup, visitor, depth + 1) : true;
}

int32_t JavaClass12::countAllFields() {
    if (allFields != -1) return allFields;
    // Each direct interface and the superclass bring their whole count; what
    // lies above them is theirs to count, so the walk goes no deeper there but
    // on to the next supertype.
    int32_t total = 0;
    allFields = 0;  // a cycle in broken records counts nothing twice
    visitClassHierarchy(this, [&](JavaClass12* c, int depth) {
        if (depth == 0) {
            total += c->nClassVars();
            return Visit::Continue;
        }
        // The recursive call also stores the supertype's own total for later use. With 2 fields
        // here, 1 in an interface and a superclass total of 3, the result is 6; an interface
        // reached by two paths is counted on both.
        total += c->countAllFields();
        return Visit::Prune;
    });
    allFields = total;
    DBK_LOG("JavaClass12::countAllFields - %s %d", name, total);
    return total;
}

int32_t JavaClass12::getIdentCnt() {
    if (identCnt == -1) {
        // The guard ends the loop if superclass references form a ring of several classes, which
        // superclass() does not detect.
        int32_t n = 0, guard = 0;
        for (JavaClass12* c = this; c && guard < 10000; c = c->superclass(), ++guard) n += c->nStatics();
        identCnt = n;
    }
    return identCnt;
}

// Compares text, so the name need not be interned. Among overloads the first in record order is
// returned.
JavaMethod12* JavaClass12::findMethodByName(const char* n) const {
    for (const auto& m : methods)
        if (std::strcmp(m->rec->name, n) == 0) return m.get();
    return nullptr;
}

JavaMethod12* JavaClass12::findMethodById(uint32_t id) const {
    // The binary search depends on byId being sorted, which addClass does once all methods are in.
    auto it = std::lower_bound(byId.begin(), byId.end(), id, [](JavaMethod12* m, uint32_t v) { return m->id() < v; });
    return it != byId.end() && (*it)->id() == id ? *it : nullptr;
}

// ---- the registry -------------------------------------------------------------

JavaFiles12::JavaFiles12(JavaEvaluator12* eval) : eval_(eval) {}

JavaClass12* JavaFiles12::findClassByName(const char* n) const {
    // byName_ is keyed by the pooled pointer and not by the text, so the text is first exchanged
    // for that pointer. A name the pool does not hold belongs to no class.
    const char* interned = n ? eval_->namePool().lookup(n) : nullptr;
    return interned ? byName_.find(interned) : nullptr;
}

JavaSourceFile12* JavaFiles12::findSourceFile(const char* path) const { return path ? fileTable_.find(path) : nullptr; }

// Counts from 0 with -1 for unknown, whereas fileIndex counts from 1 and the index passed to
// classRegistered does so too.
int32_t JavaFiles12::compUnitIndex(const JavaClass12* cls) const {
    for (size_t i = 0; i < classes_.size(); ++i)
        if (classes_[i].get() == cls) return static_cast<int32_t>(i);
    return -1;
}

uint32_t JavaFiles12::fileIndex(const JavaSourceFile12* file) const {
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i].get() == file) return static_cast<uint32_t>(i + 1);
    return 0;
}

// The tables hold plain pointers to classes and files, and classes and methods point into the
// records, so the tables go first and the records last. Pointers handed out earlier are invalid
// afterwards.
void JavaFiles12::clear() {
    fileTable_.clear();
    byRef_.clear();
    byName_.clear();
    classes_.clear();
    files_.clear();
    records_.clear();
}

JavaSourceFile12* JavaFiles12::addClass(JsStreamReader& stream) {
    JSClassData d;
    if (!d.read(stream)) return nullptr;
    // Appending to a deque leaves its elements where they are, so the pointer taken next stays
    // good as further classes arrive.
    records_.push_back(std::move(d));
    JSClassData* rec = &records_.back();
    DBK_LOG("class %s nMeth %d nFields %d notPrep %d %s", rec->sig, int(rec->methods.size()), int(rec->nFields),
            int(rec->notPrepared), rec->source);
    // Lpkg/sub/Outer$Inner; gives pkg.sub.Outer.Inner and pkg\sub\ + the source file.
    std::string className, path;
    size_t lastSlash = std::string::npos;
    for (const char* p = rec->sig[0] ? rec->sig + 1 : rec->sig; *p && *p != ';'; ++p) {
        if (*p == '/' || *p == '$') {
            className += '.';
            // Noted before the backslash is added, so it is that backslash's index. For
            // Lpkg/sub/Outer$Inner; it ends as 7, and the cut below keeps the 8 characters of
            // pkg\sub\. The separator from $ is dropped with the rest.
            if (*p == '/') lastSlash = path.size();
            path += '\\';
        } else {
            className += *p;
            path += *p;
        }
    }
    path = lastSlash == std::string::npos ? std::string() : path.substr(0, lastSlash + 1);
    const size_t dirLength = path.size();
    path += rec->source;
    DBK_LOG("addClass  %s %s", className.c_str(), path.c_str());
    dbk::HashedStringPool& names = eval_->namePool();
    JavaSourceFile12* file = fileTable_.find(path.c_str());
    const bool newFile = file == nullptr;
    if (newFile) {
        auto f = std::make_unique<JavaSourceFile12>();
        // The package is the part of the class name that the path's directories name.
        f->package = names.intern(dirLength ? className.substr(0, dirLength - 1).c_str() : "");
        f->path = names.intern(path.c_str());
        // Points into the interned path, so it needs no string of its own and lives as long as the
        // path does.
        f->name = f->path + dirLength;
        file = f.get();
        files_.push_back(std::move(f));
        fileTable_.add(file);
    }
    const char* name = eval_->signatures().define(rec->sig, className.c_str());
    if (!name) {
        DBK_ASSERT_TEXT("className");
        name = names.intern(className.c_str());
    }
    classes_.push_back(std::make_unique<JavaClass12>(name, file, rec, this));
    JavaClass12* cls = classes_.back().get();
    byRef_.add(rec->classRef, cls);
    byName_.add(name, cls);
    cls->nextInFile = newFile ? nullptr : file->firstClass;
    file->firstClass = cls;
    cls->methods.reserve(rec->methods.size());
    // Each method keeps the address of its entry, so rec->methods must not grow or be reordered
    // afterwards.
    for (JSMethodData& md : rec->methods) {
        cls->methods.push_back(std::make_unique<JavaMethod12>(&md, cls));
        cls->methods.back()->stored = 1;
        cls->byId.push_back(cls->methods.back().get());
    }
    std::sort(cls->byId.begin(), cls->byId.end(), [](JavaMethod12* a, JavaMethod12* b) { return a->id() < b->id(); });
    // Comes last, so the evaluator sees a class that is already findable, chained to its file and
    // complete with sorted methods.
    eval_->classRegistered(cls, static_cast<uint32_t>(classes_.size()));
    return file;
}

}  // namespace jvmdbk
