// Fuzz target: the zip and jar reader. Archives come from the class path and
// the project's libraries; a damaged one must read as an empty archive or
// give an IOError on the entry it damages, never crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "compiler/storage/zip/ZipDir.h"
#include "compiler/util/Errors.h"

using namespace compiler;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tw_zip_fuzz_" + std::to_string(::getpid()) + ".zip")).string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    Zone zone;
    Zone* previous = Zone::setCurrent(&zone);
    {
        ZipDir zip(path);
        int32_t n = zip.entryCount();
        for (int32_t i = 0; i < n && i < 64; i++) {
            const std::string& name = zip.filenames[size_t(i)];
            try {
                if (Storage* s = zip.open(name)) (void)s->read();
                if (Storage* d = zip.openDir(name)) (void)d->list();
            } catch (const IOError&) {
            }
        }
        try {
            (void)zip.list();
        } catch (const IOError&) {
        }
        zip.close();
    }
    Zone::setCurrent(previous);
    return 0;
}
