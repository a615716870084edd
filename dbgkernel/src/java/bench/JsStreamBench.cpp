// The agent's stream through shared memory: class records of a typical size
// written by the agent's writer, attached and read back by the kernel.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "AgentSegment.h"
#include "stream/JsRecords.h"

using namespace jvmdbk;

// Each batch is written, published, attached and read back before the next begins; writing with
// publishing and attaching with reading are timed apart.
int main() {
    std::string err;
    auto seg = AgentSegment::Create(true, err);
    if (!seg) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    // 20 methods of 10 lines each, names of ordinary length.
    JSClassData c;
    c.sig = "Lcom/example/app/SomeOrdinaryClass;";
    c.source = "SomeOrdinaryClass.java";
    for (int i = 0; i < 20; ++i) {
        JSMethodData m;
        m.name = "methodWithAName";
        m.sig = "(Ljava/lang/String;I)Ljava/lang/Object;";
        m.id = static_cast<uint32_t>(i + 1);
        for (uint32_t l = 0; l < 10; ++l) m.lines.push_back({l * 7ull, 100 + l});
        m.nLines = 10;
        c.methods.push_back(m);
    }
    const int batches = 20, perBatch = 2000;
    double writeS = 0, readS = 0;
    uint64_t bytes = 0;
    // The views take their names from the segment's name, by which the reading side finds them.
    SharedViewStore store(seg->name());
    JsStreamWriter w(store);
    JsStreamReader r;
    for (int b = 0; b < batches; ++b) {
        auto t0 = std::chrono::steady_clock::now();
        // Releases the views of the batch before and sets the byte count back to 0, so
        // bytesWritten below covers one batch.
        w.reset();
        for (int i = 0; i < perBatch; ++i) {
            c.classRef = static_cast<uint32_t>(i + 1);
            c.write(w);
        }
        w.publish(seg->data() + seg::StreamObject, seg->data() + seg::ViewTable, kMaxViews, seg::ViewTable);
        auto t1 = std::chrono::steady_clock::now();
        if (!seg->attachStream(seg::StreamObject, r, err)) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 1;
        }
        JSClassData back;
        for (int i = 0; i < perBatch; ++i) back.read(r);
        auto t2 = std::chrono::steady_clock::now();
        // One check after the loop is enough, since a failed reader stays failed; isEmpty also
        // catches bytes that nobody read. It runs after t2, outside the measured time.
        if (r.failed() || !r.isEmpty()) {
            std::fprintf(stderr, "read back failed: %s\n", r.error().c_str());
            return 1;
        }
        bytes += w.bytesWritten();
        writeS += std::chrono::duration<double>(t1 - t0).count();
        readS += std::chrono::duration<double>(t2 - t1).count();
    }
    double mb = bytes / 1048576.0;
    std::printf("jsStream: %d class records (%.1f MB) in %d batches\n", batches * perBatch, mb, batches);
    std::printf("  agent write: %.0f MB/s, %.0f classes/s\n", mb / writeS, batches * perBatch / writeS);
    std::printf("  kernel attach + read: %.0f MB/s, %.0f classes/s\n", mb / readS, batches * perBatch / readS);
    return 0;
}
