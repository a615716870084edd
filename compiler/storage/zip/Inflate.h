// Raw deflate inflation of archive entries, over zlib.
#pragma once

#include "compiler/interfaces/Storage.h"

namespace compiler {

// Inflates the raw deflate data (no zlib header) of `in` into `out`, which
// the caller sizes to the entry's uncompressed size. True only when the
// stream ended and filled `out` exactly; when zlib cannot be set up prints
// "ZIP: <zlib's message>" to the error output and answers false.
bool inflateFully(ByteArray& out, const ByteArray& in);

}  // namespace compiler
