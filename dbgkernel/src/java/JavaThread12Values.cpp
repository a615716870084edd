// The IDbkThread methods of a JDK 1.2 Java thread that read the stopped
// program: the call stack, evaluation, modification, conditions and
// inspectors. They run on the IDE's thread under the API guard and answer
// from the evaluator's values (JavaValues12).
#include <cstring>

#include "DbkApi.h"
#include "IDbk.h"
#include "JavaEvaluator12.h"
#include "JavaValues12.h"

namespace jvmdbk {

using dbk::HRESULT;

// Creates the values object on first use and registers one resume listener with it; later calls
// just return the same object. The listener captures a plain pointer into values_, so values_ must
// not be replaced while that listener can still run.
JavaValues12& JavaEvaluator12::values() {
    if (!values_) {
        values_ = std::make_unique<JavaValues12>(this);
        JavaValues12* v = values_.get();
        addResumeListener([v] {
            v->resumed();
            return true;
        });
    }
    return *values_;
}

namespace {

// Prefers the thread's own evaluator and otherwise takes the first JavaEvaluator12 in the
// process's list. The result is null when there is none, so the callers test it before use. Since
// it goes through values(), a mere query can create the values object.
JavaValues12* valuesOf(JavaThread12* t) {
    auto* ev = dynamic_cast<JavaEvaluator12*>(t->evaluator());
    if (!ev) {
        // The list yields bare links, so an entry is first cast statically to IEvaluator and only
        // then tested for its dynamic type.
        dbk::CircList::Iter it(t->proc->evaluators);
        while (dbk::ListLink* l = it.next())
            if ((ev = dynamic_cast<JavaEvaluator12*>(static_cast<dbk::IEvaluator*>(l)))) break;
    }
    return ev ? &ev->values() : nullptr;
}

}  // namespace

HRESULT JavaThread12::getCallCount(uint32_t* count) {
    dbk::DbkApiGuard g(session, "JavaThread12::getCallCount");
    // Without an evaluator the stack counts as empty and the call still succeeds.
    JavaValues12* v = valuesOf(this);
    *count = v ? v->callCount(this) : 0;
    return 0;
}

HRESULT JavaThread12::getCallHeader(uint32_t frame, char* buf, uint32_t size) {
    dbk::DbkApiGuard g(session, "JavaThread12::getCallHeader");
    // With no evaluator the caller gets an empty string, provided there is room for the
    // terminator.
    if (JavaValues12* v = valuesOf(this)) v->callHeader(this, frame, buf, size);
    else if (buf && size) buf[0] = 0;
    return 0;
}

HRESULT JavaThread12::getCallPos(uint32_t frame, uint32_t* start, uint32_t* end, uint32_t* recursion,
                                 dbk::CodePos* pos) {
    dbk::DbkApiGuard g(session, "JavaThread12::getCallPos");
    // The output parameters are written only through callPos; without an evaluator they keep what
    // the caller put there.
    if (JavaValues12* v = valuesOf(this)) v->callPos(this, frame, start, end, recursion, pos);
    return 0;
}

HRESULT JavaThread12::evaluate(const char* expr, char* buf, uint32_t size, uint32_t* modifiable, uint32_t, uint32_t f,
                               uint32_t l, uint32_t s, uint32_t, uint32_t*, uint32_t*, uint32_t* errCol,
                               dbk::DbkRc* rc) {
    // The lookup has to come before the guard, because the guard's third argument depends on the
    // evaluating flag.
    JavaValues12* v = valuesOf(this);
    // A call from inside the IDE's evaluator does not take the session lock.
    dbk::DbkApiGuard g(session, "JavaThread12::evaluate", v && v->evaluating);
    const dbk::DbkRc r = v ? v->evaluate(this, expr, buf, size, modifiable, dbk::CodePos{f, l, s}, errCol)
                           : dbk::DbkRc::error(dbk::DBKERR_EVAL);
    // Failure is reported through rc alone; the HRESULT is 0 either way.
    if (rc) *rc = r;
    return 0;
}

HRESULT JavaThread12::modify(const char* text, char* buf, uint32_t size, uint32_t* errCol, dbk::DbkRc* rc) {
    dbk::DbkApiGuard g(session, "JavaThread12::modify");
    JavaValues12* v = valuesOf(this);
    const dbk::DbkRc r = v ? v->modify(this, text, buf, size, errCol) : dbk::DbkRc::error(dbk::DBKERR_EVAL);
    if (rc) *rc = r;
    return static_cast<HRESULT>(0x80004001u);  // E_NOTIMPL, as the IDE expects; the result is in rc
}

// Evaluates the condition as an ordinary expression and judges its text. A result of "true" in any
// letter case sets all bits of *result; otherwise *result holds the column that evaluate reported,
// or 0 if it set none.
HRESULT JavaThread12::evalCondition(const char* cond, const char*, uint32_t, uint32_t* result, dbk::DbkRc* rc) {
    JavaValues12* v = valuesOf(this);
    dbk::DbkApiGuard g(session, "JavaThread12::evalCondition", true);
    *result = 0;
    // The evaluator is told 99 of the 100 zeroed bytes, so the last one remains a terminator for
    // the comparison below.
    char buf[100] = {};
    uint32_t col = 0;
    const dbk::DbkRc r = v ? v->evaluate(this, cond, buf, 99, nullptr, dbk::CodePos{}, &col)
                           : dbk::DbkRc::error(dbk::DBKERR_EVAL);
    if (rc) *rc = r;
    *result = col;
    if (r.isOk() && strcasecmp(buf, "true") == 0) *result = ~0u;
    return 0;
}

HRESULT JavaThread12::newInsp(const char* expr, const dbk::CodePos* pos, uint32_t recursion, dbk::IDbkInspect** i) {
    JavaValues12* v = valuesOf(this);
    dbk::DbkApiGuard g(session, "JavaThread12::newInsp", v && v->evaluating);
    *i = nullptr;
    if (!v) return 0;
    // The inspector gets an extra reference before it is handed out. A null inspector leaves *i
    // null while the call still returns 0.
    if (JavaInspector12* insp = v->newInspector(this, expr, pos, recursion)) {
        insp->AddRef();
        *i = insp;
    }
    return 0;
}

HRESULT JavaThread12::subInsp(dbk::IDbkInspect* parent, uint32_t, uint32_t index, dbk::IDbkInspect** i) {
    dbk::DbkApiGuard g(session, "JavaThread12::subInsp");
    *i = nullptr;
    // The parent inspector finds the member itself, so no evaluator is looked up. A null parent,
    // one of another class or an index without a member leaves *i null.
    if (auto* p = dynamic_cast<JavaInspector12*>(parent))
        if (JavaInspector12* m = p->memberInspector(index)) {
            m->AddRef();
            *i = m;
        }
    return 0;
}

HRESULT JavaThread12::delInsp(dbk::IDbkInspect* insp) {
    JavaValues12* v = valuesOf(this);
    dbk::DbkApiGuard g(session, "JavaThread12::delInsp", v && v->evaluating);
    // An inspector of another class, or null, is ignored.
    if (auto* j = dynamic_cast<JavaInspector12*>(insp)) j->DbkRelease();
    return 0;
}

HRESULT JavaThread12::getScopes(uint32_t f, uint32_t l, uint32_t s, uint32_t recursion, uint32_t, uint32_t cookie,
                                 uint32_t* result) {
    dbk::DbkApiGuard g(session, "JavaThread12::getScopes");
    // The recursion arrives unsigned but is passed on as signed, so 0xFFFFFFFF reaches scopes as
    // -1.
    JavaValues12* v = valuesOf(this);
    *result = v ? v->scopes(this, dbk::CodePos{f, l, s}, static_cast<int32_t>(recursion), cookie) : 0;
    return 0;
}

HRESULT JavaThread12::getVariableInfo(uint32_t scopeId, uint32_t recursion, uint32_t variable, uint32_t,
                                       uint32_t cookie, uint32_t* result) {
    dbk::DbkApiGuard g(session, "JavaThread12::getVariableInfo");
    JavaValues12* v = valuesOf(this);
    *result = v ? v->variableInfo(this, scopeId, static_cast<int32_t>(recursion), variable, cookie) : 0;
    return 0;
}

}  // namespace jvmdbk
