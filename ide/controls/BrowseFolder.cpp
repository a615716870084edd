/*
 * Shortens long paths for a status line and asks the user for a folder. The shortening splits the
 * text into parts, changes that list and joins it again after each step to measure the result. The
 * folder prompt works apart from it and turns a refused request into an empty string.
 */
#include "ide/controls/BrowseFolder.h"

#include <vector>

#include "ui/StdCtrls.h"

namespace ide::controls {

namespace {
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}
std::string Join(const std::vector<std::string>& parts, char sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(1, sep) : std::string()) + parts[i];
    return out;
}
}  // namespace

std::string ShortenPath(const std::string& text, char separator, const std::string& ellipsis, size_t limit) {
    if (text.size() <= limit) return text;
    std::vector<std::string> parts = Split(text, separator);
    if (parts.size() <= 2) return text;
    parts[1] = ellipsis;
    std::string result = Join(parts, separator);
    // The third part goes each time, so the root, the ellipsis and the end of the path stay:
    // /home/user/src/a.txt can shrink to /.../a.txt but no further, even if that is still over the
    // limit.
    while (result.size() > limit && parts.size() > 3) {
        parts.erase(parts.begin() + 2);
        result = Join(parts, separator);
    }
    return result;
}

// Native paths: the separator is "/", so the shortening applies here.
std::string ShortenForStatus(const std::string& nativePath) { return ShortenPath(nativePath, '/', "...", 35); }

std::string SelectFolder(const std::string& title, const std::string& startPath) {
    ui::FolderRequest r{title, startPath};
    std::string path;
    if (!ui::PromptForFolder(r, path)) return {};
    return path;
}

}  // namespace ide::controls
