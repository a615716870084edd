// Fuzz target: the editor kernel's keyword-file reader (highlighters' word
// lists, edited by users). Every table read must be well formed and free.
#include "KernelHost.h"

using namespace ekfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EkKernel* k = kernel();
    const char* names[] = {"[Keywords]", "[Types]", "[Directives]"};
    const uint8_t classes[] = {1, 2, 3};
    for (uint8_t caseSensitive = 0; caseSensitive < 2; caseSensitive++) {
        ByteSource src{data, size, 0, 61};
        EkKeywordTable* tables = nullptr;
        int16_t count = -1;
        k->ReadKeywordFile(&tables, &count, caseSensitive, classes, names, 3, &src, readChunk, k);
        if (count < 0 || (count > 0 && !tables)) std::abort();
        for (int16_t t = 0; t < count; t++) {
            for (int e = 0; e < tables[t].count; e++) {
                if (!tables[t].entries[e].text) std::abort();
                volatile size_t len = std::strlen(tables[t].entries[e].text);
                (void)len;
            }
        }
        if (count > 0) k->FreeKeywordTables(count, tables, k);
    }
    return 0;
}
