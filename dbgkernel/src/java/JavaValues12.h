// Values of a stopped JDK 1.2 program: views of the registry's classes and
// methods (JavaFiles12) with their fields and local variables, value holders for locals, fields, statics, array elements and
// strings, the frames of each stopped thread, the call stack the IDE reads,
// simple access paths resolved by the kernel, value entry and inspectors.
//
// Everything here lives for one stop: at every resume the frames, their
// values and the object holders are dropped, and inspectors bind anew the
// next time they are used.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DbkClntOps.h"
#include "DbkRecords.h"
#include "IInspect.h"
#include "JavaSignatureMap.h"
#include "stream/JsRecords.h"

namespace jvmdbk {

class JavaEvaluator12;
class JavaThread12;
class JavaValues12;
class JavaClass12;
class JavaMethod12;

// A field or local variable as the agent described it.
struct JavaVarRec12 {
    std::string name, sig, type;  // type: the Java type name ("int[]", "java.lang.String")
    bool isLocal = false;
    uint64_t start = ~0ull;
    uint32_t length = ~0u, slot = ~0u, access = 0, field = 0;
    uint32_t ownerClass = 0;  // fields: the declaring class's reference
    uint32_t kind = 0;        // the variable's flag word (access flags, 0x100 object/array, 0x400 local, ...)
    bool isObject() const { return !sig.empty() && sig[0] == 'L'; }
    bool isArray() const { return !sig.empty() && sig[0] == '['; }
    bool isStatic() const { return (access & 0x8) != 0; }
};

// A method of the registry as the value code reads it.
struct JavaMethodInfo12 {
    JavaMethod12* base = nullptr;
    uint32_t id = 0;
    std::string name, sig;
    uint32_t access = 0;
    std::vector<JSLineEntry> lines;
    int32_t minLine = -1, maxLine = -1;
    bool localsKnown = false;
    std::vector<const JavaVarRec12*> locals;
    bool isStatic() const { return (access & 0x8) != 0; }
    // The line of the last entry at or before the location (the first
    // entry's before all); false for an empty table.
    bool findLine(uint64_t location, int32_t* line) const;
};

// A class of the registry as the value code reads it.
struct JavaClassInfo12 {
    JavaClass12* base = nullptr;
    uint32_t ref = 0, superRef = 0;
    bool isInterface = false;
    std::string sig, name, source, package;  // name dotted; source the file name
    uint32_t fileIndex = 0;                  // 1-based in the source-file list
    std::vector<JavaMethodInfo12> methods;
    bool fieldsKnown = false;
    std::vector<const JavaVarRec12*> fields;
    bool interfacesKnown = false;
    std::vector<uint32_t> interfaces;
    const JavaMethodInfo12* method(uint32_t id) const;
};

class JavaCompound12;

// One variable with its value at one stop.
class JavaVarInfo12 {
public:
    JavaVarInfo12(const JavaVarRec12* rec, JavaVarInfo12* owner, uint64_t value) : rec(rec), owner(owner), value(value) {}
    const JavaVarRec12* rec;
    JavaVarInfo12* owner;  // the object of a field, the array of an element; null for locals and statics
    uint64_t value;
    uint32_t valueClass = 0;  // runtime class of an object value, 0 when not known
    bool membersKnown = false;
    JavaCompound12* members = nullptr;  // not owned: the thread's holder of the value's object
    uint32_t ref() const { return static_cast<uint32_t>(value); }
    bool isInScope(uint64_t location) const;
    bool canModify() const;
};

// The members of one object, string or array, shared by every variable that
// holds the reference in this stop.
class JavaCompound12 {
public:
    enum Kind { Object, String, Array };
    JavaCompound12(Kind k, const JavaVarInfo12* owner) : kind(k), ownerRef(owner->ref()), ownerSig(owner->rec->sig),
        ownerName(owner->rec->name), ownerClass(owner->valueClass) {}
    Kind kind;
    uint32_t ownerRef;
    std::string ownerSig, ownerName;
    uint32_t ownerClass;
    int32_t nMembers = -1;
    // Objects: the field values in member order, fetched class by class.
    std::vector<std::unique_ptr<JavaVarInfo12>> fields;
    std::vector<uint32_t> walk;  // the classes whose fields make the members, in order
    size_t walked = 0;           // classes of the walk fetched so far
    // Strings.
    bool textKnown = false;
    std::string text;
    // Arrays: blocks of 100 elements.
    std::map<int32_t, std::vector<std::unique_ptr<JavaVarInfo12>>> blocks;
    std::deque<JavaVarRec12> elementRecs;
};

struct JavaFrame12 {
    const JavaClassInfo12* cls = nullptr;
    const JavaMethodInfo12* method = nullptr;
    uint64_t location = 0;
    uint32_t frameId = 0;
    int32_t recursion = 0;  // activations of the same method further out
    bool localsKnown = false;
    std::vector<std::unique_ptr<JavaVarInfo12>> locals;
};

// The frames of one thread, fetched once per stop.
struct JavaTContext12 {
    bool have = false;
    uint32_t generation = 13;
    std::vector<std::unique_ptr<JavaFrame12>> frames;
    std::map<uint32_t, std::unique_ptr<JavaCompound12>> compounds;  // by object reference
    // The variable evaluate last formatted as modifiable.
    JavaVarInfo12* evalVar = nullptr;
    JavaFrame12* evalFrame = nullptr;
};

class JavaInspector12;

class JavaValues12 {
public:
    explicit JavaValues12(JavaEvaluator12* eval);
    ~JavaValues12();

