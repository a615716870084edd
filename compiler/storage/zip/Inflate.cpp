#include "compiler/storage/zip/Inflate.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <limits>

namespace compiler {

bool inflateFully(ByteArray& out, const ByteArray& in) {
    if (in.size() > std::numeric_limits<uInt>::max() || out.size() > std::numeric_limits<uInt>::max()) return false;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    int rc = inflateInit2(&stream, -MAX_WBITS);
    if (rc != Z_OK) {
        std::fprintf(stderr, "ZIP: %s\n", stream.msg ? stream.msg : zError(rc));
        return false;
    }
    Bytef noInput = 0;
    stream.next_in = in.empty() ? &noInput : reinterpret_cast<Bytef*>(const_cast<int8_t*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    // zlib refuses a null output pointer even when no output is due.
    Bytef none = 0;
    stream.next_out = out.empty() ? &none : reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&stream, Z_FINISH);
    uLong produced = stream.total_out;
    int end = inflateEnd(&stream);
    // Only a stream that ended and filled the output exactly is the entry:
    // anything short or long is a damaged archive.
    return rc == Z_STREAM_END && end == Z_OK && produced == out.size();
}

}  // namespace compiler
