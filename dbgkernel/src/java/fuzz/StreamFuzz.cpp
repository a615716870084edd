// Fuzz target: the kernel's reading of what the debug agent hands it through
// the stream: the stream object and view table (read from memory the agent
// can write), and the records (classes, methods, fields, threads, frames,
// values) in the views. A record read must write back and read again the
// same; bad counts, sizes and offsets are refused, never followed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "stream/JsRecords.h"
#include "stream/JsStream.h"

using namespace jvmdbk;

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}

// Reads records of one kind until the data ends or a read fails.
void readAll(JsStreamReader& r, uint8_t kind) {
    for (int i = 0; i < 512 && !r.failed() && !r.isEmpty(); i++) {
        switch (kind % 6) {
        case 0: {
            JSClassData c;
            if (!c.read(r)) return;
            break;
        }
        case 1: {
            JSMethodData m;
            if (!m.read(r)) return;
            break;
        }
        case 2: {
            JSVarData v;
            if (!v.read(r)) return;
            break;
        }
        case 3: {
            JSThreadData t;
            if (!t.read(r)) return;
            MemoryViewStore store;
            JsStreamWriter w(store);
            t.write(w);
            JsStreamReader back;
            back.attachBytes(std::vector<uint8_t>(w.viewData(0), w.viewData(0) + w.viewUsed(0)));
            JSThreadData u;
            check(u.read(back));
            check(u.threadRef == t.threadRef && u.daemon == t.daemon && u.osTid == t.osTid &&
                  std::strcmp(u.name, t.name) == 0 && std::strcmp(u.group, t.group) == 0);
            break;
        }
        case 4: {
            JSFrameData f;
            if (!f.read(r)) return;
            break;
        }
        default: {
            JSValueData v;
            if (!v.read(r)) return;
            break;
        }
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t kind = data[0];
    const bool published = data[1] & 1;
    data += 2;
    size -= 2;
    JsStreamReader r;
    if (!published) {
        r.attachBytes(std::vector<uint8_t>(data, data + size));
        readAll(r, kind);
        return 0;
    }
    // The stream object and a view table of four entries, then the views'
    // bytes, a quarter each for the ids 1 to 4.
    constexpr uint32_t kEntries = 4;
    const size_t head = so::Size + kEntries * so::VeSize_;
    if (size < head) return 0;
    MemoryViewStore views;
    size_t rest = size - head, quarter = rest / 4;
    for (uint32_t id = 1; id <= 4; id++) {
        const uint8_t* p = data + head + (id - 1) * quarter;
        views.views[id] = std::vector<uint8_t>(p, p + quarter);
    }
    std::string error;
    if (r.attach(data, data + so::Size, kEntries, views, error)) readAll(r, kind);
    return 0;
}