    // The view of a class of the registry; null for one it does not hold.
    const JavaClassInfo12* classByRef(uint32_t ref);
    const JavaClassInfo12* classByName(const std::string& dotted);

    // The program runs again: frames, values and holders of the stop go.
    void resumed();

    // Fields, interfaces, local variable tables: asked once.
    const std::vector<const JavaVarRec12*>& fields(const JavaClassInfo12* c);
    const std::vector<uint32_t>& interfaces(const JavaClassInfo12* c);
    const std::vector<const JavaVarRec12*>& locals(const JavaClassInfo12* c, const JavaMethodInfo12* m);

    JavaTContext12& context(JavaThread12* t);
    // Fetches the thread's frames when it is held and they are not there.
    JavaTContext12& refresh(JavaThread12* t);
    JavaFrame12* frameAt(JavaThread12* t, uint32_t index);
    // The innermost frame of the source position (kernel numbering) whose
    // activation index is `recursion`.
    JavaFrame12* frameAtPosition(JavaThread12* t, const dbk::CodePos& pos, int32_t recursion);
    bool framePosition(const JavaFrame12* f, dbk::CodePos* pos) const;

    // The call stack of the IDE.
    uint32_t callCount(JavaThread12* t);
    void callHeader(JavaThread12* t, uint32_t frame, char* buf, uint32_t size);
    void callPos(JavaThread12* t, uint32_t frame, uint32_t* start, uint32_t* end, uint32_t* recursion,
                 dbk::CodePos* pos);

    // Values.
    bool collectLocals(JavaThread12* t, JavaFrame12* f);
    JavaVarInfo12* findLocal(JavaThread12* t, JavaFrame12* f, const char* name);
    JavaVarInfo12* staticField(JavaThread12* t, const JavaClassInfo12* c, const char* name);
    JavaCompound12* compound(JavaThread12* t, JavaVarInfo12* v);
    int32_t memberCount(JavaThread12* t, JavaVarInfo12* v);
    JavaVarInfo12* member(JavaThread12* t, JavaVarInfo12* v, int32_t index);
    JavaVarInfo12* memberByName(JavaThread12* t, JavaVarInfo12* v, const char* name);
    uint32_t formatValue(JavaThread12* t, JavaVarInfo12* v, char* buf, uint32_t size, bool hex);

    // Simple access paths.
    JavaVarInfo12* findVisibleVar(JavaThread12* t, JavaFrame12* f, const char* name);
    JavaVarInfo12* findVarForPath(JavaThread12* t, JavaFrame12* f, const char* text);
    JavaVarInfo12* varFromExpr(JavaThread12* t, JavaFrame12* f, const char* text, int kind);

    // Value changes: false (and the old value kept) when the agent refused.
    bool changeValue(JavaThread12* t, JavaFrame12* f, JavaVarInfo12* v, uint64_t value);

    // The thread methods of evaluation.
    dbk::DbkRc evaluate(JavaThread12* t, const char* expr, char* buf, uint32_t size, uint32_t* modifiable,
                        dbk::CodePos pos, uint32_t* errCol);
    dbk::DbkRc modify(JavaThread12* t, const char* text, char* buf, uint32_t size, uint32_t* errCol);
    JavaInspector12* newInspector(JavaThread12* t, const char* expr, const dbk::CodePos* pos, uint32_t recursion);

    // The scopes of a frame for the IDE: one scope of the method's locals,
    // named by a number that stays the method's for the whole run, so that a
    // frame keeps its scope while it steps. Answers the scopes handed over.
    uint32_t scopes(JavaThread12* t, const dbk::CodePos& pos, int32_t recursion, uint32_t cookie);
    // Variable `index` (1-based) of a scope in the frame with that activation
    // index, handed to the IDE; answers 1 when there was one.
    uint32_t variableInfo(JavaThread12* t, uint32_t scopeId, int32_t recursion, uint32_t index, uint32_t cookie);

