// Stream views in plain memory, for tests of the stream without processes.
#pragma once

#include <map>
#include <vector>

#include "stream/JsStream.h"

namespace jvmdbk::test {

class MemoryViews : public JsViewStore, public JsViewSource {
public:
    uint8_t* create(uint32_t id, uint32_t size) override {
        auto& v = views[id];
        v.assign(size, 0);
        return v.data();
    }
    void release(uint32_t id) override { views.erase(id); }
    bool read(uint32_t id, uint32_t n, std::vector<uint8_t>& out, std::string& error) override {
        auto it = views.find(id);
        if (it == views.end() || it->second.size() < n) {
            error = "no such view";
            return false;
        }
        out.assign(it->second.begin(), it->second.begin() + n);
        return true;
    }
    std::map<uint32_t, std::vector<uint8_t>> views;
};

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
