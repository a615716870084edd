#include "JavaValues12.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include "DbkApi.h"
#include "IDbk.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "IThread.h"
#include "JavaEvaluator12.h"
#include "JavaFiles12.h"
#include "JavaValueText12.h"
#include "StrUtil.h"

namespace jvmdbk {

namespace {

constexpr uint64_t kNoValue = 0x0BAD000000BAD000ull;
constexpr int32_t kBlock = 100;

void copyText(const std::string& text, char* buf, uint32_t size) {
    if (!buf || size == 0) return;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
}

}  // namespace

// ---- classes ----------------------------------------------------------------

bool JavaMethodInfo12::findLine(uint64_t location, int32_t* line) const {
    if (lines.empty() || location == ~0ull) return false;
    int32_t l = static_cast<int32_t>(lines.front().line);
    for (const auto& e : lines) {
        if (static_cast<int64_t>(e.location) > static_cast<int64_t>(location)) break;
        l = static_cast<int32_t>(e.line);
    }
    *line = l;
    return true;
}

const JavaMethodInfo12* JavaClassInfo12::method(uint32_t id) const {
    for (const auto& m : methods)
        if (m.id == id) return &m;
    return nullptr;
}

JavaValues12::JavaValues12(JavaEvaluator12* eval) : eval_(eval) {}
JavaValues12::~JavaValues12() = default;

const JavaClassInfo12* JavaValues12::view(JavaClass12* c) {
    if (!c) return nullptr;
    auto it = views_.find(c);
    if (it != views_.end()) return it->second;
    classes_.emplace_back();
    JavaClassInfo12& k = classes_.back();
    k.base = c;
    k.ref = c->classRef();
    k.superRef = c->rec->superRef;
    k.isInterface = c->isInterface();
    k.sig = c->rec->sig;
    k.name = c->name;
    k.source = c->file ? c->file->name : "";
    k.package = c->file ? c->file->package : "";
    k.fileIndex = c->registry->fileIndex(c->file);
    for (const auto& m : c->methods) {
        JavaMethodInfo12 v;
        v.base = m.get();
        v.id = m->id();
        v.name = m->name();
        v.sig = m->rec->sig;
        v.access = m->rec->access;
        if (m->rec->nLines != kNotLoaded) v.lines = m->rec->lines;
        v.minLine = m->minLine;
        v.maxLine = m->maxLine;
        k.methods.push_back(std::move(v));
    }
    views_[c] = &k;
    return &k;
}

const JavaClassInfo12* JavaValues12::classByRef(uint32_t ref) { return view(eval_->files().findClassByRef(ref)); }

const JavaClassInfo12* JavaValues12::classByName(const std::string& dotted) {
    return view(eval_->files().findClassByName(dotted.c_str()));
}

JavaVarRec12* JavaValues12::newRec(const JSVarData& d, uint32_t ownerClass) {
    recs_.emplace_back();
    JavaVarRec12& r = recs_.back();
    r.name = d.name;
    r.sig = d.sig;
    r.type = eval_->signatures().typeOf(d.sig);
    r.isLocal = (d.flags & JSVarData::Local) != 0;
    r.start = d.start;
    r.length = d.length;
    r.slot = d.slot;
    // A local's access word is already its kind word (with the marks of
    // shared names); a field's holds its modifiers.
    r.access = r.isLocal ? 0 : d.access;
    r.field = d.field;
    r.ownerClass = ownerClass;
    r.kind = r.isLocal ? d.access | 0x8000000 | 0x400
                       : (d.access & 0xFF) | 0x8000000 | ((r.isObject() || r.isArray()) ? 0x100 : 0);
    return &r;
}

const std::vector<const JavaVarRec12*>& JavaValues12::fields(const JavaClassInfo12* cc) {
    auto* c = const_cast<JavaClassInfo12*>(cc);
    if (c->fieldsKnown) return c->fields;
    c->fieldsKnown = true;
    c->base->nClassVars();  // asks the agent once; an error leaves no fields
    for (const JSVarData& d : c->base->rec->fields) c->fields.push_back(newRec(d, c->ref));
    return c->fields;
}

const std::vector<uint32_t>& JavaValues12::interfaces(const JavaClassInfo12* cc) {
    auto* c = const_cast<JavaClassInfo12*>(cc);
    if (c->interfacesKnown) return c->interfaces;
    c->base->nInterfaces();
    c->interfacesKnown = true;
    for (JavaClass12* i : c->base->interfaces()) c->interfaces.push_back(i->classRef());
    return c->interfaces;
}

const std::vector<const JavaVarRec12*>& JavaValues12::locals(const JavaClassInfo12*, const JavaMethodInfo12* mm) {
    auto* m = const_cast<JavaMethodInfo12*>(mm);
    if (m->localsKnown) return m->locals;
    m->localsKnown = true;
    m->base->nLocals();
    for (const JSVarData& d : m->base->rec->locals) m->locals.push_back(newRec(d, 0));
    return m->locals;
}

void JavaValues12::resumed() {
    for (auto& [t, ctx] : contexts_) {
        ctx.frames.clear();
        ctx.compounds.clear();
        ctx.have = false;
        ctx.evalVar = nullptr;
        ctx.evalFrame = nullptr;
    }
    statics_.clear();
}

// ---- frames -----------------------------------------------------------------

JavaTContext12& JavaValues12::context(JavaThread12* t) { return contexts_[t]; }

JavaTContext12& JavaValues12::refresh(JavaThread12* t) {
    JavaTContext12& ctx = contexts_[t];
    if (ctx.have || t->whySuspend != dbk::TSUSP_BLOCKED) return ctx;
    ++ctx.generation;
    ctx.have = true;
    ctx.frames.clear();
    CallJVMDIApi* api = eval_->channel();
    if (eval_->host()->terminating() || !api) return ctx;
    uint32_t n = 0;
    int32_t rc = -1;
    std::string err;
    if (!api->getFrames(t->osThreadId(), n, rc) || rc != 0) {
        DBK_LOG("JavaTContext12::get() frames rc %d %s", rc, api->lastError().c_str());
        return ctx;
    }
    std::vector<JSFrameData> recs;
    if (JsStreamReader* r = eval_->attachStream(getU32(api->currEvent(), mb::Stream), err))
        if (r->canHold(n, JSFrameData::kMinBytes, "frames"))
            for (uint32_t i = 0; i < n; ++i) {
                JSFrameData f;
                if (!f.read(*r)) break;
                recs.push_back(f);
            }
    for (const JSFrameData& fr : recs) {
        const JavaClassInfo12* c = classByRef(fr.classRef);
        const JavaMethodInfo12* m = c ? c->method(fr.method) : nullptr;
        // A frame whose class or method is unknown cannot be used.
        if (!m) {
            DBK_LOG("ERROR frame of unknown class 0x%x method 0x%x", fr.classRef, fr.method);
            continue;
        }
        auto f = std::make_unique<JavaFrame12>();
        f->cls = c;
        f->method = m;
        f->location = fr.location;
        f->frameId = fr.frame;
        ctx.frames.push_back(std::move(f));
    }
    // Each activation counts the activations of its method further in (the
    // innermost is 0), so a recursive method's frames each show their own
    // values.
    for (size_t i = 0; i < ctx.frames.size(); ++i) {
        int32_t inner = 0;
        for (size_t j = 0; j < i; ++j) inner += ctx.frames[j]->method == ctx.frames[i]->method;
        ctx.frames[i]->recursion = inner;
    }
    return ctx;
}

JavaFrame12* JavaValues12::frameAt(JavaThread12* t, uint32_t index) {
    JavaTContext12& ctx = refresh(t);
    return index < ctx.frames.size() ? ctx.frames[index].get() : nullptr;
}

bool JavaValues12::framePosition(const JavaFrame12* f, dbk::CodePos* pos) const {
    int32_t line = 0;
    if (!f || !f->method->findLine(f->location, &line)) return false;
    pos->f = f->cls->fileIndex;
    pos->l = static_cast<uint32_t>(line);
    pos->s = 1;
    return true;
}

JavaFrame12* JavaValues12::frameAtPosition(JavaThread12* t, const dbk::CodePos& pos, int32_t recursion) {
    JavaTContext12& ctx = refresh(t);
    // The method of the position: the frame's source file and a method
    // whose lines hold the position's line.
    for (auto& f : ctx.frames) {
        if (f->cls->fileIndex != pos.f) continue;
        const JavaMethodInfo12* m = f->method;
        if (static_cast<int32_t>(pos.l) < m->minLine || static_cast<int32_t>(pos.l) > m->maxLine) continue;
        bool hasCode = false;
        for (const auto& l : m->lines) hasCode |= l.line == pos.l;
        if (!hasCode) continue;
        if (f->recursion == recursion) return f.get();
    }
    return nullptr;
}

uint32_t JavaValues12::callCount(JavaThread12* t) {
    if (t->whySuspend != dbk::TSUSP_BLOCKED) return 0;
    return static_cast<uint32_t>(refresh(t).frames.size());
}

void JavaValues12::callHeader(JavaThread12* t, uint32_t k, char* buf, uint32_t size) {
    if (buf && size) buf[0] = 0;
    JavaFrame12* f = k ? frameAt(t, k - 1) : nullptr;
    if (!f) return;
    int32_t line = 0;
    if (!f->method->findLine(f->location, &line)) line = 0;
    char header[2048];
    std::snprintf(header, sizeof header, "%s() : %d, %s, %s", f->method->name.c_str(), line, f->cls->name.c_str(),
                  f->cls->source.c_str());
    DBK_LOG("getCallHeader buff:%s", header);
    if (buf && size) {
        std::memset(buf, 0, size);
        std::strncpy(buf, header, size);
        buf[size - 1] = 0;
    }
}

void JavaValues12::callPos(JavaThread12* t, uint32_t k, uint32_t* start, uint32_t* end, uint32_t* recursion,
                           dbk::CodePos* pos) {
    const dbk::CodePos none{0, 0, 0x80000001};
    dbk::CodePos p;
    JavaFrame12* f = k ? frameAt(t, k - 1) : nullptr;
    if (!f || !framePosition(f, &p)) {
        if (pos) *pos = none;
        if (start) std::memcpy(start, &none, sizeof none);
        if (end) std::memcpy(end, &none, sizeof none);
        if (recursion) *recursion = ~0u;
        return;
    }
    t->proc->codePosMap.exportCodePos(eval_, &p);
    dbk::CodePos s = p, e = p;
    s.l = static_cast<uint32_t>(f->method->minLine);
    e.l = static_cast<uint32_t>(f->method->maxLine);
    if (pos) *pos = p;
    if (start) std::memcpy(start, &s, sizeof s);
    if (end) std::memcpy(end, &e, sizeof e);
    if (recursion) *recursion = static_cast<uint32_t>(f->recursion);
}

// ---- values -----------------------------------------------------------------

bool JavaVarInfo12::isInScope(uint64_t location) const {
    if (!rec->isLocal) return true;
    return static_cast<int64_t>(rec->start) <= static_cast<int64_t>(location) &&
           static_cast<int64_t>(location) < static_cast<int64_t>(rec->start) + static_cast<int64_t>(rec->length);
}

bool JavaVarInfo12::canModify() const {
    if (rec->isObject() || rec->isArray()) return false;
    if (rec->isLocal) return true;
    return (rec->access & 0x10) == 0;
}

void JavaValues12::readValues(const std::vector<const JavaVarRec12*>& recs, bool staticsOnly, JavaVarInfo12* owner,
                              uint32_t count, std::vector<std::unique_ptr<JavaVarInfo12>>& out) {
    CallJVMDIApi* api = eval_->channel();
    std::string err;
    JsStreamReader* r = eval_->attachStream(getU32(api->currEvent(), mb::Stream), err);
    if (!r || !r->canHold(count, JSValueData::kMinBytes, "values")) return;
    size_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        JSValueData v;
        if (!v.read(*r)) break;
        while (next < recs.size() && staticsOnly && !recs[next]->isStatic()) ++next;
        if (next >= recs.size()) break;  // more values than variables
        auto vi = std::make_unique<JavaVarInfo12>(recs[next++], owner, v.value);
        vi->valueClass = v.classRef;
        out.push_back(std::move(vi));
    }
}

