/*
 * Reads field and local-variable tables from the VM, caches them by class or method id, and writes
 * entries as stream records. On a miss the whole table is loaded, a ring names the holder to drop,
 * and the new table takes its place. A table pointer handed out is therefore good only until its
 * holder is evicted.
 */
#include "AgentTables.h"

#include "stream/JsRecords.h"

namespace vmprobe {

void AgentVar::write(jvmdbk::JsStreamWriter& s) const {
    jvmdbk::JSVarData d;
    // These pointers borrow this object's strings, so the record must be written before the
    // variable changes or goes away.
    d.name = name.c_str();
    d.sig = sig.c_str();
    d.setFlagsFromSignature();
    if (isLocal) d.flags |= jvmdbk::JSVarData::Local;
    d.start = start;
    // A length or slot of -1 goes out as 0xFFFFFFFF.
    d.length = static_cast<uint32_t>(length);
    d.slot = static_cast<uint32_t>(slot);
    d.access = static_cast<uint32_t>(access);
    d.field = fieldId;
    d.write(s);
}

uint32_t FieldIds::idOf(uint32_t classId, jfieldID f) {
    // The counter moves only when the pair is new: the first field gets 1, asking again gives 1,
    // the next new one gets 2. Entries are not removed on eviction, which keeps ids stable.
    auto [it, added] = index_.try_emplace({classId, f}, next_ + 1);
    if (added) ++next_;
    return it->second;
}

uint32_t LoadRing::take(uint32_t holder) {
    // The 65th holder replaces the first. Zero marks an empty slot, so holder ids must not be 0.
    const uint32_t old = slots_[next_];
    slots_[next_] = holder;
    next_ = (next_ + 1) % kSlots;
    return old;
}

int VarTables::fields(Jvmdi& di, uint32_t classId, jclass cls, const std::vector<AgentVar>** out) {
    *out = nullptr;
    // A hit leaves the ring alone, so tables are dropped in the order of loading, not of last use.
    if (auto it = fields_.find(classId); it != fields_.end()) {
        *out = &it->second;
        return JVMDI_ERROR_NONE;
    }
    std::vector<jfieldID> ids0;
    const int rc = di.GetClassFields(cls, ids0);
    // Returns before the ring is touched: a failed load evicts nothing and is tried again next
    // time.
    if (rc != JVMDI_ERROR_NONE) return rc;
    std::vector<AgentVar> vars;
    vars.reserve(ids0.size());
    for (jfieldID f : ids0) {
        AgentVar v;
        v.field = f;
        v.fieldId = ids.idOf(classId, f);
        char* name = nullptr;
        char* sig = nullptr;
        // A field whose name cannot be read stays in the table with empty strings.
        if (di.GetFieldName(cls, f, &name, &sig) == JVMDI_ERROR_NONE) {
            v.name = name ? name : "";
            v.sig = sig ? sig : "";
        }
        di.Deallocate(name);
        di.Deallocate(sig);
        int mods = 0;
        di.GetFieldModifiers(cls, f, &mods);
        v.access = mods;
        vars.push_back(std::move(v));
    }
    if (const uint32_t evicted = fieldRing_.take(classId)) fields_.erase(evicted);
    // References into an unordered_map survive rehashing, so only erasing this entry invalidates
    // the pointer.
    auto& kept = fields_[classId] = std::move(vars);
    *out = &kept;
    return JVMDI_ERROR_NONE;
}

const std::vector<AgentVar>* VarTables::loadedFields(uint32_t classId) const {
    auto it = fields_.find(classId);
    return it == fields_.end() ? nullptr : &it->second;
}

int VarTables::locals(Jvmdi& di, uint32_t methodId, jmethodID m, const std::vector<AgentVar>** out) {
    *out = nullptr;
    if (auto it = locals_.find(methodId); it != locals_.end()) {
        *out = &it->second;
        return JVMDI_ERROR_NONE;
    }
    std::vector<JvmdiLocal> table;
    const int rc = di.GetLocalVariableTable(m, table);
    if (rc != JVMDI_ERROR_NONE) return rc;
    std::vector<AgentVar> vars;
    vars.reserve(table.size());
    for (const JvmdiLocal& l : table) {
        AgentVar v;
        v.isLocal = true;
        v.name = l.name;
        v.sig = l.sig;
        v.start = static_cast<uint64_t>(l.start);
        v.length = l.length;
        v.slot = l.slot;
        vars.push_back(std::move(v));
    }
    // Locals have their own ring, so loading them does not push out field tables.
    if (const uint32_t evicted = localRing_.take(methodId)) locals_.erase(evicted);
    auto& kept = locals_[methodId] = std::move(vars);
    *out = &kept;
    return JVMDI_ERROR_NONE;
}

}  // namespace vmprobe
