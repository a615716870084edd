#include "ThreadEnvRecord.h"

#include <memory>

namespace vcsbridge {

namespace {

// Owned by the thread: freed, tag cleared, when the thread ends. Nothing else
// ever holds the record, so its validity is known without probing memory.
struct RecordSlot {
    std::unique_ptr<ThreadEnvRecord> record;
    ~RecordSlot() {
        if (record) record->tag = 0;
    }
};
thread_local RecordSlot tSlot;

}  // namespace

bool RecordEnvironment(JNIEnv* env) {
    ThreadEnvRecord* record = tSlot.record.get();
    if (record && record->tag == kThreadEnvTag && record->env == env) return false;
    if (record) record->tag = 0;
    tSlot.record = std::make_unique<ThreadEnvRecord>();
    tSlot.record->env = env;
    return true;
}

JNIEnv* RecordedEnvironment() {
    ThreadEnvRecord* record = tSlot.record.get();
    return record && record->tag == kThreadEnvTag ? record->env : nullptr;
}

}  // namespace vcsbridge
