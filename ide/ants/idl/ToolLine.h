// Two helpers of the file nodes that run outside tools: the line matcher,
// which reads line and column numbers out of a compiler's messages with a
// tiny pattern language, and the folder walk, which visits every file and
// sub-folder below a folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ide::ants {

class TAnt;

// Patterns: "*" lets the next literal start anywhere further on (it stays
// pending until a "#" consumes it); "#" reads a run of decimal digits (after
// a pending "*" it first skips to the next digit); anything else is a
// literal. -1 when the text does not match; else the last number captured,
// or -1 when "#" captured nothing. Numbers too large for 32 bits are -1.
int32_t MatchToolLine(const std::string& text, const std::string& pattern);

// Visits the folder's tree (internal paths; each callback is optional and
// receives (path, is folder)). With foldersFirst the folder is reported
// before its contents, else after them (so a caller can delete files before
// their folders). A link is reported as an entry of its own and never
// followed, so a link to a folder above cannot make the walk loop.
using WalkProc = std::function<void(const std::string& path, bool isFolder)>;
using WalkMethod = std::function<void(TAnt* node, const std::string& path, bool isFolder)>;
void WalkFolder(const std::string& folder, bool foldersFirst, const WalkProc& proc, const WalkMethod& method,
                TAnt* node);

}  // namespace ide::ants