bool JavaValues12::collectLocals(JavaThread12* t, JavaFrame12* f) {
    if (f->localsKnown) return true;
    const auto& recs = locals(f->cls, f->method);
    f->localsKnown = true;
    if (recs.empty()) return true;
    uint32_t n = 0;
    int32_t rc = -1;
    CallJVMDIApi* api = eval_->channel();
    if (!api->getLocals(t->osThreadId(), f->frameId, f->method->id, f->cls->ref, n, rc) || rc != 0 ||
        n != recs.size()) {
        DBK_LOG("ERROR getLocals rc %d count %u of %zu", rc, n, recs.size());
        return false;
    }
    readValues(recs, false, nullptr, n, f->locals);
    return f->locals.size() == recs.size();
}

JavaVarInfo12* JavaValues12::findLocal(JavaThread12* t, JavaFrame12* f, const char* name) {
    if (!collectLocals(t, f)) return nullptr;
    JavaVarInfo12* found = nullptr;
    for (auto& v : f->locals) {
        if (v->rec->name != name) continue;
        found = v.get();
        if (v->isInScope(f->location)) break;
    }
    return found;
}

JavaVarInfo12* JavaValues12::staticField(JavaThread12* t, const JavaClassInfo12* c, const char* name) {
    for (; c; c = classByRef(c->superRef)) {
        const auto& recs = fields(c);
        bool any = false;
        for (auto* r : recs) any |= r->isStatic();
        if (!any) continue;
        auto it = statics_.find(c->ref);
        if (it == statics_.end()) {
            std::vector<std::unique_ptr<JavaVarInfo12>> vals;
            uint32_t n = 0;
            int32_t rc = -1;
            if (eval_->channel()->getStaticFields(t->osThreadId(), c->ref, n, rc) && rc == 0)
                readValues(recs, true, nullptr, n, vals);
            it = statics_.emplace(c->ref, std::move(vals)).first;
        }
        for (auto& v : it->second)
            if (v->rec->name == name) return v.get();
    }
    return nullptr;
}

