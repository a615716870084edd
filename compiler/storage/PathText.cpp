/*
 * Splits, joins and resolves paths as plain text. Splitting first drops trailing separators, so a
 * directory path gives the same name and parent with or without them. Only absolute and canonical
 * go through std::filesystem, and they report failure as an empty string instead of throwing.
 */
#include "compiler/storage/PathText.h"

#include <filesystem>
#include <system_error>

#include "compiler/interfaces/Storage.h"

namespace compiler::pathtext {

namespace {
std::string trimmed(const std::string& path) {
    // "/a/b//" becomes "/a/b"; the size check keeps a lone "/" from becoming empty.
    std::string p = path;
    while (p.size() > 1 && p.back() == fileSeparator) p.pop_back();
    return p;
}
}  // namespace

std::string name(const std::string& path) {
    std::string p = trimmed(path);
    if (p == std::string(1, fileSeparator)) return {};
    size_t slash = p.rfind(fileSeparator);
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string parent(const std::string& path) {
    std::string p = trimmed(path);
    size_t slash = p.rfind(fileSeparator);
    if (slash == std::string::npos || p.size() == 1) return {};
    // The separator is the root itself here, so the parent of "/a" is "/" and not "".
    if (slash == 0) return std::string(1, fileSeparator);
    return p.substr(0, slash);
}

std::string join(const std::string& parent, const std::string& child) {
    if (parent.empty()) return child;
    if (parent.back() == fileSeparator) return parent + child;
    return parent + fileSeparator + child;
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    auto result = std::filesystem::absolute(path.empty() ? std::filesystem::path(".") : std::filesystem::path(path), ec);
    return ec ? std::string() : result.string();
}

std::string canonical(const std::string& path) {
    std::error_code ec;
    // The weak form also accepts a path whose last elements do not exist yet.
    auto result =
        std::filesystem::weakly_canonical(path.empty() ? std::filesystem::path(".") : std::filesystem::path(path), ec);
    if (ec) return {};
    std::string text = result.string();
    // A directory path given with a trailing separator keeps none.
    while (text.size() > 1 && text.back() == fileSeparator) text.pop_back();
    return text;
}

int32_t hash(const std::string& text) {
    // Unsigned arithmetic lets the sum wrap without undefined behaviour; "ab" gives 31 * 97 + 98 =
    // 3105.
    uint32_t h = 0;
    for (char c : text) h = 31 * h + static_cast<unsigned char>(c);
    return static_cast<int32_t>(h);
}

}  // namespace compiler::pathtext
