// Values of a stopped JDK 1.1 program as the IDE sees them: the kind bits,
// type names, value texts and member lists of a variable (JavaValues11), and
// JavaInspector11, the inspector behind the IDE's inspector windows and
// watches. An inspector keeps the path by which its value was reached (a
// local of one activation of a method, a static, a class, then the members
// selected) and walks it again after every stop; it is invalid (flag 4) when
// the walk fails, for instance after the activation returned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IInspect.h"
#include "JavaEvaluator11.h"

namespace jvmdbk {

class JavaThread11;

// A class value (the class itself, whose members are its statics) has the
// signature "A" and the class's handle as its location.
constexpr char kClassValueKey = 'A';
// Kind bits of a value.
constexpr uint32_t kKindElements = 2, kKindNoValue = 4, kKindChangeable = 8;

// The members of a value: an object's or a class's fields, or an array's
// elements, which are made when asked for (an array may be long).
class MemberList11 {
public:
    size_t size() const { return array_ ? length_ : fields_.size(); }
    bool empty() const { return size() == 0; }
    // Member i; i must lie below size().
    JavaVarInfo11 operator[](size_t i) const;

private:
    friend MemberList11 membersOf11(JavaEvaluator11&, const JavaVarInfo11&, bool, bool);
    std::vector<JavaVarInfo11> fields_;
    bool array_ = false;
    uint32_t length_ = 0, elementSize_ = 0, base_ = 0;
    uint16_t elementFlags_ = 0;
    std::string element_;
};
MemberList11 membersOf11(JavaEvaluator11& ev, const JavaVarInfo11& v, bool inherited, bool interfaces);

namespace values11 {
// No location 4; array 2; object 0; not final 8; else 0.
uint32_t kind(const JavaVarInfo11& v);
bool isPrimitive(const JavaVarInfo11& v);
// The signature becomes the dynamic type of the object the variable holds.
void resolve(JavaEvaluator11& ev, JavaVarInfo11& v);
// The name shown for the type: "int", "String", "pkg.Item", "int[3]", "class".
std::string typeName(JavaEvaluator11& ev, const JavaVarInfo11& v);
// The members of an object (its class's fields, statics last, then the
// constants of its interfaces while `interfaces`, then the same of the
// superclass while `inherited`), of a class value (the statics) or of an
// array (its elements, named "[i]").
inline MemberList11 members(JavaEvaluator11& ev, const JavaVarInfo11& v, bool inherited, bool interfaces = true) {
    return membersOf11(ev, v, inherited, interfaces);
}
// An array's element count, read from its header; false for anything else.
bool arrayLength(JavaEvaluator11& ev, const JavaVarInfo11& v, uint32_t& length);
// The display text; false when the value cannot be read.
bool valueText(JavaEvaluator11& ev, const JavaVarInfo11& v, bool hex, std::string& out);
// Parses the text for the value's type and writes it; false leaves the VM unchanged.
bool setValueFromText(JavaEvaluator11& ev, const JavaVarInfo11& v, const std::string& text);
}  // namespace values11

class JavaInspector11 : public dbk::IInspect {
public:
    static constexpr uint32_t kRanged = 0x10, kAtCreation = 0x40000000;

    explicit JavaInspector11(JavaThread11* t);
    // A member inspector starts as a copy of its parent.
    explicit JavaInspector11(JavaInspector11* parent);
    ~JavaInspector11() override;

    // The variable at position pos (kernel numbering) of activation n; false
    // when it has no location (the caller then releases the inspector).
    bool init(const JavaVarInfo11& v, const JavaSourcePos11& pos, int32_t n);
    // The rest of a path, from "." or "[" on.
    bool walkPath(const std::string& rest);
    // Member i counted from the range start.
    bool selectMember(uint32_t i);
    bool ensureValid();

    const JavaVarInfo11& current() const { return cur_; }
    const std::string& pathText() const { return path_; }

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
    dbk::HRESULT getProperty(uint32_t n, const char** t1, const char** t2, const char** t3, uint32_t* w,
                             uint32_t* status, dbk::DbkRc* rc) override;
    dbk::HRESULT getMeth(uint32_t n, uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5,
                         uint32_t* result) override;
    dbk::HRESULT inspRc(uint32_t* value) override;
    dbk::HRESULT refreshInspector(uint32_t* status) override;
    dbk::HRESULT verifyInspector(uint32_t* result) override;
    dbk::HRESULT changeInspectValue(uint32_t, const char* text, uint32_t* status, dbk::DbkRc* rc) override;
    dbk::HRESULT changePropertyValue(uint32_t, const char* text, uint32_t* status, dbk::DbkRc* rc) override;
    dbk::HRESULT setOptions(uint32_t inherited, uint32_t interfaces, uint32_t third, uint32_t a, uint32_t b,
                            uint32_t* done) override;
    dbk::HRESULT setDisplayFlags(uint32_t flags, uint32_t* result) override;

private:
    JavaEvaluator11& core();
    // Into member i of ms, a list made with those include flags.
    void descend(size_t i, const MemberList11& ms, bool inherited, bool interfaces);
    void renewTitle();
    bool rereadLocal();
    bool rewalk();
    const MemberList11& currentMembers();

    JavaThread11* jt_;
    JavaVarInfo11 cur_, root_;
    MemberList11 members_;
    bool haveMembers_ = false;
    uint32_t flags_ = 0;
    bool hex_ = false, inherited_ = true, interfaces_ = true;
    uint32_t third_ = 0;
    bool outOfScope_ = false;
    uint32_t rangeStart_ = 0, rangeEnd_ = 0;
    std::string title_, path_;
    // The members selected from the root, with the name each had and the
    // include flags of the list it was taken from (bit 0 inherited, bit 1
    // interfaces), so that the walk after a stop takes the same.
    std::vector<uint32_t> memberPath_;
    std::vector<std::string> memberNames_;
    std::vector<uint8_t> memberLists_;
    JavaSourcePos11 pos_;
    int32_t recursion_ = 0;
    uint32_t localArray_ = 0;
    std::string memberText_, memberName_, valueText_, typeText_;
    uint32_t generation_ = 0;
    bool local_ = false;
    JavaMethod11* method_ = nullptr;
};

}  // namespace jvmdbk
