/*
 * Turns variables of a stopped Java VM into kinds, type names, texts and member lists, and serves
 * them to the IDE through an inspector object. The helpers in values11 work on one JavaVarInfo11
 * and read the VM through the evaluator; resolve first swaps the declared type for the type found
 * in the object header, and the others then go by the signature's first letter. JavaInspector11
 * keeps a current variable, a root and the steps between them. Most interface calls take a Guard,
 * then call ensureValid, which repeats those steps once per thread generation, before they touch
 * VM memory. Returned strings live in buffers of the inspector, so each pointer lasts only until
 * its buffer is rewritten.
 */
#include "JavaInspector11.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DbkApi.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "JavaProc11.h"
#include "JavaValueText11.h"
#include "W32Proc.h"

namespace jvmdbk {

using dbk::DbkRc;
using dbk::HRESULT;

namespace {

// Bytes of an array element by the VM's array type code.
uint32_t elementSize(uint32_t typeCode) {
    // Codes outside 4 to 11 count as references here and in elementKey, so the two switches must
    // be changed together.
    switch (typeCode) {
    case 4: case 8: return 1;   // boolean, byte
    case 5: case 9: return 2;   // char, short
    case 7: case 11: return 8;  // double, long
    default: return 4;          // objects, int, float
    }
}
char elementKey(uint32_t typeCode) {
    switch (typeCode) {
    case 4: return 'Z';
    case 5: return 'C';
    case 6: return 'F';
    case 7: return 'D';
    case 8: return 'B';
    case 9: return 'S';
    case 10: return 'I';
    case 11: return 'J';
    default: return 'L';
    }
}
bool isRefKey(char k) { return k == 'L' || k == '['; }
// An empty signature gives key 0, which is no reference key; valueTextAt refuses it before reading
// anything.
char keyOf(const JavaVarInfo11& v) { return v.signature.empty() ? 0 : v.signature[0]; }

// The object a reference variable holds; false for null or an unreadable one.
bool objectOf(JavaEvaluator11& ev, const JavaVarInfo11& v, JavaEvaluator11::ObjectHeader& h) {
    uint64_t handle = 0;
    // The order matters: only a reference variable is read as a handle, and a null handle stops
    // the test before a header is read through it. Callers may use h only when this returns true.
    return isRefKey(keyOf(v)) && ev.readValue(v, handle) && handle && ev.readObjectHeader(uint32_t(handle), h);
}

// The constants of the interfaces cls implements, each followed by those of
// its own super-interfaces; an interface met before is not walked again.
void addInterfaceConstants(JavaEvaluator11& ev, JavaClass11* cls, std::vector<JavaVarInfo11>& out,
                           std::vector<JavaClass11*>& seen) {
    // If the interface list cannot be read, the class simply adds no constants and the walk goes
    // on.
    if (!ev.readInterfaces(cls)) return;
    for (JavaClass11* i : cls->interfaces) {
        if (std::find(seen.begin(), seen.end(), i) != seen.end()) continue;
        // Marked before the recursion, so interfaces that name each other in a ring still end. The
        // list is shared along the superclass chain as well, so an interface implemented by both a
        // class and its superclass adds its constants once.
        seen.push_back(i);
        auto fs = ev.getFields(i, 0);
        out.insert(out.end(), fs.begin(), fs.end());
        addInterfaceConstants(ev, i, out, seen);
    }
}

// Fields of an object (body) or the statics of a class (body 0), own class
// first, then its interfaces' constants, then the superclasses while `inherited`.
std::vector<JavaVarInfo11> classMembers(JavaEvaluator11& ev, JavaClass11* cls, uint32_t body, bool inherited,
                                        bool interfaces) {
    std::vector<JavaVarInfo11> out;
    std::vector<JavaClass11*> seen;
    JavaFiles11& files = ev.files();
    // The superclass links come from the VM, so the number of steps is bounded by the class count;
    // a chain that loops back on itself ends instead of running forever.
    for (size_t steps = 0; cls && steps <= files.classCount(); ++steps) {
        // The same body goes to each superclass, because inherited fields lie in the one object.
        // Own fields come first, which lets a search by name find a hiding field before the hidden
        // one.
        auto fs = ev.getFields(cls, body);
        out.insert(out.end(), fs.begin(), fs.end());
        if (interfaces) addInterfaceConstants(ev, cls, out, seen);
        if (!inherited) break;
        cls = files.superClass(cls);
    }
    return out;
}

// An array's elements beyond this many are not believed.
constexpr uint32_t kMaxElements = 1u << 24;

}  // namespace

// Elements are built on each call and returned by value, so a long array costs no storage. The
// index is not checked here; callers compare it with size() first.
JavaVarInfo11 MemberList11::operator[](size_t i) const {
    if (!array_) return fields_[i];
    JavaVarInfo11 e;
    e.name = "[" + std::to_string(i) + "]";
    e.signature = element_;
    // With base 0x1000 and 8-byte elements, element 3 lies at 0x1018. The sum cannot wrap for an
    // index below length_, since membersOf11 cuts the length to the address space.
    e.location = base_ + uint32_t(i) * elementSize_;
    e.flags = elementFlags_;
    return e;
}

MemberList11 membersOf11(JavaEvaluator11& ev, const JavaVarInfo11& v, bool inherited, bool interfaces) {
    MemberList11 out;
    const char k = keyOf(v);
    if (k == kClassValueKey) {
        // For a class value the location is a class handle, not an address of data, so this case
        // must come before the object read below. Body 0 asks for the statics.
        out.fields_ = classMembers(ev, ev.files().classByHandle(v.location), 0, inherited, interfaces);
        return out;
    }
    JavaEvaluator11::ObjectHeader h;
    // A null or unreadable reference, like a primitive, gives an empty list rather than an error.
    if (!v.location || !objectOf(ev, v, h)) return out;
    if (!h.typeCode) {
        out.fields_ = classMembers(ev, h.cls, h.body, inherited, interfaces);
        return out;
    }
    out.array_ = true;
    out.elementSize_ = elementSize(h.typeCode);
    // Elements must lie inside the address space.
    const uint64_t room = (0x100000000ull - h.body) / out.elementSize_;
    // The smallest of three limits wins. For a body at 0xFFFFFFF0 with 4-byte elements, room is
    // 0x10 / 4 = 4, so even a header claiming 1000 elements yields 4.
    out.length_ = uint32_t(std::min<uint64_t>(std::min(h.length, kMaxElements), room));
    out.base_ = h.body;
    // Dropping one bracket from the declared type keeps what the type code cannot tell: "[[I"
    // gives elements of "[I". A variable declared as a plain object but holding an int array has
    // no bracket to drop and takes "I" from the type code.
    out.element_ = v.signature.size() > 1 && v.signature[0] == '[' ? v.signature.substr(1)
                                                                   : std::string(1, elementKey(h.typeCode));
    // The elements of a final array are final too.
    out.elementFlags_ = uint16_t((v.flags & 0x10) | (isRefKey(out.element_[0]) ? kVarReference : 0));
    return out;
}

namespace values11 {

// A class value is tested before the location, so it never gets the no-value bit. References are
// never changeable, final or not; a non-final int with a location gives 8 and a final one gives 0.
uint32_t kind(const JavaVarInfo11& v) {
    const char k = keyOf(v);
    if (k == kClassValueKey) return 0;
    if (!v.location) return kKindNoValue;
    if (k == '[') return kKindElements;
    if (k == 'L') return 0;
    if (!(v.flags & 0x10)) return kKindChangeable;
    return 0;
}

// Whatever is not an array, object or class value passes, an empty signature included.
bool isPrimitive(const JavaVarInfo11& v) {
    const char k = keyOf(v);
    return k != '[' && k != 'L' && k != kClassValueKey;
}

void resolve(JavaEvaluator11& ev, JavaVarInfo11& v) {
    JavaEvaluator11::ObjectHeader h;
    // A null or unreadable reference keeps its declared type, so a type name can still be shown
    // for it.
    if (!v.location || !objectOf(ev, v, h)) return;
    if (h.typeCode) {
        const char letter = elementKey(h.typeCode);
        // An array keeps its declared signature when that agrees with the VM.
        const bool agrees = v.signature.size() > 1 && v.signature[0] == '[' &&
                            (v.signature[1] == letter || v.signature[1] == '[');
        // The type code says only that elements are references, not of which class, so a declared
        // "[Ljava.lang.String" or "[[I" is kept. A variable declared as Object that holds an int
        // array becomes "[I".
        if (!agrees) v.signature = letter == 'L' ? std::string("[Ljava.lang.Object") : std::string("[") + letter;
    } else if (h.cls) {
        // The signature has no closing semicolon; typeName drops just the first letter and would
        // show a semicolon as part of the name.
        v.signature = "L" + h.cls->name;
    }
    v.flags = uint16_t((v.flags & ~kVarReference) | kVarReference);
}

std::string typeName(JavaEvaluator11& ev, const JavaVarInfo11& v) {
    const std::string& s = v.signature;
    const auto plain = [](const std::string& sig) -> std::string {
        if (sig.empty()) return "<unknown>";
        switch (sig[0]) {
        case 'Z': return "boolean";
        case 'C': return "char";
        case 'F': return "float";
        case 'D': return "double";
        case 'B': return "byte";
        case 'S': return "short";
        case 'I': return "int";
        case 'J': return "long";
        case 'A': return "class";
        case 'L': {
            std::string n = sig.substr(1);
            // The prefix is 10 characters long and is cut only when no further dot follows:
            // "java.lang.String" becomes "String", while "java.lang.reflect.Method" stays whole.
            if (n.rfind("java.lang.", 0) == 0 && n.find('.', 10) == std::string::npos) n = n.substr(10);
            return n;
        }
        default: return "<unknown>";
        }
    };
    if (s.empty() || s[0] != '[') return plain(s);
    size_t d = 0;
    while (d < s.size() && s[d] == '[') ++d;
    JavaEvaluator11::ObjectHeader h;
    // The length comes from the live object; a null or unreadable array shows 0.
    const uint32_t length = objectOf(ev, v, h) && h.typeCode ? h.length : 0;
    // Only the outermost dimension has a known length. For "[[I" holding 3 rows, d is 2, the text
    // starts as "int[3]" and the loop adds one "[]", giving "int[3][]".
    std::string out = plain(s.substr(d)) + "[" + std::to_string(length) + "]";
    for (size_t i = 1; i < d; ++i) out += "[]";
    return out;
}

bool arrayLength(JavaEvaluator11& ev, const JavaVarInfo11& v, uint32_t& length) {
    if (v.signature.empty() || v.signature[0] != '[' || !v.location) return false;
    JavaEvaluator11::ObjectHeader h;
    if (!objectOf(ev, v, h) || !h.typeCode) return false;
    // This is the length as the header states it, without the limits membersOf11 applies, so it
    // can exceed the size of the member list.
    length = h.length;
    return true;
}

namespace {
// A wrapper's value may itself be a wrapper; the VM's memory is not trusted
// to end the chain.
constexpr int kMaxWrapperDepth = 4;
bool valueTextAt(JavaEvaluator11& ev, const JavaVarInfo11& v, bool hex, std::string& out, int depth);
}  // namespace

bool valueText(JavaEvaluator11& ev, const JavaVarInfo11& v, bool hex, std::string& out) {
    return valueTextAt(ev, v, hex, out, 0);
}

namespace {
bool valueTextAt(JavaEvaluator11& ev, const JavaVarInfo11& v, bool hex, std::string& out, int depth) {
    // Cleared first, so a false return leaves an empty text, not the one from an earlier call.
    out.clear();
    const char k = keyOf(v);
    if (k == kClassValueKey) {
        out = members(ev, v, true).empty() ? "{}" : "{...}";
        return true;
    }
    uint64_t bits = 0;
    // False is kept for a variable that itself cannot be read. A readable reference whose target
    // cannot be read still counts as a value and is shown as "{}" below.
    if (!k || !ev.readValue(v, bits)) return false;
    if (!isRefKey(k)) {
        out = valueText11(k, bits, hex);
        return true;
    }
    if (!bits) {
        out = "null";
        return true;
    }
    JavaEvaluator11::ObjectHeader h;
    if (!ev.readObjectHeader(uint32_t(bits), h)) {
        out = "{}";
        return true;
    }
    if (h.typeCode) {
        out = h.length ? "{...}" : "{}";
        return true;
    }
    const std::string cls = h.cls ? h.cls->name : std::string();
    std::string text;
    // If the characters cannot be read, the string falls through and is shown like other objects.
    // The text is put between quotes as it is, without escapes.
    if (cls == "java.lang.String" && ev.readStringObject(uint32_t(bits), text)) {
        out = "\"" + text + "\"";
        return true;
    }
    const auto ms = classMembers(ev, h.cls, h.body, true, true);
    // A wrapper of java.lang shows the value it wraps.
    if (cls.rfind("java.lang.", 0) == 0 && depth < kMaxWrapperDepth)
        for (const JavaVarInfo11& m : ms)
            if (m.name == "value" && valueTextAt(ev, m, hex, out, depth + 1)) return true;
    // Also reached when a "value" field was found but could not be read. That attempt cleared out,
    // so the braces must be set here. At depth 4 the field is no longer followed and the braces
    // end the chain.
    out = ms.empty() ? "{}" : "{...}";
    return true;
}
}  // namespace

// Finality is not checked here; changeInspectValue tests the changeable bit before calling.
bool setValueFromText(JavaEvaluator11& ev, const JavaVarInfo11& v, const std::string& text) {
    uint64_t bits = 0;
    if (!v.location || text.empty() || !isPrimitive(v)) return false;
    // The write runs only after the whole text has been parsed, so rejected text never reaches the
    // VM.
    return parseValueText11(text, keyOf(v), &bits) && ev.writeValue(v, bits);
}

}  // namespace values11

// ---- the inspector ----------------------------------------------------------------

JavaInspector11::JavaInspector11(JavaThread11* t) : IInspect(t), jt_(t) {
    // The thread stays while the inspector does (once gone it is unavailable).
    jt_->AddRef();
    DBK_LOG("Creating JavaInspector11 %x", unsigned(uintptr_t(this)));
}

// The copy shares the thread pointer and therefore needs its own AddRef, as the destructor
// releases once per inspector. The text buffers and outOfScope_ are not copied: strings handed out
// by the parent stay the parent's, and the copy starts with empty ones.
JavaInspector11::JavaInspector11(JavaInspector11* p)
    : IInspect(p), jt_(p->jt_), cur_(p->cur_), root_(p->root_), members_(p->members_), haveMembers_(p->haveMembers_),
      flags_(p->flags_), hex_(p->hex_), inherited_(p->inherited_), interfaces_(p->interfaces_), third_(p->third_),
      rangeStart_(p->rangeStart_), rangeEnd_(p->rangeEnd_), title_(p->title_), path_(p->path_),
      memberPath_(p->memberPath_), memberNames_(p->memberNames_), memberLists_(p->memberLists_), pos_(p->pos_), recursion_(p->recursion_),
      localArray_(p->localArray_), generation_(p->generation_), local_(p->local_), method_(p->method_) {
    jt_->AddRef();
    DBK_LOG("Creating JavaInspector11 %x", unsigned(uintptr_t(this)));
}

JavaInspector11::~JavaInspector11() {
    DBK_LOG("Deleting JavaInspector11 %x", unsigned(uintptr_t(this)));
    jt_->Release();
}

// Dereferences eval without a test. Callers go through ensureValid, which checks it, or check it
// themselves as typeName does; init needs it to be set already.
JavaEvaluator11& JavaInspector11::core() { return jt_->eval->core(); }

void JavaInspector11::renewTitle() {
    // The path "a.b[2]" gives the title "b[2]", and a path without a dot is its own title.
    const size_t dot = path_.rfind('.');
    title_ = dot == std::string::npos ? path_ : path_.substr(dot + 1);
}

bool JavaInspector11::init(const JavaVarInfo11& v, const JavaSourcePos11& pos, int32_t n) {
    cur_ = v;
    values11::resolve(core(), cur_);
    // kAtCreation stays set across stops until descend replaces the flags, so it marks an
    // inspector that has not moved to a member.
    flags_ = values11::kind(cur_) | kAtCreation;
    path_ = v.name;
    renewTitle();
    pos_ = pos;
    recursion_ = n;
    local_ = (v.flags & kVarLocal) != 0;
    // The variable was read during this stop, so ensureValid accepts it without a new walk until
    // the generation changes.
    generation_ = jt_->generation();
    if (local_) {
        JavaClass11* cls = nullptr;
        // A local belongs to one activation, so the method is found from the source line and the
        // frame from the method and n. The address of the frame's local array then identifies that
        // activation at later stops.
        core().findLineCodes(pos.fileIndex, int32_t(pos.line), 1, &cls, &method_);
        const auto frames = jt_->frames();
        const JavaFrame11* f = method_ ? JavaThread11::frameOfMethod(frames, method_, n) : nullptr;
        // Without the frame the inspector never validates.
        localArray_ = f ? f->locals : 0;
    }
    return cur_.location != 0;
}

// The list is built on first use and kept until the value, an include option or the generation
// changes; each of these clears haveMembers_.
const MemberList11& JavaInspector11::currentMembers() {
    if (!haveMembers_) {
        members_ = values11::members(core(), cur_, inherited_, interfaces_);
        haveMembers_ = true;
    }
    return members_;
}

void JavaInspector11::descend(size_t i, const MemberList11& ms, bool inherited, bool interfaces) {
    // The first step saves the starting variable, because cur_ is about to move and rewalk must
    // begin from there.
    if (memberPath_.empty()) root_ = cur_;
    memberPath_.push_back(uint32_t(i));
    memberNames_.push_back(ms[i].name);
    memberLists_.push_back(uint8_t((inherited ? 1 : 0) | (interfaces ? 2 : 0)));
    // Must run while cur_ is still the parent, whose type decides the joint: an array "a" gives
    // "a[2]", an object "a" gives "a.b".
    path_ += keyOf(cur_) == '[' ? ms[i].name : "." + ms[i].name;
    cur_ = ms[i];
    values11::resolve(core(), cur_);
    // Assigned, not merged, so kRanged and kAtCreation of the parent do not carry over to the
    // member.
    flags_ = values11::kind(cur_);
    // The old list is only marked stale, not emptied, since ms may refer to members_ itself.
    haveMembers_ = false;
    rangeStart_ = rangeEnd_ = 0;
}

bool JavaInspector11::selectMember(uint32_t i) {
    if (!ensureValid()) return false;
    const MemberList11& ms = currentMembers();
    // The IDE counts from the start of its range: with a range from 100, member 5 is element 105.
    const size_t index = size_t(i) + ((flags_ & kRanged) ? rangeStart_ : 0);
    if (index >= ms.size()) return false;
    descend(index, ms, inherited_, interfaces_);
    renewTitle();
    return true;
}

// Consumes one "[index]" or ".name" per round; "[1].b" is two steps. On false the steps already
// taken remain in cur_ and path_, and the title is not renewed.
bool JavaInspector11::walkPath(const std::string& rest) {
    if (!ensureValid()) return false;
    size_t at = 0;
    while (at < rest.size()) {
        if (rest[at] == '[') {
            if (!(values11::kind(cur_) & kKindElements)) return false;
            const size_t close = rest.find(']', at);
            if (close == std::string::npos) return false;
            int32_t index = -1;
            char tail = 0;
            const std::string inner = rest.substr(at + 1, close - at - 1);
            // Exactly one conversion must succeed: "2" gives 1 and passes, "2x" also fills tail
            // and gives 2, and an empty index converts nothing. The sign test must come before the
            // cast to size_t, which would turn -1 into a huge index.
            if (std::sscanf(inner.c_str(), "%d%c", &index, &tail) != 1 || index < 0) return false;
            // Paths are walked with all inherited members and interface constants, whatever the
            // display options are. descend records the same flags, so the stored position keeps
            // its meaning in rewalk.
            const auto ms = values11::members(core(), cur_, true);
            if (size_t(index) >= ms.size()) return false;
            descend(size_t(index), ms, true, true);
            at = close + 1;
        } else if (rest[at] == '.') {
            if (keyOf(cur_) == '[' || values11::isPrimitive(cur_)) return false;
            const size_t end = rest.find_first_of(".[", at + 1);
            const std::string name = rest.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            const auto ms = values11::members(core(), cur_, true);
            // The first match wins, and since own fields precede inherited ones, a field hides one
            // of the same name in a superclass.
            size_t i = 0;
            while (i < ms.size() && ms[i].name != name) ++i;
            if (name.empty() || i == ms.size()) return false;
            descend(i, ms, true, true);
            at = end == std::string::npos ? rest.size() : end;
        } else {
            return false;
        }
    }
    renewTitle();
    return true;
}

bool JavaInspector11::rereadLocal() {
    // The frames are held in a local copy because f points into it and is used until the end of
    // the method.
    const auto frames = jt_->frames();
    const JavaFrame11* f = method_ ? JavaThread11::frameOfMethod(frames, method_, recursion_) : nullptr;
    // The same activation: the frame's local array is the one kept.
    if (!f || !localArray_ || f->locals != localArray_) return false;
    JavaEvaluator11& ev = core();
    if (!ev.readLocalVars(method_)) return false;
    // Only the variable itself is looked up here: the head of "a.b[2]" is "a", and rewalk follows
    // the rest.
    const std::string head = path_.substr(0, path_.find_first_of(".["));
    const int i = method_->findLocalVar(head, f->lastPc);
    JavaVarInfo11 var;
    // With no members selected the variable is the current value. Otherwise it becomes the root,
    // and cur_ stays old until rewalk has reached the member again.
    if (i >= 0 && ev.localVarInFrame(*f, uint32_t(i), var)) {
        values11::resolve(ev, var);
        (memberPath_.empty() ? cur_ : root_) = var;
        return true;
    }
    // Not live at the frame's pc: the variable keeps its type, without a value.
    if (head == path_ && method_->localCache) {
        // Done only for a bare local, as a member of a dead variable has no type to fall back on.
        // outOfScope_ lets typeName answer although this method still returns false and the
        // inspector is invalid.
        const auto& vars = method_->localCache->vars;
        for (uint32_t k = 0; k < vars.size(); ++k)
            if (vars[k].name == head && ev.localVarInFrame(*f, k, var)) {
                cur_ = var;
                outOfScope_ = true;
                break;
            }
    }
    return false;
}

bool JavaInspector11::rewalk() {
    if (memberPath_.empty()) return cur_.name == path_;
    JavaVarInfo11 v = root_;
    // The root may now refer to an object of another class, so its type is resolved again before
    // its members are listed.
    values11::resolve(core(), v);
    for (size_t k = 0; k < memberPath_.size(); ++k) {
        const auto ms = values11::members(core(), v, memberLists_[k] & 1, memberLists_[k] & 2);
        // The position alone is not enough: an object of another class may have a different field
        // at the same index. The size test comes first, since the array may be shorter now or the
        // reference null.
        if (memberPath_[k] >= ms.size() || ms[memberPath_[k]].name != memberNames_[k]) return false;
        v = ms[memberPath_[k]];
        values11::resolve(core(), v);
    }
    // Stored only after every step succeeded, so a failed walk leaves the previous variable in
    // place.
    cur_ = v;
    return true;
}

bool JavaInspector11::ensureValid() {
    // The VM's memory is read and written only while the thread is stopped.
    if (unavailable || !jt_->eval || !jt_->isStopped()) return false;
    // One walk per generation: later calls in the same stop repeat its result, which is held in
    // the no-value bit.
    if (generation_ == jt_->generation()) return !(flags_ & kKindNoValue);
    // Set before the walk, so a failure is remembered too and not tried again until the generation
    // changes.
    generation_ = jt_->generation();
    flags_ &= ~kKindNoValue;
    outOfScope_ = false;
    haveMembers_ = false;
    bool ok = !jt_->frames().empty();
    // The local must be read first, because rewalk starts from the root_ or cur_ it refreshes.
    // Statics and class values have a fixed location and go straight to rewalk.
    if (ok && local_) ok = rereadLocal();
    if (ok) ok = rewalk();
    if (ok) return true;
    flags_ |= kKindNoValue;
    members_ = MemberList11();
    return false;
}

// ---- IDbkInspect ----------------------------------------------------------------

namespace {
// Lives for the length of one interface call. The evaluator may be absent, so it is tested before
// its evaluating state is read.
struct Guard {
    Guard(JavaThread11* t, const char* text)
        : g(t->session, text, t->eval && t->eval->evaluating) {}
    dbk::DbkApiGuard g;
};
}  // namespace

HRESULT JavaInspector11::inspkind(uint32_t* kind) {
    Guard g(jt_, "JavaInspector11::InspectKind_t");
    *kind = values11::isPrimitive(cur_) ? 1 : 0;
    return 0;
}

HRESULT JavaInspector11::flags(uint32_t* out) {
    Guard g(jt_, "JavaInspector11::flags");
    if (unavailable) {
        *out = kKindNoValue;
        return 0;
    }
    // Called for its effect on flags_: it sets or clears the no-value bit before the flags are
    // copied out.
    ensureValid();
    *out = flags_;
    return 0;
}

HRESULT JavaInspector11::memberCount(uint32_t* count) {
    Guard g(jt_, "JavaInspector11::memberCount");
    *count = 0;
    // An invalid inspector has no members. With a range from 100 to 150 the count is 50, not the
    // length of the array.
    if (!ensureValid()) return 0;
    *count = (flags_ & kRanged) ? rangeEnd_ - rangeStart_ : uint32_t(currentMembers().size());
    return 0;
}

HRESULT JavaInspector11::propertyCount(uint32_t* count) {
    return dbk::guardedAnswer(jt_->session, "IInspect32::propertyCount", count, 0);
}
HRESULT JavaInspector11::methodCount(uint32_t* count) {
    return dbk::guardedAnswer(jt_->session, "IInspect32::methodCount", count, 0);
}

HRESULT JavaInspector11::titleLine(const char** text) {
    Guard g(jt_, "JavaInspector11::titleLine");
    *text = title_.c_str();
    return 0;
}

HRESULT JavaInspector11::typeName(const char** text) {
    Guard g(jt_, "JavaInspector11::typeName");
    *text = nullptr;
    // A local that is out of scope at this pc still shows its type, while value() answers null for
    // it.
    if ((ensureValid() || outOfScope_) && jt_->eval) {
        typeText_ = values11::typeName(core(), cur_);
        *text = typeText_.c_str();
    }
    return 0;
}

HRESULT JavaInspector11::address(uint32_t* addr) {
    Guard g(jt_, "JavaInspector11::address");
    *addr = 0;
    return 0;
}

HRESULT JavaInspector11::value(const char** text) {
    Guard g(jt_, "JavaInspector11::value");
    *text = nullptr;
    if (ensureValid() && values11::valueText(core(), cur_, hex_, valueText_)) *text = valueText_.c_str();
    return 0;
}

HRESULT JavaInspector11::originalString(const char** text) {
    Guard g(jt_, "JavaInspector11::originalString");
    *text = path_.c_str();
    return 0;
}

HRESULT JavaInspector11::errStr(const char** text) {
    Guard g(jt_, "JavaInspector11::errStr");
    *text = "";
    return 0;
}

HRESULT JavaInspector11::setInspectRange(uint32_t first, uint32_t count) {
    Guard g(jt_, "JavaInspector11::setIspectRange");
    // Ranges apply to arrays alone; for other values the request is ignored and still answers 0.
    if (unavailable || !(values11::kind(cur_) & kKindElements) || !ensureValid()) return 0;
    flags_ &= ~kRanged;
    const uint32_t n = uint32_t(currentMembers().size());
    // A start past the end or a count of zero leaves kRanged cleared, so the whole array is shown
    // again.
    if (first < n && count > 0) {
        rangeStart_ = first;
        // Added in 64 bits so a huge count cannot wrap: first 90 with count 0xFFFFFFFF in an array
        // of 100 ends at 100.
        rangeEnd_ = uint32_t(std::min<uint64_t>(uint64_t(first) + count, n));
        if (first > 0 || rangeEnd_ < n) flags_ |= kRanged;
    }
    return 0;
}

HRESULT JavaInspector11::inspectRangeStartIndex(uint32_t* index) {
    return dbk::guardedAnswer(jt_->session, "JavaInspector11::inspectRangeStartIndex", index, rangeStart_);
}

HRESULT JavaInspector11::objectSourcePos(dbk::CodePos* pos) {
    Guard g(jt_, "JavaInspector11::objectSourcePos");
    // Positions go to the IDE with the link unit's id.
    dbk::CodePos at{pos_.fileIndex, pos_.line, pos_.symtab};
    // Without a link unit or a file number, the position goes out in kernel numbering as it was
    // stored.
    if (jt_->eval && jt_->eval->linkUnit() && at.f) {
        at.s = jt_->eval->linkUnit()->key;
        jt_->proc->codePosMap.exportCodePos(jt_->eval, &at);
    }
    *pos = at;
    return 0;
}

HRESULT JavaInspector11::getMember(uint32_t n, const char** name, const char** type, const char** value,
                                   uint32_t* word, uint32_t* access, uint32_t* varFlags, uint32_t* status, DbkRc* rc) {
    Guard g(jt_, "IInspect32::getMember");
    if (word) *word = 0;
    // Failures are reported through status and rc, while the call itself returns 0. Status 0 means
    // there is nothing to list, 2 that the index is out of range; the text pointers are left
    // untouched.
    const auto fail = [&](uint32_t st) {
        if (status) *status = st;
        if (rc) *rc = DbkRc::error(dbk::DBKERR_EVAL);
        return 0;
    };
    if (!ensureValid() || currentMembers().empty()) return fail(0);
    size_t index = n;
    if (flags_ & kRanged) {
        // With a range of 100 to 150, n = 5 reads element 105, and n = 50 gives 150 and is
        // refused.
        index += rangeStart_;
        if (index >= rangeEnd_) return fail(2);
    } else if (index >= currentMembers().size()) {
        return fail(2);
    }
    if (!ensureValid()) {
        DBK_ASSERT_TEXT("Inspector needs to be refreshed");
        return fail(2);
    }
    const auto& ms = currentMembers();
    if (index >= ms.size()) {
        DBK_ASSERT_TEXT("That member doesn't exist");
        return fail(2);
    }
    // Works on a copy, because resolve rewrites the signature and flags.
    JavaVarInfo11 member = ms[index];
    values11::resolve(core(), member);
    // A member that cannot be read does not fail the call; it is listed with its name and type and
    // an empty text.
    if (!values11::valueText(core(), member, hex_, memberText_)) memberText_.clear();
    // typeText_ is shared with typeName(), so either call ends the life of the other's pointer;
    // the member's name and value have buffers of their own.
    typeText_ = values11::typeName(core(), member);
    memberName_ = member.name;
    if (name) *name = memberName_.c_str();
    if (type) *type = typeText_.c_str();
    if (value) *value = memberText_.c_str();
    if (access) *access = (values11::kind(member) & kKindChangeable) ? 3 : 2;
    if (varFlags) *varFlags = member.flags;
    if (status) *status = 0;
    if (rc) *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaInspector11::getProperty(uint32_t, const char**, const char**, const char**, uint32_t*, uint32_t* status,
                                     DbkRc* rc) {
    Guard g(jt_, "JavaInspector11::getProperty");
    if (status) *status = 2;
    if (rc) *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaInspector11::getMeth(uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t* result) {
    Guard g(jt_, "JavaInspector11::getMeth");
    DBK_ASSERT_TEXT("DBK not implemented: JavaInspector1::getMeth");
    if (result) *result = 2;
    return 0;
}

HRESULT JavaInspector11::inspRc(uint32_t* value) {
    return dbk::guardedAnswer(jt_->session, "JavaInspector11::getMeth", value, 2);
}

HRESULT JavaInspector11::refreshInspector(uint32_t* status) {
    Guard g(jt_, "JavaInspector11::refreshInspector");
    *status = ensureValid() ? 1u : ~0u;
    return 0;
}

HRESULT JavaInspector11::verifyInspector(uint32_t* result) {
    Guard g(jt_, "JavaInspector11::verifyInspector");
    *result = ensureValid() ? 1u : ~0u;
    return 0;
}

HRESULT JavaInspector11::changeInspectValue(uint32_t, const char* text, uint32_t* status, DbkRc* rc) {
    Guard g(jt_, "JavaInspector11::changeInspectValue");
    if (rc) *rc = DbkRc::ok();
    // Status ~0 means the value is invalid or not changeable, 1 that the text was refused or the
    // write failed, and 0 that it was written. A null text is passed on as an empty one, which
    // setValueFromText refuses.
    if (!ensureValid() || !(flags_ & kKindChangeable)) {
        *status = ~0u;
        return 0;
    }
    *status = values11::setValueFromText(core(), cur_, text ? text : "") ? 0 : 1;
    return 0;
}

HRESULT JavaInspector11::changePropertyValue(uint32_t, const char*, uint32_t* status, DbkRc* rc) {
    Guard g(jt_, "JavaInspector11::changePropertyValue");
    *status = uint32_t(-2);
    if (rc) *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaInspector11::setOptions(uint32_t inherited, uint32_t interfaces, uint32_t third, uint32_t a, uint32_t b,
                                    uint32_t* done) {
    Guard g(jt_, "JavaInspector11::setOptions");
    if (!unavailable) {
        // Hexadecimal needs b set and a clear; if both are set, a wins.
        hex_ = b != 0 && a == 0;
        // Compared before the new options are stored, and the list is dropped only if its content
        // would differ. The hex option affects only texts, so it keeps the list. Members already
        // selected are not affected, since memberLists_ holds the flags each was chosen with.
        if (inherited_ != (inherited != 0) || interfaces_ != (interfaces != 0)) haveMembers_ = false;
        inherited_ = inherited != 0;
        interfaces_ = interfaces != 0;
        third_ = third;
    }
    if (done) *done = 1;
    return 0;
}

HRESULT JavaInspector11::setDisplayFlags(uint32_t, uint32_t*) {
    DBK_ASSERT_TEXT("DBK not implemented: JavaInspector11::setDisplayFlags");
    return 0;
}

}  // namespace jvmdbk
