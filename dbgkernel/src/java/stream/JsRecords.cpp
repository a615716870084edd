/*
 * Turns the records into the stream's items and back. Each write has a read that takes the same
 * items in the same order, so a change to one needs the same change in the other, and in
 * kMinBytes. Nested lists go as a count followed by the records: a class holds methods, and these
 * hold their lines and locals. The reader's failure is sticky, so a read takes its items without
 * testing each one and asks failed() at the end or before a list.
 */
#include "JsRecords.h"

#include <type_traits>

namespace jvmdbk {

namespace {

// The stream packs the flags without OwnsStrings, which concerns only the process holding the
// record: an object local, 12 in memory, travels as 6.
uint32_t wireFlags(uint32_t f) {
    return (f & JSVarData::Array) | ((f & JSVarData::Object) ? 2u : 0u) | ((f & JSVarData::Local) ? 4u : 0u);
}

// The way back: 6 becomes 12 again, and OwnsStrings is never set from the stream.
uint32_t memFlags(uint32_t w) { return (w & 1u) | ((w & 2u) ? JSVarData::Object : 0u) | ((w & 4u) ? JSVarData::Local : 0u); }

// Reads a counted list of records; kNotLoaded stands for "no list".
template <typename R>
bool readList(JsStreamReader& s, uint32_t n, std::vector<R>& out, const char* what, bool ownsStrings) {
    // Must come before canHold, which would refuse 0xFFFFFFFF as a count too large for the data.
    if (n == kNotLoaded) return !s.failed();
    // Bounds the allocation that follows: 1000 variables of at least 44 bytes need 44000 unread
    // bytes, or the list is refused.
    if (!s.canHold(n, R::kMinBytes, what)) return false;
    out.resize(n);
    for (auto& r : out) {
        if (!r.read(s)) return false;
        // JSVarData keeps ownership as a flag bit, the other records as a member. It is set after
        // read, which overwrites the flags.
        if constexpr (std::is_same_v<R, JSVarData>) {
            if (ownsStrings) r.flags |= JSVarData::OwnsStrings;
        } else {
            r.ownsStrings = ownsStrings;
        }
    }
    return true;
}

}  // namespace

// Only the first character counts, so "[Ljava/lang/String;" is an array and not an object. The
// other flags stay as they were.
void JSVarData::setFlagsFromSignature() {
    flags &= ~(Array | Object);
    if (sig && sig[0] == '[') flags |= Array;
    if (sig && sig[0] == 'L') flags |= Object;
}

void JSVarData::write(JsStreamWriter& s) const {
    s.putU32(wireFlags(flags));
    s.putString(name);
    s.putString(sig);
    s.putU64(start);
    s.putU32(length);
    s.putU32(slot);
    s.putU32(access);
    s.putU32(field);
    s.putU32(0);
    s.putU32(0);
}

bool JSVarData::read(JsStreamReader& s) {
    flags = memFlags(s.getU32());
    // Without a string callback the text belongs to the reader, and the pointer is good only until
    // the reader is cleared or attached again.
    name = s.getString();
    sig = s.getString();
    start = s.getU64();
    length = s.getU32();
    slot = s.getU32();
    access = s.getU32();
    field = s.getU32();
    extra = s.getU32();
    s.getU32();  // reserved
    return !s.failed();
}

void JSMethodData::write(JsStreamWriter& s) const {
    s.putString(name);
    s.putString(sig);
    s.putU32(id);
    s.putU32(access);
    // The count comes from the vector; nLines itself matters here only as the mark for a table
    // that was not read.
    s.putU32(nLines == kNotLoaded ? kNotLoaded : static_cast<uint32_t>(lines.size()));
    if (nLines != kNotLoaded)
        for (const auto& l : lines) {
            s.putU64(l.location);
            s.putU32(l.line);
        }
    s.putU32(nLocals == kNotLoaded ? kNotLoaded : static_cast<uint32_t>(locals.size()));
    if (nLocals != kNotLoaded)
        for (const auto& v : locals) v.write(s);
}

bool JSMethodData::read(JsStreamReader& s) {
    name = s.getString();
    sig = s.getString();
    id = s.getU32();
    access = s.getU32();
    nLines = s.getU32();
    lines.clear();
    if (nLines != kNotLoaded) {
        // An entry takes 12 bytes, 8 for the location and 4 for the line.
        if (!s.canHold(nLines, 12, "line entries")) return false;
        lines.resize(nLines);
        for (auto& l : lines) {
            l.location = s.getU64();
            l.line = s.getU32();
        }
    }
    nLocals = s.getU32();
    locals.clear();
    return readList(s, nLocals, locals, "local variables", true);
}

void JSClassData::write(JsStreamWriter& s) const {
    s.putU8(notPrepared);
    s.putU8(isInterface);
    s.putU32(classRef);
    s.putU32(superRef);
    s.putString(sig);
    s.putString(source);
    s.putU32(static_cast<uint32_t>(methods.size()));
    for (const auto& m : methods) m.write(s);
    s.putU32(nFields == kNotLoaded ? kNotLoaded : static_cast<uint32_t>(fields.size()));
    if (nFields != kNotLoaded)
        for (const auto& f : fields) f.write(s);
}

bool JSClassData::read(JsStreamReader& s) {
    notPrepared = s.getU8();
    isInterface = s.getU8();
    classRef = s.getU32();
    superRef = s.getU32();
    sig = s.getString();
    source = s.getString();
    uint32_t nMethods = s.getU32();
    methods.clear();
    if (s.failed() || !readList(s, nMethods, methods, "methods", true)) return false;
    nFields = s.getU32();
    // Emptied first because a record may be reused, and a count of kNotLoaded leaves the vector
    // untouched.
    fields.clear();
    return readList(s, nFields, fields, "fields", true);
}

void JSThreadData::write(JsStreamWriter& s) const {
    s.putU32(threadRef);
    s.putString(name);
    s.putString(group);
    s.putU32(daemon);
    s.putU32(osTid);
}

bool JSThreadData::read(JsStreamReader& s) {
    threadRef = s.getU32();
    name = s.getString();
    group = s.getString();
    daemon = s.getU32();
    osTid = s.getU32();
    return !s.failed();
}

void JSFrameData::write(JsStreamWriter& s) const {
    s.putU32(frame);
    s.putU32(classRef);
    s.putU32(method);
    s.putU64(location);
}

bool JSFrameData::read(JsStreamReader& s) {
    frame = s.getU32();
    classRef = s.getU32();
    method = s.getU32();
    location = s.getU64();
    return !s.failed();
}

void JSValueData::write(JsStreamWriter& s) const {
    s.putU64(value);
    s.putU32(classRef);
}

bool JSValueData::read(JsStreamReader& s) {
    value = s.getU64();
    classRef = s.getU32();
    return !s.failed();
}

}  // namespace jvmdbk