JavaCompound12* JavaValues12::compound(JavaThread12* t, JavaVarInfo12* v) {
    if (v->membersKnown) return v->members;
    v->membersKnown = true;
    if (!(v->rec->isObject() || v->rec->isArray())) return nullptr;
    JavaTContext12& ctx = context(t);
    auto it = ctx.compounds.find(v->ref());
    if (it == ctx.compounds.end() || v->ref() == 0) {
        const JavaCompound12::Kind k = v->rec->isArray()                   ? JavaCompound12::Array
                                       : v->rec->sig == "Ljava/lang/String;" ? JavaCompound12::String
                                                                             : JavaCompound12::Object;
        auto c = std::make_unique<JavaCompound12>(k, v);
        if (!c->ownerClass && v->rec->isObject())
            if (const JavaClassInfo12* dc = classByName(v->rec->type)) c->ownerClass = dc->ref;
        if (v->ref() == 0) {
            // Null references share nothing.
            ctx.compounds.emplace(0x80000000u | static_cast<uint32_t>(ctx.compounds.size()), std::move(c));
            v->members = std::prev(ctx.compounds.end())->second.get();
            v->members->nMembers = 0;
            return v->members;
        }
        it = ctx.compounds.emplace(v->ref(), std::move(c)).first;
    }
    v->members = it->second.get();
    return v->members;
}

int32_t JavaValues12::memberCount(JavaThread12* t, JavaVarInfo12* v) {
    JavaCompound12* c = compound(t, v);
    if (!c) return 0;
    if (c->nMembers >= 0) return c->nMembers;
    c->nMembers = 0;
    if (c->ownerRef == 0) return 0;
    if (c->kind == JavaCompound12::Array) {
        uint32_t length = 0;
        int32_t rc = -1;
        if (eval_->channel()->getArrayLength(c->ownerRef, length, rc) && rc == 0)
            c->nMembers = static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX));
        return c->nMembers;
    }
    // Objects: the fields of the class, its interfaces (each with theirs)
    // and its superclass chain; every class counted once.
    std::vector<uint32_t> order;
    std::set<uint32_t> seen;
    std::function<void(const JavaClassInfo12*)> visit = [&](const JavaClassInfo12* k) {
        if (!k || !seen.insert(k->ref).second) return;
        order.push_back(k->ref);
        for (uint32_t i : interfaces(k)) visit(classByRef(i));
        visit(classByRef(k->superRef));
    };
    visit(classByRef(c->ownerClass));
    int32_t total = 0;
    for (uint32_t ref : order) {
        const auto& f = fields(classByRef(ref));
        if (f.empty()) continue;
        c->walk.push_back(ref);
        total += static_cast<int32_t>(f.size());
    }
    c->nMembers = total;
    return total;
}

