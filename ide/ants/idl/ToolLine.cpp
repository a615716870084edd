/*
 * Reads numbers out of a tool's message line by a small pattern, and walks a folder tree for
 * callbacks. The matcher moves one position through the text and one through the pattern, left to
 * right without backtracking, and remembers only the last number. The walk first strips trailing
 * backslashes and then recurses, handing paths on in internal form and converting them only to
 * open a folder.
 */
#include "ide/ants/idl/ToolLine.h"

#include <filesystem>
#include <limits>

#include "ide/util/PathForm.h"

namespace ide::ants {

namespace fs = std::filesystem;

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int32_t MatchToolLine(const std::string& text, const std::string& pattern) {
    size_t t = 0, p = 0;
    bool wild = false;
    int32_t result = -1;
    while (t < text.size() || p < pattern.size()) {
        // The pattern ended while text remains: only a pending "*" takes the rest.
        if (p == pattern.size()) return wild ? result : -1;
        char c = pattern[p];
        if (c == '*') {
            // Stays set through the literals that follow. With the text "a.idl(12,5)" and the
            // pattern "*(#,#*", the "(" is found at 5, the two "#" read 12 and then 5, and the
            // last "*" takes the ")", so the result is 5.
            wild = true;
            ++p;
            continue;
        }
        if (c == '#') {
            ++p;
            if (wild) {
                while (t < text.size() && !IsDigit(text[t])) ++t;
                wild = false;
            }
            size_t start = t;
            int64_t value = 0;
            bool tooLarge = false;
            while (t < text.size() && IsDigit(text[t])) {
                value = value * 10 + (text[t] - '0');
                // Going back to 0 keeps the 64-bit value from overflowing on a long run of digits,
                // while tooLarge remembers what happened: 2147483648 gives -1.
                if (value > std::numeric_limits<int32_t>::max()) tooLarge = true, value = 0;
                ++t;
            }
            if (t > start) result = tooLarge ? -1 : static_cast<int32_t>(value);
            continue;
        }
        size_t end = pattern.find_first_of("*#", p);
        if (end == std::string::npos) end = pattern.size();
        std::string literal = pattern.substr(p, end - p);
        // The text ended first: a remaining literal fails.
        if (t >= text.size()) return -1;
        size_t at = text.find(literal, t);
        if (at == std::string::npos || (!wild && at != t)) return -1;
        t = at + literal.size();
        p = end;
    }
    return result;
}

namespace {

void Walk(const std::string& folder, bool foldersFirst, const WalkProc& proc, const WalkMethod& method, TAnt* node) {
    auto report = [&](const std::string& path, bool isFolder) {
        if (proc) proc(path, isFolder);
        if (method) method(node, path, isFolder);
    };
    if (foldersFirst) report(folder, true);
    std::error_code ec;
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
    // A folder that cannot be opened or read further ends the loop quietly; the folder itself is
    // still reported.
    for (fs::directory_iterator it(ToNativePath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name == "." || name == "..") continue;
        std::string path = prefix + name;
        std::error_code e2;
        // A link, whatever it points to, is one entry: never walked through.
        if (!it->is_symlink(e2) && it->is_directory(e2))
            Walk(path, foldersFirst, proc, method, node);
        else
            report(path, false);
    }
    if (!foldersFirst) report(folder, true);
}

}  // namespace

void WalkFolder(const std::string& folder, bool foldersFirst, const WalkProc& proc, const WalkMethod& method,
                TAnt* node) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '\\') f.pop_back();
    Walk(f, foldersFirst, proc, method, node);
}

}  // namespace ide::ants
