/*
 * Turns paths between backslash and slash form and expands them to full paths by text work; only
 * the current directory is asked of the system. ExpandFileName brings its input to internal form
 * and joins a relative path to a base, calling itself with the result. A rooted path is cut into a
 * prefix and segments and put together again. Nothing here checks that a path exists, and links
 * are not followed.
 */
#include "ide/util/PathForm.h"

#include <filesystem>
#include <vector>

namespace ide {

std::string ToNativePath(std::string_view internalPath) {
    std::string s(internalPath);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string ToInternalPath(std::string_view nativePath) {
    std::string s(nativePath);
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

std::string CurrentDirectory() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    // When the system cannot tell the directory, the root stands in for it.
    return ec ? std::string("\\") : ToInternalPath(p.string());
}

bool IsRootPath(std::string_view path) {
    return path == "\\" || (path.size() == 3 && path[1] == ':' && path[2] == '\\' &&
                            ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')));
}

std::string ExpandFileName(std::string_view path, std::string_view baseDirectory) {
    if (path.empty()) return {};
    std::string p = ToInternalPath(path);
    std::string prefix;  // "\", "\\" or "c:\"
    std::string rest;
    auto isDrive = [](const std::string& s) {
        return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
    };
    if (p.rfind("\\\\", 0) == 0) {
        prefix = "\\\\";
        rest = p.substr(2);
    } else if (p[0] == '\\') {
        prefix = "\\";
        rest = p.substr(1);
    } else if (isDrive(p) && p.size() >= 3 && p[2] == '\\') {
        prefix = p.substr(0, 3);
        rest = p.substr(3);
    } else {
        std::string base = baseDirectory.empty() ? CurrentDirectory() : ToInternalPath(baseDirectory);
        // A relative base is first placed under the current directory, so that the joined path
        // starts at a root.
        if (base.empty() || (base[0] != '\\' && !isDrive(base))) base = CurrentDirectory() + "\\" + base;
        std::string joined = base;
        if (joined.back() != '\\') joined += '\\';
        return ExpandFileName(joined + p);
    }
    bool trailing = !rest.empty() && rest.back() == '\\';
    std::vector<std::string> parts;
    size_t start = 0;
    // Running one past the end closes the last segment, which may have no separator after it.
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\\') {
            std::string seg = rest.substr(start, i - start);
            start = i + 1;
            if (seg.empty() || seg == ".") continue;
            if (seg == "..") {
                // At the root there is nothing to drop, so "\..\a" gives "\a".
                if (!parts.empty()) parts.pop_back();
                continue;
            }
            parts.push_back(seg);
        }
    }
    std::string out = prefix;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out += parts[i];
    }
    if (trailing && !parts.empty()) out += '\\';
    return out;
}

}  // namespace ide