bool JavaValues12::fetchObjectFields(JavaThread12* t, JavaCompound12* c, int32_t upTo) {
    CallJVMDIApi* api = eval_->channel();
    while (static_cast<int32_t>(c->fields.size()) <= upTo && c->walked < c->walk.size()) {
        const JavaClassInfo12* k = classByRef(c->walk[c->walked]);
        const auto& recs = fields(k);
        uint32_t n = 0;
        int32_t rc = -1;
        // An interface's fields are static: read from the interface.
        const bool ok = k->isInterface ? api->getStaticFields(t->osThreadId(), k->ref, n, rc)
                                       : api->getFields(t->osThreadId(), c->ownerRef, k->ref, n, rc);
        if (!ok || rc != 0 || n != recs.size()) return false;
        JavaVarInfo12* owner = nullptr;  // fields know their object through the compound
        readValues(recs, false, owner, n, c->fields);
        ++c->walked;
    }
    return static_cast<int32_t>(c->fields.size()) > upTo;
}

JavaVarInfo12* JavaValues12::member(JavaThread12* t, JavaVarInfo12* v, int32_t n) {
    const int32_t count = memberCount(t, v);
    if (n < 0 || n >= count) return nullptr;
    JavaCompound12* c = v->members;
    if (c->kind != JavaCompound12::Array) {
        if (!fetchObjectFields(t, c, n)) return nullptr;
        JavaVarInfo12* m = c->fields[n].get();
        m->owner = v;
        return m;
    }
    const int32_t b = n / kBlock;
    auto it = c->blocks.find(b);
    if (it == c->blocks.end()) {
        const uint32_t first = static_cast<uint32_t>(b * kBlock);
        const uint32_t end = std::min<uint32_t>(first + kBlock, static_cast<uint32_t>(count));
        uint32_t got = 0;
        int32_t rc = -1;
        CallJVMDIApi* api = eval_->channel();
        if (!api->getArrayElements(c->ownerRef, c->ownerSig.c_str(), first, end, got, rc) || rc != 0 ||
            got != end - first)
            return nullptr;
        std::string err;
        JsStreamReader* r = eval_->attachStream(getU32(api->currEvent(), mb::Stream), err);
        if (!r || !r->canHold(got, JSValueData::kMinBytes, "elements")) return nullptr;
        std::vector<std::unique_ptr<JavaVarInfo12>> block;
        for (uint32_t i = 0; i < got; ++i) {
            JSValueData d;
            if (!d.read(*r)) return nullptr;
            c->elementRecs.emplace_back();
            JavaVarRec12& rec = c->elementRecs.back();
            rec.sig = c->ownerSig.substr(1);
            rec.type = eval_->signatures().typeOf(rec.sig.c_str());
            rec.slot = first + i;
            rec.name = c->ownerName + "[" + std::to_string(first + i) + "]";
            rec.kind = 0x8000000 | ((rec.isObject() || rec.isArray()) ? 0x100 : 0);
            auto e = std::make_unique<JavaVarInfo12>(&rec, v, d.value);
            e->valueClass = d.classRef;
            block.push_back(std::move(e));
        }
        it = c->blocks.emplace(b, std::move(block)).first;
    }
    JavaVarInfo12* e = it->second[static_cast<size_t>(n % kBlock)].get();
    e->owner = v;
    return e;
}

JavaVarInfo12* JavaValues12::memberByName(JavaThread12* t, JavaVarInfo12* v, const char* name) {
    JavaCompound12* c = compound(t, v);
    if (!c || c->kind == JavaCompound12::Array) return nullptr;
    const int32_t n = memberCount(t, v);
    for (int32_t i = 0; i < n; ++i) {
        JavaVarInfo12* m = member(t, v, i);
        if (!m) return nullptr;
        if (m->rec->name == name) return m;  // a subclass's field hides the superclass's
    }
    return nullptr;
}

uint32_t JavaValues12::formatValue(JavaThread12* t, JavaVarInfo12* v, char* buf, uint32_t size, bool hex) {
    if (!buf || size == 0) return 0;
    if (JavaCompound12* c = compound(t, v)) {
        std::string text;
        if (c->ownerRef == 0) {
            text = "null";
        } else if (c->kind == JavaCompound12::String) {
            if (!c->textKnown) {
                c->textKnown = true;
                int32_t rc = -1;
                CallJVMDIApi* api = eval_->channel();
                std::string err;
                c->text = "???";
                if (api->getStringValue(c->ownerRef, rc) && rc == 0)
                    if (JsStreamReader* r = eval_->attachStream(getU32(api->currEvent(), mb::Stream), err)) {
                        const char* s = r->getString();
                        if (!r->failed() && s) c->text = s;
                    }
            }
            text = "\"" + c->text + "\"";
        } else {
            text = memberCount(t, v) ? "{...}" : "{}";
        }
        copyText(text, buf, size);
        return static_cast<uint32_t>(std::strlen(buf));
    }
    return formatPrimitive(v->rec->sig.empty() ? 0 : v->rec->sig[0], v->value, hex, buf, size);
}

// ---- access paths -----------------------------------------------------------

JavaVarInfo12* JavaValues12::findVisibleVar(JavaThread12* t, JavaFrame12* f, const char* name) {
    if (JavaVarInfo12* v = findLocal(t, f, name)) return v;
    if (!f->method->isStatic()) {
        // Fields of this, then of each enclosing instance through this$0.
        JavaVarInfo12* self = findLocal(t, f, "this");
        for (int depth = 0; self && depth < 64; ++depth) {
            if (JavaVarInfo12* m = memberByName(t, self, name)) return m;
            self = memberByName(t, self, "this$0");
            if (self && (self->ref() == 0 || !self->isInScope(f->location))) break;
        }
        return nullptr;
    }
    return staticField(t, f->cls, name);
}

