// Fuzz target: the editor kernel's loader, saver and search. Input: one byte
// of search options, a pattern up to the first NUL byte (users type
// patterns, regular expressions among them), then the file's bytes (any
// bytes and line ends). A loaded text saved, loaded again and saved again
// must give the same bytes; a search and its repeats must end.
#include "KernelHost.h"

using namespace ekfuzz;

namespace {
int32_t writeCb(int32_t count, const char* buf, void* ctx) {
    static_cast<std::string*>(ctx)->append(buf, size_t(count));
    return count;
}

struct Buffer {
    EkKernel* k = kernel();
    EkView* view = static_cast<EkView*>(std::calloc(1, sizeof(EkView)));
    bool ok;
    Buffer() {
        view->windowLines = 25;
        view->windowColumns = 80;
        ok = k->CreateBuffer(0, view, k) != 0;
    }
    ~Buffer() {
        if (ok && view->buffer) {
            view->buffer->readOnly = 0;
            k->DestroyBuffer(view->buffer);
        }
        std::free(view);
    }
    uint16_t run(Seq& s) { return k->Run(s.data(), view); }
    uint8_t load(const uint8_t* p, size_t n) {
        ByteSource src{p, n, 0, 777};
        Seq s;
        s.op(EK_OP_LoadText).arg(&readChunk).arg<void*>(&src).end();
        run(s);
        return s.status(0);
    }
    std::string save() {
        std::string out;
        Seq s;
        s.op(EK_OP_SaveText).arg(&writeCb).arg<void*>(&out).arg<uint8_t>(1).end();
        run(s);
        return out;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint16_t options = data[0];
    const uint8_t* rest = data + 1;
    size_t left = size - 1;
    size_t nul = 0;
    while (nul < left && nul < 256 && rest[nul] != 0) nul++;
    std::string pattern(reinterpret_cast<const char*>(rest), nul);
    if (nul < left && rest[nul] == 0) nul++;
    const uint8_t* text = rest + nul;
    size_t textSize = left - nul;

    std::string first;
    {
        Buffer b;
        if (!b.ok) return 0;
        if (b.load(text, textSize) != 0) return 0;  // refused (too long a line, no memory): nothing to check
        first = b.save();

        void* handle = nullptr;
        uint8_t found = 0;
        Seq s;
        s.op(EK_OP_BeginSearch).arg(options).arg<const char*>(pattern.c_str()).arg<void*>(&handle)
            .arg<uint8_t*>(&found).end(EK_OP_CommitEnd);
        b.run(s);
        for (int i = 0; i < 8 && found && handle; i++) {
            Seq again;
            again.op(EK_OP_SearchAgain).arg<void*>(&handle).arg<uint8_t*>(&found).end(EK_OP_CommitEnd);
            b.run(again);
        }
        if (handle) {
            Seq e;
            e.op(EK_OP_EndSearch).arg<void*>(&handle).end();
            b.run(e);
        }
    }
    Buffer again;
    if (again.load(reinterpret_cast<const uint8_t*>(first.data()), first.size()) != 0) std::abort();
    if (again.save() != first) std::abort();
    return 0;
}
