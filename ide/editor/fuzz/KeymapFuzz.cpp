// Fuzz target: the key-binding engine's keymap reader. Keymaps are text
// files a user may edit; any bytes must give a keymap (or a refusal), never
// a crash, and every binding it answers must be usable.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <platform/DynamicLibrary.h>

#include "ide/editor/CommandMap.h"
#include "ide/editor/Keyboard.h"

using namespace ide::editor;

namespace {

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) std::abort();
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Stream {
    const uint8_t* p;
    size_t n, at;
};
int32_t readCb(void* stream, char* buffer, int32_t count) {
    auto* s = static_cast<Stream*>(stream);
    size_t n = std::min<size_t>({size_t(count), size_t(100), s->n - s->at});
    std::memcpy(buffer, s->p + s->at, n);
    s->at += n;
    return int32_t(n);
}

KbdOperations* engine() {
    static std::unique_ptr<platform::DynamicLibrary> lib;
    static std::string defaultMap;
    static std::unique_ptr<TCmdMapManager> commands;
    static KbdOperations* ops = [] {
        std::string err;
        lib = platform::DynamicLibrary::Load(TWKEYS_PATH, err);
        if (!lib) std::abort();
        auto init = reinterpret_cast<KbdInitProc>(lib->Symbol("INITKBDMAC", err));
        defaultMap = readFile(KEYMAP_DIR "/INTERNAL.kbd");
        KbdOperations* o = init(defaultMap.data(), defaultMap.size(), &KbdServiceTable(), KBD_VERSION);
        if (!o) std::abort();
        std::string map = readFile(KEYMAP_DIR "/COMMANDMAP");
        commands = std::make_unique<TCmdMapManager>(std::vector<uint8_t>(map.begin(), map.end()));
        o->DefineCommands(commands->Entries(), uint16_t(commands->Count()));
        o->SelectDefaultKeymap();
        o->EnterScope("system");
        o->EnterScope("editor");
        return o;
    }();
    return ops;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KbdOperations* e = engine();
    Stream s{data, size, 0};
    e->LoadKeymap(&s, readCb);
    // Every plain, shifted, control and alt key, and the second key of a pair.
    const uint32_t mods[] = {0, KBD_SHIFT, KBD_CTRL, KBD_ALT, KBD_CTRL | KBD_SHIFT};
    for (uint32_t m : mods) {
        for (uint32_t k = 0; k < 128; k++) {
            // A prefix key leaves the engine waiting for its second key.
            if (e->BindingOf(k | m)) e->BindingOf('K');
            const KbdBinding* v = e->BindingOf(KBD_VIRTUAL | k | m);
            (void)v;
        }
    }
    for (const char* name : {"ClipCopy", "GoToLine", "Help", "SetBlockBeg", "NoSuchCommand", ""}) {
        uint32_t first = 0, second = 0;
        e->KeyCodeOfCommand(name, &first, &second);
    }
    e->SelectDefaultKeymap();
    return 0;
}
