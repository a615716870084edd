/*
 * Turns plain inputs into captions, rectangles and sizes, and keeps no state between calls. Two
 * functions look outside their arguments: the Reopen list can be filled from the global history
 * lists, and the Run caption asks the browser it is given. Both window arrangements first pass
 * their start point through the same correction, so they begin inside the work area. Rectangles
 * are half-open: right and bottom lie just past the last pixel.
 */
#include "ide/app/MainLayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ide/util/History.h"
#include "ide/util/StringList.h"

namespace ide::app {

namespace {
const char kAccess[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Indexed by group number. The limits add up to 34, fewer than the 36 access characters, so a full
// menu ends at "X" and each entry still gets its own key.
const int kGroupLimits[] = {6, 11, 6, 11};

// The name after the last separator: native paths and the model's internal
// ones (URLs end in one of them) alike.
std::string FileName(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
// Searches the bare file name, so a dot in a directory name is not taken for an extension. The
// result keeps its dot and is lower case, which lets callers compare with ".java" directly.
std::string Extension(const std::string& path) {
    std::string name = FileName(path);
    auto dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // non-ASCII bytes can be.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}
std::string WithoutExtension(const std::string& path) {
    std::string name = FileName(path);
    auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
}  // namespace

std::vector<TReOpenBase> BuildReopenItems(const std::vector<std::vector<std::string>>& groups) {
    std::vector<TReOpenBase> out;
    // Runs on across the groups: with two projects, the first file gets "2".
    size_t access = 0;
    for (size_t g = 0; g < groups.size() && g < 4; ++g) {
        size_t n = std::min<size_t>(groups[g].size(), kGroupLimits[g]);
        for (size_t i = 0; i < n; ++i) {
            TReOpenBase item;
            std::string key = access < sizeof(kAccess) - 1 ? std::string(1, kAccess[access]) : std::string();
            ++access;
            item.caption = "&" + key + "  " + groups[g][i];
            item.entry = groups[g][i];
            item.group = static_cast<int>(g);
            out.push_back(std::move(item));
        }
        if (n == 0) continue;
        // A separator follows a non-empty group only if a later one has entries, so none is
        // doubled or left at the end. Sizes 2, 0, 1, 0 give one separator, after the first group.
        bool later = false;
        for (size_t k = g + 1; k < groups.size() && k < 4; ++k) later = later || !groups[k].empty();
        if (later) {
            TReOpenBase sep;
            sep.caption = "-";
            sep.separator = true;
            out.push_back(sep);
        }
    }
    return out;
}

std::vector<TReOpenBase> BuildReopenItemsFromHistory() {
    std::vector<std::vector<std::string>> groups;
    // The order here fixes the group numbers and must match kGroupLimits.
    for (THistoryIndex i : {hiOpenProjects, hiOpenFiles, hiOpenPackages, hiOpenClasses}) {
        const StringList& list = GetHistoryList(i);
        std::vector<std::string> entries;
        for (int k = 0; k < list.Count(); ++k) entries.push_back(list.Get(k));
        groups.push_back(std::move(entries));
    }
    return BuildReopenItems(groups);
}

std::string WindowListCaption(int index, const std::string& name) {
    std::string c = "&" + std::to_string(index);
    if (!name.empty()) c += " " + name;
    return c;
}

namespace {
// Each coordinate is checked separately; one outside the work area falls back to the left or top
// edge.
ui::Point StartPoint(const ui::Rect& work, ui::Point start) {
    if (start.x < work.left || start.x >= work.right) start.x = work.left;
    if (start.y < work.top || start.y >= work.bottom) start.y = work.top;
    return start;
}
}  // namespace

std::vector<ui::Rect> CascadeRects(const ui::Rect& work, ui::Point start, int n, int sbw, int caption) {
    std::vector<ui::Rect> out;
    if (n <= 0) return out;
    ui::Point p = StartPoint(work, start);
    // All windows share one size, reduced by the total offset so that the last ends at the work
    // area's edge. From 0 to 1000 with three windows and a step of 16, the width is 968 and the
    // last spans 32 to 1000.
    int w = work.right - p.x - (n - 1) * sbw;
    int h = work.bottom - p.y - (n - 1) * caption;
    for (int i = 0; i < n; ++i) {
        ui::Rect r{p.x, p.y, std::min(p.x + w, work.right), std::min(p.y + h, work.bottom)};
        out.push_back(r);
        p.x += sbw;
        p.y += caption;
    }
    return out;
}

std::vector<ui::Rect> ArrangeAllRects(const ui::Rect& work, ui::Point start, int n) {
    std::vector<ui::Rect> out;
    if (n <= 0) return out;
    ui::Point p = StartPoint(work, start);
    ui::Rect area{p.x, p.y, work.right, work.bottom};
    int aw = area.right - area.left, ah = area.bottom - area.top;
    if (n <= 3) {
        int h = ah / n;
        for (int i = 0; i < n; ++i) out.push_back({area.left, area.top + i * h, area.right, area.top + (i + 1) * h});
        return out;
    }
    // At least 2 here, since n is 4 or more. The remainder goes into a first row of wider windows:
    // 11 windows give 3 columns and 4 rows, two in the first row and three in each of the others.
    int columns = static_cast<int>(std::trunc(std::sqrt(static_cast<double>(n))));
    int rest = n % columns;
    int rows = n / columns + (rest > 0 ? 1 : 0);
    int rowHeight = ah / rows;
    int y = area.top, i = 0;
    if (rest > 0) {
        int w = aw / rest;
        for (int k = 0; k < rest; ++k, ++i) out.push_back({area.left + k * w, y, area.left + (k + 1) * w, y + rowHeight});
        y += rowHeight;
    }
    int w = aw / columns;
    while (i < n) {
        for (int k = 0; k < columns && i < n; ++k, ++i)
            out.push_back({area.left + k * w, y, area.left + (k + 1) * w, y + rowHeight});
        y += rowHeight;
    }
    return out;
}

ui::Rect CascadeFrom(const ui::Rect& cur, const ui::Rect& work, int sbw, int caption) {
    ui::Rect r{cur.left + sbw, cur.top + caption, cur.right + sbw, cur.bottom + caption};
    r.right = std::min(r.right, work.right);
    r.bottom = std::min(r.bottom, work.bottom);
    return r;
}

std::string StatusText(const std::string& label, const std::string& text) {
    if (text.empty()) return {};
    if (label.empty()) return text;
    size_t b = 0, e = label.size();
    // Compared as unsigned, so bytes from 0x80 up, as in accented letters, are not trimmed as
    // control characters.
    auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (b < e && blankOrControl(label[b])) ++b;
    while (e > b && blankOrControl(label[e - 1])) --e;
    std::string l = label.substr(b, e - b);
    if (l.empty()) return text;
    if (l.back() != ':') l += ':';
    return l + "  " + text;
}

std::string RunCaption(bool debug, IBrowserWindow* b) {
    std::string base = debug ? "&Debug" : "&Run";
    if (!b) return base;
    TNodeInfo n;
    // A runnable current node decides the caption alone; even with another extension the project's
    // default is not consulted.
    if (b->CurrentNode(n) && n.runnable) {
        std::string ext = Extension(n.fileName);
        if (ext == ".java") return base + " \"" + WithoutExtension(n.fileName) + "\"";
        if (ext == ".html" || ext == ".htm") return base + " Applet in \"" + FileName(n.fileName) + "\"";
        return base;
    }
    if (b->HasProject()) {
        std::string path = b->DefaultRunnable();
        std::string ext = Extension(path);
        if (ext == ".html" || ext == ".htm") return base + " Applet in \"" + FileName(path) + "\"";
        if (ext == ".java") return base + " \"" + WithoutExtension(path) + "\"";
    }
    return base;
}

int SnapDividerWidth(int width, int buttonWidth, int minimum, int toolBarWidth) {
    // Width 100 with buttons of 23 gives 4 * 23 + 1 = 93. The test also avoids a division by zero.
    int w = buttonWidth > 0 ? (width / buttonWidth) * buttonWidth + 1 : width;
    // The minimum is applied last, so it wins when the tool bar is narrower.
    return std::max(minimum, std::min(w, toolBarWidth + 1));
}

int StripHeight(const TStripHeights& h) {
    int height = h.nonClient;
    if (h.statusBarVisible) height += h.statusBar;
    if (h.bevelVisible) height += h.bevel;
    // A visible palette replaces the speed bar's share of the height instead of adding to it.
    if (h.speedBarVisible && !h.paletteVisible && h.toolButtons > 0)
        height += std::max(h.speedBarMinHeight, h.lastButtonBottom);
    else if (h.paletteVisible)
        height += h.paletteMinHeight;
    return height;
}

}  // namespace ide::app