JavaVarInfo12* JavaValues12::findVarForPath(JavaThread12* t, JavaFrame12* f, const char* text) {
    ExprTokenizer vs(text);
    const char* first = vs.next();
    if (!first) return nullptr;
    JavaVarInfo12* v = findVisibleVar(t, f, first);
    if (!v && vs.separator() == '.') {
        // A class named by its longest prefix: the frame's package first.
        std::string candidate = first;
        const JavaClassInfo12* cls = nullptr;
        const std::string pkg = f->cls->package;
        if (!pkg.empty()) cls = classByName(pkg + "." + candidate);
        if (!cls) cls = classByName(candidate);
        const char* name = nullptr;
        for (;;) {
            name = vs.next();
            if (!name || vs.separator() != '.') break;
            const std::string longer = candidate + "." + name;
            const JavaClassInfo12* k = classByName(longer);
            if (!k && !pkg.empty()) k = classByName(pkg + "." + longer);
            if (!k && cls) break;  // the shorter class wins; the name follows it
            if (k) cls = k;
            candidate = longer;
        }
        if (!cls || !name) return nullptr;
        if (std::strcmp(name, "this") == 0) {
            // Outer.this: follow this$0 until an instance of the class.
            JavaVarInfo12* self = findLocal(t, f, "this");
            if (!self || !self->isInScope(f->location)) return nullptr;
            for (int depth = 0; self && depth < 64; ++depth) {
                if (compound(t, self) && self->members->ownerClass == cls->ref) break;
                self = memberByName(t, self, "this$0");
            }
            if (!self) return nullptr;
            const char* fieldName = vs.next();
            if (!fieldName) return nullptr;
            v = memberByName(t, self, fieldName);
        } else {
            v = staticField(t, cls, name);
        }
    }
    if (!v || !v->isInScope(f->location)) return nullptr;
    for (;;) {
        const char sep = vs.separator();
        const char* name = vs.next();
        if (!name) return sep == 0 ? v : nullptr;
        if (sep == '.') {
            v = memberByName(t, v, name);
        } else if (sep == '[') {
            if (name[0] == ']') continue;
            int32_t index = 0;
            if (!v->rec->isArray() || !parseIndex(name, &index) || index >= memberCount(t, v)) return nullptr;
            v = member(t, v, index);
        } else {
            return nullptr;
        }
        if (!v) return nullptr;
    }
}

JavaVarInfo12* JavaValues12::varFromExpr(JavaThread12* t, JavaFrame12* f, const char* text, int kind) {
    DBK_LOG("JavaEvaluator12::varFromExpr - %s", text);
    std::string norm = text;
    if (norm.find("\\u") != std::string::npos || norm.find("\\U") != std::string::npos) {
        uint32_t n = 0;
        uint16_t* units = dbk::utf8ToUnicode(text, &n);
        char* back = units ? dbk::unicodeToAscii(units, n) : nullptr;
        if (back) norm = back;
        delete[] units;
        delete[] back;
    }
    if (kind == 0) return findVisibleVar(t, f, norm.c_str());
    if (kind == 1) return findVarForPath(t, f, norm.c_str());
    return nullptr;
}

// ---- changes ----------------------------------------------------------------

bool JavaValues12::changeValue(JavaThread12*, JavaFrame12* f, JavaVarInfo12* v, uint64_t value) {
    if (!v->canModify()) return false;
    for (JavaVarInfo12* o = v; o; o = o->owner)
        if (o->rec->isLocal && !o->isInScope(f->location)) return false;
    CallJVMDIApi* api = eval_->channel();
    int32_t rc = -1;
    bool sent = false;
    if (v->rec->isLocal) {
        sent = api->setLocal(f->frameId, f->method->id, f->cls->ref, v->rec->slot, value, rc);
    } else if (!v->owner) {
        if (!v->rec->isStatic() || !v->rec->ownerClass) return false;
        sent = api->setField(0, v->rec->ownerClass, v->rec->field, value, rc);
    } else if (v->owner->rec->isArray()) {
        sent = api->setArrayElement(v->owner->ref(), v->owner->rec->sig.c_str(), v->rec->slot, value, rc);
    } else if (v->owner->rec->isObject()) {
        sent = api->setField(v->rec->isStatic() ? 0 : v->owner->ref(), v->rec->ownerClass, v->rec->field, value, rc);
    }
    if (!sent || rc != 0) return false;
    v->value = value;
    return true;
}

// ---- evaluation -------------------------------------------------------------

dbk::DbkRc JavaValues12::evaluate(JavaThread12* t, const char* expr, char* buf, uint32_t size,
                                  uint32_t* modifiable, dbk::CodePos pos, uint32_t* errCol) {
    dbk::DbkRc result = dbk::DbkRc::error(dbk::DBKERR_EVAL);
    if (errCol) *errCol = 1;
    refresh(t);
    JavaFrame12* f = nullptr;
    if (pos.f == 0 && pos.l == 0) {
        f = frameAt(t, 0);
        dbk::CodePos p;
        if (f && framePosition(f, &p)) {
            t->proc->codePosMap.exportCodePos(eval_, &p);
            pos = p;
        } else {
            f = nullptr;
        }
    } else {
        dbk::CodePos p = pos;
        t->proc->codePosMap.importCodePos(&p);
        f = frameAtPosition(t, p, 0);
    }
    if (!f || !expr) return result;
    const int kind = exprKind(expr);
    if (kind != 2) {
        JavaVarInfo12* v = varFromExpr(t, f, expr, kind);
        if (v && v->isInScope(f->location)) {
            formatValue(t, v, buf, size + 1, false);
            const bool mod = v->canModify();
            if (modifiable) *modifiable = mod;
            if (mod) {
                context(t).evalVar = v;
                context(t).evalFrame = f;
            }
            if (errCol) *errCol = 0;
            return dbk::DbkRc::ok();
        }
        if (v) {
            copyText("???", buf, size + 1);
            return result;
        }
        if (isJavaLiteral(expr)) {
            copyText(expr, buf, size + 1);
            if (errCol) *errCol = 0;
            return dbk::DbkRc::ok();
        }
        return result;
    }
    // Expressions with operators, calls or conditions: the IDE's evaluator.
    if (evaluating || !t->clntOps) return result;
    evaluating = true;
    uint32_t col = 1;
    t->clntOps->javaEvaluateFcn(expr, t, &pos, buf, size, &col);
    evaluating = false;
    static const char kErr[] = "error in expression (column = ";
    if (buf && std::strncmp(buf, kErr, sizeof kErr - 1) == 0) {
        char* p = buf + sizeof kErr - 1;
        const uint32_t c = static_cast<uint32_t>(std::strtoul(p, &p, 10));
        for (int i = 0; i < 3 && *p; ++i) ++p;
        std::memmove(buf, p, std::strlen(p) + 1);
        if (errCol) *errCol = c;
        return result;
    }
    if (errCol) *errCol = 0;
    return dbk::DbkRc::ok();
}

