// The build-information library: three calls that fill a caller's buffer of
// 257 characters with the build number, the edition caption and the build date.
#include <cstring>

namespace {
void Fill(char* buffer, const char* text) {
    std::strncpy(buffer, text, 256);
    buffer[256] = '\0';
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) void get_build_number(char* buffer) { Fill(buffer, TW_BUILD_NUMBER); }
__attribute__((visibility("default"))) void get_sku_type(char* buffer) { Fill(buffer, "Tarnwick Professional"); }
__attribute__((visibility("default"))) void get_build_date(char* buffer) { Fill(buffer, TW_BUILD_DATE); }
}
