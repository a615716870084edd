/*
 * Builds message texts by filling the %s marks of a pattern in order.
 */
#include "ide/editor/EditorErrors.h"

namespace ide::editor {

std::string FormatMessage(const std::string& pattern, std::initializer_list<std::string> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Once the arguments run out, a further %s is copied literally; surplus arguments are
        // ignored.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next != args.end()) {
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace ide::editor
