/*
 * Finds the word at a column and computes panel heights from plain numbers, keeping no state.
 */
#include "ide/debugger/windows/DebugViewLayout.h"

#include <algorithm>
#include <cstring>

namespace ide::debugger {

namespace {
// strchr also matches the terminating null, hence the separate test.
bool IsDelimiter(char c) { return c != '\0' && std::strchr(" ,;{}()=*/+-!~%<>&^|:\t", c) != nullptr; }
}  // namespace

// In "a = foo.bar[1];" column 9 gives "foo.bar[1]". Column 2, just behind "a", still gives "a", as
// the search looks left first.
std::string WordAt(const std::string& lineText, int column) {
    const int length = static_cast<int>(lineText.size());
    if (column < 1 || column >= length) return {};
    int start = column;  // 1-based
    while (start > 1 && !IsDelimiter(lineText[size_t(start - 2)])) --start;
    int end = start;
    while (end <= length && !IsDelimiter(lineText[size_t(end - 1)])) ++end;
    std::string word = lineText.substr(size_t(start - 1), size_t(end - start));
    if (size_t brackets = word.find("[]"); brackets != std::string::npos) word.resize(brackets);
    return word;
}

int TopPanelHeight(int asked, int mainHeight) {
    if (asked == -1) return mainHeight - 6;
    if (asked == -2) return mainHeight / 2;
    return asked;
}

// 300 in a panel of 200 becomes 190.
int ShrunkTopHeight(int topHeight, int mainHeight) {
    return mainHeight < topHeight ? mainHeight - 4 - 6 : topHeight;
}

// The lower bound wins: a panel only 8 high still gives 4.
int DragBarTop(int mouseY, int bottomTop, int mainHeight) {
    return std::max(4, std::min(mouseY + bottomTop, mainHeight - 6));
}

}  // namespace ide::debugger