dbk::DbkRc JavaValues12::modify(JavaThread12* t, const char* text, char* buf, uint32_t size, uint32_t* errCol) {
    JavaTContext12& ctx = context(t);
    if (errCol) *errCol = 0;
    if (!ctx.evalVar) {
        DBK_LOG("assertion: _evalInfo.var");
        return dbk::DbkRc::error(dbk::DBKERR_EVAL);
    }
    uint64_t v = 0;
    const bool parsed = text && parseValue(text, &v, ctx.evalVar->rec->sig.c_str());
    // A text that is no value of the type, or a write the agent refused,
    // fails and leaves the old value shown.
    const bool written = parsed && changeValue(t, ctx.evalFrame, ctx.evalVar, v);
    formatValue(t, ctx.evalVar, buf, size + 1, false);
    if (!written && errCol) *errCol = 1;
    return written ? dbk::DbkRc::ok() : dbk::DbkRc::error(dbk::DBKERR_EVAL);
}

JavaInspector12* JavaValues12::newInspector(JavaThread12* t, const char* expr, const dbk::CodePos* pos,
                                             uint32_t recursion) {
    if (!expr || exprKind(expr) == 2) return nullptr;
    refresh(t);
    JavaFrame12* f = nullptr;
    dbk::CodePos p{};
    if (!pos || (pos->f == 0 && pos->l == 0)) {
        f = frameAt(t, 0);
        if (!f || !framePosition(f, &p)) return nullptr;
    } else {
        p = *pos;
        if (!t->proc->codePosMap.importCodePos(&p)) return nullptr;
        f = frameAtPosition(t, p, static_cast<int32_t>(recursion));
    }
    if (!f) return nullptr;
    JavaVarInfo12* v = varFromExpr(t, f, expr, exprKind(expr));
    if (!v) return nullptr;
    return new JavaInspector12(this, t, f, p, expr, v);
}

// ---- scopes and variables for the IDE -----------------------------------------

uint32_t JavaValues12::scopes(JavaThread12* t, const dbk::CodePos& where, int32_t recursion, uint32_t cookie) {
    if (!t->clntOps || t->whySuspend != dbk::TSUSP_BLOCKED) return 0;
    dbk::CodePos p = where;
    if (!t->proc->codePosMap.importCodePos(&p)) return 0;
    JavaFrame12* f = frameAtPosition(t, p, recursion);
    if (!f) return 0;
    const auto& recs = locals(f->cls, f->method);
    auto it = std::find(scopeMethods_.begin(), scopeMethods_.end(), f->method);
    if (it == scopeMethods_.end()) it = scopeMethods_.insert(scopeMethods_.end(), f->method);
    dbk::DbkScopeRec rec;
    rec.varCount = static_cast<uint32_t>(recs.size());
    rec.kindBits = 1;
    rec.scopeId = static_cast<uint32_t>(it - scopeMethods_.begin()) + 1;
    uint32_t cont = 0;
    t->clntOps->scopeIter(&rec, cookie, &cont);
    return 1;
}

uint32_t JavaValues12::variableInfo(JavaThread12* t, uint32_t scopeId, int32_t recursion, uint32_t index,
                                    uint32_t cookie) {
    if (!t->clntOps || t->whySuspend != dbk::TSUSP_BLOCKED) return 0;
    if (scopeId == 0 || scopeId > scopeMethods_.size() || index == 0) return 0;
    const JavaMethodInfo12* m = scopeMethods_[scopeId - 1];
    JavaFrame12* f = nullptr;
    for (auto& fr : refresh(t).frames)
        if (fr->method == m && fr->recursion == recursion) {
            f = fr.get();
            break;
        }
    if (!f || !collectLocals(t, f) || index > f->locals.size()) return 0;
    JavaVarInfo12* v = f->locals[index - 1].get();
    char buf[4096] = {};
    if (v->isInScope(f->location)) formatValue(t, v, buf, sizeof buf, false);
    else copyText("???", buf, sizeof buf);
    std::string type = v->rec->type;
    if (v->rec->isArray() && v->ref() != 0 && v->isInScope(f->location) && !type.empty()) {
        type.pop_back();  // int[] of 5 elements: int[5]
        type += std::to_string(memberCount(t, v)) + "]";
    }
    uint32_t cont = 0;
    t->clntOps->varInfoIter(v->rec->name.c_str(), buf, type.c_str(), 0, 0, 0, 0, cookie, &cont);
    return 1;
}

// ---- inspectors -------------------------------------------------------------

JavaInspector12::JavaInspector12(JavaValues12* values, JavaThread12* t, JavaFrame12* frame, const dbk::CodePos& pos,
                                 const std::string& expr, JavaVarInfo12* v)
    : IInspect(t), values_(values), expr_(expr), pos_(pos), recursion_(frame->recursion),
      exprKind_(exprKind(expr.c_str())), frame_(frame) {
    bind(v);
}

