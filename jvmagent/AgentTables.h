// The agent's field and local-variable tables: loaded from the VM on demand,
// kept for at most 64 classes (fields) and 64 methods (locals) at a time, and
// written to the stream as JSVarData records. Field ids on the wire are the
// agent's own 32-bit numbers: handed out in the order the VM lists a class's
// fields, so one class's fields ascend by id, and a field keeps its number
// when its table is loaded again.
#pragma once

#include <jni.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Jvmdi.h"
#include "stream/JsStream.h"

namespace vmprobe {

// A field or a local variable (the JSVarData layout).
struct AgentVar {
    bool isLocal = false;
    std::string name, sig;
    uint64_t start = ~0ull;  // locals: first live location; fields: -1
    int32_t length = -1;     // locals: live code bytes; fields: -1
    int32_t slot = -1;       // locals only
    int32_t access = 0;      // fields only: the modifiers
    uint32_t fieldId = 0;    // fields only: the wire id
    jfieldID field = nullptr;
    bool isStatic() const { return (access & 0x8) != 0; }
    void write(jvmdbk::JsStreamWriter& s) const;
};

// Wire ids of fields, one per (class, field): the VM's field identifiers of
// instance fields are offsets, so fields of two classes can share one.
class FieldIds {
public:
    uint32_t idOf(uint32_t classId, jfieldID f);

private:
    std::map<std::pair<uint32_t, jfieldID>, uint32_t> index_;
    uint32_t next_ = 0;
};

// Holders of loaded tables, used in turn; taking a slot answers the holder
// that had it (0 when none).
class LoadRing {
public:
    static constexpr size_t kSlots = 64;
    uint32_t take(uint32_t holder);

private:
    uint32_t slots_[kSlots] = {};
    size_t next_ = 0;
};

class VarTables {
public:
    // The fields of class `classId` (the VM's class `cls`), loaded when they
    // are not; answers the VM's code, `out` is set on success.
    int fields(Jvmdi& di, uint32_t classId, jclass cls, const std::vector<AgentVar>** out);
    // The loaded field table of a class, or null.
    const std::vector<AgentVar>* loadedFields(uint32_t classId) const;
    // The local variables of method `methodId`; 101 for a method compiled
    // without them (nothing is kept then).
    int locals(Jvmdi& di, uint32_t methodId, jmethodID m, const std::vector<AgentVar>** out);
    FieldIds ids;

private:
    std::unordered_map<uint32_t, std::vector<AgentVar>> fields_, locals_;
    LoadRing fieldRing_, localRing_;
};

}  // namespace vmprobe
