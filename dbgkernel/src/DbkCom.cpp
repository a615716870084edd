/*
 * Counts live kernel objects in construction and destruction; function-local statics make both
 * counters exist before their first use.
 */
#include "DbkCom.h"

namespace dbk {

std::atomic<int32_t>& dbkLiveObjects() {
    static std::atomic<int32_t> n{0};
    return n;
}

std::atomic<int32_t>& dbkServerLocks() {
    static std::atomic<int32_t> n{0};
    return n;
}

DbkCom::DbkCom(IInterface* outer) : ComImpl(outer) { dbkLiveObjects().fetch_add(1); }

DbkCom::~DbkCom() { dbkLiveObjects().fetch_sub(1); }

}  // namespace dbk