JavaInspector12::JavaInspector12(JavaInspector12* parent, JavaVarInfo12* member, int32_t index)
    : IInspect(parent->thread), values_(parent->values_), parent_(parent), frame_(parent->frame_) {
    parent_->AddRef();
    pos_.f = static_cast<uint32_t>(index);
    if (parent->var_->rec->isArray()) expr_ = parent->expr_ + "[" + std::to_string(index) + "]";
    else expr_ = parent->expr_ + "." + member->rec->name;
    exprKind_ = exprKind(expr_.c_str());
    bind(member);
}

JavaInspector12::~JavaInspector12() = default;

void JavaInspector12::DbkRelease() {
    if (parent_) {
        parent_->Release();
        parent_ = nullptr;
    }
    IInspect::DbkRelease();
}

JavaThread12* JavaInspector12::jthread() const { return static_cast<JavaThread12*>(thread); }

void JavaInspector12::bind(JavaVarInfo12* v) {
    display_ = 5;
    rangeStart_ = rangeEnd_ = -1;
    haveValue_ = false;
    inspFlags_ = 0;
    var_ = nullptr;
    generation_ = values_->refresh(jthread()).generation;
    if (!expr_.empty() && v) {
        const size_t dot = expr_.rfind('.');
        title_ = dot == std::string::npos ? expr_ : expr_.substr(dot + 1);
        invalid_ = false;
        inspRc_ = attach(v) ? 0 : -1;
    } else {
        invalid_ = true;
        unavailable = 1;
        inspRc_ = -1;
    }
}

bool JavaInspector12::attach(JavaVarInfo12* v) {
    if (!var_ && inspFlags_ == 0) {
        if (v->rec->isArray()) {
            inspKind_ = 0;
            inspFlags_ = kAlways | kRangeable;
        } else {
            inspKind_ = v->rec->isObject() ? 0 : 1;
            inspFlags_ = kAlways;
        }
    }
    var_ = v;
    haveValue_ = false;
    const bool live = v->isInScope(frame_->location);
    if (live) inspFlags_ &= ~kUnavailable;
    else inspFlags_ |= kUnavailable;
    return live;
}

bool JavaInspector12::isActive() {
    if (invalid_) return false;
    JavaThread12* t = jthread();
    if (t->whySuspend != dbk::TSUSP_BLOCKED) return false;
    JavaTContext12& ctx = values_->refresh(t);
    if (ctx.generation == generation_) return inspRc_ == 0;
    generation_ = ctx.generation;
    JavaVarInfo12* v = nullptr;
    if (parent_) {
        if (parent_->isActive() && parent_->var_ &&
            values_->memberCount(t, parent_->var_) > static_cast<int32_t>(pos_.f)) {
            frame_ = parent_->frame_;
            v = values_->member(t, parent_->var_, static_cast<int32_t>(pos_.f));
        }
    } else {
        frame_ = values_->frameAtPosition(t, pos_, recursion_);
        if (frame_) v = values_->varFromExpr(t, frame_, expr_.c_str(), exprKind_);
    }
    if (v && attach(v)) {
        inspRc_ = 0;
        inspFlags_ &= ~kUnavailable;
    } else {
        inspRc_ = -1;
        inspFlags_ |= kUnavailable;
        var_ = v;  // kept only while it came from this stop
        haveValue_ = false;
    }
    return inspRc_ == 0;
}

int32_t JavaInspector12::rangeIndex(int32_t i) const {
    if (inspFlags_ & kRanged) {
        const int32_t j = i + rangeStart_;
        return j < rangeEnd_ ? j : -1;
    }
    return i;
}

dbk::HRESULT JavaInspector12::inspkind(uint32_t* kind) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::inspKind");
    *kind = inspKind_;
    return 0;
}

dbk::HRESULT JavaInspector12::flags(uint32_t* f) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::flags");
    isActive();
    *f = inspFlags_;
    return 0;
}

dbk::HRESULT JavaInspector12::memberCount(uint32_t* count) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::memberCount");
    *count = 0;
    if (!isActive()) return 0;
    if (inspFlags_ & kRanged) *count = static_cast<uint32_t>(rangeEnd_ - rangeStart_);
    else *count = static_cast<uint32_t>(values_->memberCount(jthread(), var_));
    return 0;
}

dbk::HRESULT JavaInspector12::propertyCount(uint32_t* count) {
    *count = 0;
    return 0;
}
dbk::HRESULT JavaInspector12::methodCount(uint32_t* count) {
    *count = 0;
    return 0;
}

dbk::HRESULT JavaInspector12::titleLine(const char** text) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::titleLine");
    *text = title_.c_str();
    return 0;
}

dbk::HRESULT JavaInspector12::typeName(const char** text) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::typeName");
    *text = "";
    if (!isActive()) return 0;
    work_ = var_->rec->type;
    if (var_->rec->isArray() && var_->ref() != 0 && !work_.empty()) {
        work_.pop_back();  // int[] of 5 elements: int[5]
        work_ += std::to_string(values_->memberCount(jthread(), var_)) + "]";
    }
    *text = work_.c_str();
    return 0;
}

dbk::HRESULT JavaInspector12::address(uint32_t* addr) {
    *addr = 0;
    return 0;
}

dbk::HRESULT JavaInspector12::value(const char** text) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::value");
    *text = "";
    if (!isActive()) return 0;
    if (!haveValue_) {
        char buf[512] = {};
        values_->formatValue(jthread(), var_, buf, sizeof buf, (display_ & 8) != 0);
        valueText_ = buf;
        haveValue_ = true;
    }
    *text = valueText_.c_str();
    return 0;
}

dbk::HRESULT JavaInspector12::originalString(const char** text) {
    *text = expr_.c_str();
    return 0;
}
dbk::HRESULT JavaInspector12::errStr(const char** text) {
    *text = "";
    return 0;
}

