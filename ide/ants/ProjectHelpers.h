// Small helpers beside the project node for the main window and the
// command-line window: the floating-point control word, typed paths, and the
// file list a second instance of the IDE hands over.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ide::ants {

class TAntHill;

// All floating-point exceptions masked, 53-bit precision, round to nearest.
void ResetFpuControlWord();
// 1-based position of the last occurrence of the character, 0 when none.
size_t LastCharPos(char c, std::string_view text);
// Doubled backslashes collapsed (a leading pair stays), then expanded
// against the current directory unless it is an archive path ("[").
std::string NormalizePath(std::string_view path);
// The text from `pos` up to the next NUL; `pos` moves past it (it stays at
// the end of the data once reached).
std::string SplitNulList(std::string_view data, size_t& pos);
// The names of a NUL-separated list, up to the first empty one.
std::vector<std::string> ReadNulList(std::string_view data);
// The copy-data record of a second instance: its files are opened in the
// current browser window, not added to a project.
void OpenFilesFromCopyData(TAntHill& hill, std::string_view data);

// The path a link of an HTML page names (help archives and documentation
// archives included), or empty after "Invalid link \"%s\"." was shown.
std::string ResolveLink(TAntHill& hill, const std::string& link);

}  // namespace ide::ants
