// The folder chooser of every "..." button (SelectFolder) and the path
// shortening of its status line.
#pragma once

#include <string>

namespace ide::controls {

// The text shortened to at most `limit` characters where it can be: the
// second part (split at the separator) becomes the ellipsis, then the parts
// after it go one by one while more than three remain.
std::string ShortenPath(const std::string& text, char separator, const std::string& ellipsis, size_t limit);
// A native path as the chooser's status line shows it (35 characters, "...").
std::string ShortenForStatus(const std::string& nativePath);

// Asks for a folder with the title, preselecting the start path (native)
// when given; empty when cancelled.
std::string SelectFolder(const std::string& title, const std::string& startPath);

}  // namespace ide::controls
