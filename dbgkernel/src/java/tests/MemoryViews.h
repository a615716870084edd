// Stream helpers for tests without processes.
#pragma once

#include "stream/JsStream.h"

namespace jvmdbk::test {

using MemoryViews = MemoryViewStore;

// Publishes the writer's stream and attaches the reader to it.
inline bool transfer(JsStreamWriter& w, MemoryViews& views, JsStreamReader& r, std::string& error) {
    std::vector<uint8_t> object(so::Size), table(20 * 1024);
    if (!w.publish(object.data(), table.data(), 1024, 0x340)) {
        error = "publish";
        return false;
    }
    return r.attach(object.data(), table.data(), 1024, views, error);
}

}  // namespace jvmdbk::test