dbk::HRESULT JavaInspector12::setInspectRange(uint32_t first, uint32_t count) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::setInspectRange");
    if (!isActive()) return 0;
    if (!(inspFlags_ & kRangeable)) DBK_LOG("assertion: (_inspFlags & IF_RANGEABLE)");
    const int32_t n = values_->memberCount(jthread(), var_);
    const int32_t s = static_cast<int32_t>(first), c = static_cast<int32_t>(count);
    if (s < 0 || s > n || c <= 0) {
        inspFlags_ &= ~kRanged;
        return 0;
    }
    rangeStart_ = s;
    rangeEnd_ = std::min<int64_t>(int64_t(s) + c, n);
    inspFlags_ |= kRanged;
    return 0;
}

dbk::HRESULT JavaInspector12::inspectRangeStartIndex(uint32_t* index) {
    *index = static_cast<uint32_t>(rangeStart_);
    return 0;
}

dbk::HRESULT JavaInspector12::objectSourcePos(dbk::CodePos* pos) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::objectSourcePos");
    const JavaInspector12* top = this;
    while (top->parent_) top = top->parent_;
    *pos = top->pos_;
    thread->proc->codePosMap.exportCodePos(values_->evaluator(), pos);
    return 0;
}

dbk::HRESULT JavaInspector12::getMember(uint32_t n, const char** name, const char** type, const char** val,
                                         uint32_t* word, uint32_t* access, uint32_t* varFlags, uint32_t* status,
                                         dbk::DbkRc* rc) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::getMember");
    *status = ~0u;
    if (rc) *rc = dbk::DbkRc::ok();
    JavaVarInfo12* m = nullptr;
    if (isActive()) {
        const int32_t j = rangeIndex(static_cast<int32_t>(n));
        if (j >= 0 && j < values_->memberCount(jthread(), var_)) m = values_->member(jthread(), var_, j);
    }
    if (!m) {
        *name = *type = "";
        if (val) *val = "";
        *word = *access = *varFlags = 0;
        return 0;
    }
    *name = m->rec->name.c_str();
    *type = m->rec->type.c_str();
    *word = 0;
    *varFlags = m->rec->kind;
    if (val) {
        char buf[512] = {};
        values_->formatValue(jthread(), m, buf, sizeof buf, (display_ & 8) != 0);
        work_ = buf;
        *val = work_.c_str();
    }
    *access = m->canModify() ? 3 : 2;
    *status = 0;
    return 0;
}

dbk::HRESULT JavaInspector12::getProperty(uint32_t, const char** t1, const char** t2, const char** t3, uint32_t* w1,
                                           uint32_t* w2, dbk::DbkRc* rc) {
    *t1 = *t2 = *t3 = "";
    *w1 = 0x80000000u;
    *w2 = ~0u;
    if (rc) *rc = dbk::DbkRc::error(9);
    return 0;
}

dbk::HRESULT JavaInspector12::getMeth(uint32_t, uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5,
                                       uint32_t* o6) {
    for (uint32_t* o : {o1, o2, o3})
        if (o) *o = 0;
    if (o4) *o4 = 0;
    if (o5) *o5 = 0x80000000u;
    if (o6) *o6 = ~0u;
    return 0;
}

dbk::HRESULT JavaInspector12::inspRc(uint32_t* v) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::inspRc");
    isActive();
    *v = static_cast<uint32_t>(inspRc_);
    return 0;
}
dbk::HRESULT JavaInspector12::refreshInspector(uint32_t* status) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::refreshInspector");
    isActive();
    *status = static_cast<uint32_t>(inspRc_);
    return 0;
}
dbk::HRESULT JavaInspector12::verifyInspector(uint32_t* result) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::verifyInspector");
    isActive();
    *result = static_cast<uint32_t>(inspRc_);
    return 0;
}

dbk::HRESULT JavaInspector12::changeInspectValue(uint32_t, const char* text, uint32_t* status, dbk::DbkRc* rc) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::changeInspectValue");
    *status = ~0u;
    if (rc) *rc = dbk::DbkRc::ok();
    if (!isActive() || !var_->canModify()) return 0;
    uint64_t v = 0;
    if (text && parseValue(text, &v, var_->rec->sig.c_str()) && values_->changeValue(jthread(), frame_, var_, v)) {
        *status = 0;
        haveValue_ = false;
    }
    return 0;
}

dbk::HRESULT JavaInspector12::changePropertyValue(uint32_t, const char*, uint32_t* status, dbk::DbkRc* rc) {
    *status = ~0u;
    if (rc) *rc = dbk::DbkRc::error(9);
    return 0;
}

dbk::HRESULT JavaInspector12::setOptions(uint32_t option, uint32_t, uint32_t, uint32_t decimal, uint32_t hex,
                                          uint32_t* done) {
    dbk::DbkApiGuard g(thread->session, "JavaInspector12::setOptions");
    uint32_t f = (display_ & ~1u) | (option ? 1u : 0u);
    f = (f & ~0xCu) | (decimal ? 4u : 8u);
    (void)hex;
    setDisplayFlags(f, nullptr);
    if (done) *done = 0;
    return 0;
}

dbk::HRESULT JavaInspector12::setDisplayFlags(uint32_t f, uint32_t* old) {
    const uint32_t before = display_;
    display_ = f;
    if (haveValue_ && ((before ^ f) & 0xC)) haveValue_ = false;  // formatted anew in the new radix
    if (old) *old = before;
    return 0;
}

JavaInspector12* JavaInspector12::memberInspector(uint32_t index) {
    if (!isActive()) return nullptr;
    const int32_t j = rangeIndex(static_cast<int32_t>(index));
    if (j < 0 || j >= values_->memberCount(jthread(), var_)) return nullptr;
    JavaVarInfo12* m = values_->member(jthread(), var_, j);
    return m ? new JavaInspector12(this, m, j) : nullptr;
}

}  // namespace jvmdbk