    JavaEvaluator12* evaluator() const { return eval_; }
    bool evaluating = false;

private:
    JavaVarRec12* newRec(const JSVarData& d, uint32_t ownerClass);
    void readValues(const std::vector<const JavaVarRec12*>& recs, bool staticsOnly, JavaVarInfo12* owner,
                    uint32_t count, std::vector<std::unique_ptr<JavaVarInfo12>>& out);
    bool fetchObjectFields(JavaThread12* t, JavaCompound12* c, int32_t upTo);

    const JavaClassInfo12* view(JavaClass12* c);

    JavaEvaluator12* eval_;
    std::deque<JavaClassInfo12> classes_;
    // Methods whose locals were handed out as a scope; the scope id is the index + 1.
    std::vector<const JavaMethodInfo12*> scopeMethods_;
    std::map<JavaClass12*, JavaClassInfo12*> views_;
    std::deque<JavaVarRec12> recs_;
    std::map<JavaThread12*, JavaTContext12> contexts_;
    // Statics of this stop, by class reference.
    std::map<uint32_t, std::vector<std::unique_ptr<JavaVarInfo12>>> statics_;
};

// An inspector on one variable: re-binds at every stop to what its
// expression names then, and is unavailable while that is not live.
class JavaInspector12 : public dbk::IInspect {
public:
    JavaInspector12(JavaValues12* values, JavaThread12* t, JavaFrame12* frame, const dbk::CodePos& pos,
                    const std::string& expr, JavaVarInfo12* v);
    JavaInspector12(JavaInspector12* parent, JavaVarInfo12* member, int32_t index);
    ~JavaInspector12() override;

    dbk::HRESULT inspkind(uint32_t* kind) override;
    dbk::HRESULT flags(uint32_t* flags) override;
    dbk::HRESULT memberCount(uint32_t* count) override;
    dbk::HRESULT propertyCount(uint32_t* count) override;
    dbk::HRESULT methodCount(uint32_t* count) override;
    dbk::HRESULT titleLine(const char** text) override;
    dbk::HRESULT typeName(const char** text) override;
    dbk::HRESULT address(uint32_t* addr) override;
    dbk::HRESULT value(const char** text) override;
    dbk::HRESULT originalString(const char** text) override;
    dbk::HRESULT errStr(const char** text) override;
    dbk::HRESULT setInspectRange(uint32_t first, uint32_t count) override;
    dbk::HRESULT inspectRangeStartIndex(uint32_t* index) override;
    dbk::HRESULT objectSourcePos(dbk::CodePos* pos) override;
    dbk::HRESULT getMember(uint32_t n, const char** name, const char** type, const char** value, uint32_t* word,
                           uint32_t* access, uint32_t* varFlags, uint32_t* status, dbk::DbkRc* rc) override;
    dbk::HRESULT getProperty(uint32_t n, const char** t1, const char** t2, const char** t3, uint32_t* w1,
                             uint32_t* w2, dbk::DbkRc* rc) override;
    dbk::HRESULT getMeth(uint32_t n, uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5,
                         uint32_t* o6) override;
    dbk::HRESULT inspRc(uint32_t* value) override;
    dbk::HRESULT refreshInspector(uint32_t* status) override;
    dbk::HRESULT verifyInspector(uint32_t* result) override;
    dbk::HRESULT changeInspectValue(uint32_t, const char* text, uint32_t* status, dbk::DbkRc* rc) override;
    dbk::HRESULT changePropertyValue(uint32_t, const char* text, uint32_t* status, dbk::DbkRc* rc) override;
    dbk::HRESULT setOptions(uint32_t option, uint32_t, uint32_t, uint32_t decimal, uint32_t hex,
                            uint32_t* done) override;
    dbk::HRESULT setDisplayFlags(uint32_t flags, uint32_t* old) override;
    void DbkRelease() override;

    // Re-binds when the program has stopped anew; true when the variable is live.
    bool isActive();
    // A member inspector of member `index` (relative to the range), or null.
    JavaInspector12* memberInspector(uint32_t index);

    static constexpr uint32_t kAlways = 0x40000000, kRangeable = 2, kUnavailable = 4, kRanged = 0x10;

private:
    void bind(JavaVarInfo12* v);
    bool attach(JavaVarInfo12* v);
    int32_t rangeIndex(int32_t i) const;
    JavaThread12* jthread() const;

    JavaValues12* values_;
    std::string expr_;
    uint32_t generation_ = 0;
    JavaInspector12* parent_ = nullptr;
    dbk::CodePos pos_{};
    int32_t recursion_ = 0;
    int exprKind_ = 0;
    uint32_t inspKind_ = 1, inspFlags_ = 0, display_ = 5;
    int32_t rangeStart_ = -1, rangeEnd_ = -1;
    std::string title_;
    bool haveValue_ = false;
    std::string valueText_, work_;
    JavaVarInfo12* var_ = nullptr;
    JavaFrame12* frame_ = nullptr;
    bool invalid_ = false;
    int32_t inspRc_ = -1;
};

}  // namespace jvmdbk
