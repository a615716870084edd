// Fuzz target: the ELF module reader. A native debuggee's program and
// libraries are files of any origin; each offset and index in them must be
// checked before use.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ElfImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto image = dbk::ElfImage::Parse(std::vector<uint8_t>(data, data + size), error);
    if (!image) return 0;
    for (const auto& s : image->symbols()) {
        (void)image->find(s.name);
        (void)image->nearest(s.value);
        (void)image->nearest(s.value + s.size);
    }
    for (const auto& r : image->codeRanges()) (void)image->nearest(r.start + r.size / 2);
    (void)image->nearest(image->entry());
    (void)image->exports();
    return 0;
}
