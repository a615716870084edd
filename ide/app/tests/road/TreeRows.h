// The rows of the browser's navigation trees as a road test sees them: their
// texts, and a row's point on the screen to click (through the trees' test
// requests; Qt's tree rows have no windows of their own).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RoadHarness.h"

namespace road {

inline constexpr int kFindRow = 1024 + 151, kCountRows = 1024 + 152, kDescribeRow = 1024 + 153;

// The rows of the shown navigation trees (not the message pane's).
inline std::vector<std::string> TreeRows(Session& s) {
    std::vector<std::string> rows;
    for (const Session::Target& t : s.Targets()) {
        if (t.cls.find("Tree") == std::string::npos || t.name != "NavigationTree") continue;
        auto count = s.TestRequest(t.handle, kCountRows, {});
        if (count["Result"] != "1") continue;
        int n = std::atoi(count["ItemCount"].c_str());
        for (int i = 0; i < n; ++i) {
            auto row = s.TestRequest(t.handle, kDescribeRow, {{"ItemIndex", std::to_string(i)}});
            if (row["Result"] == "1") rows.push_back(row["ItemText"]);
        }
    }
    return rows;
}

// A navigation tree row by its text, as a point on the screen over its text;
// none when no shown tree has it. With several browser windows, `window` (a
// part of the title) names the one whose tree is meant.
inline std::optional<std::pair<int, int>> RowPoint(Session& s, const std::string& text,
                                                   const std::string& window = "") {
    for (const Session::Target& t : s.Targets()) {
        if (t.name != "NavigationTree") continue;
        auto found = s.TestRequest(t.handle, kFindRow, {{"ItemText", text}});
        if (found["Result"] != "1") continue;
        auto row = s.TestRequest(t.handle, kDescribeRow, {{"ItemIndex", found["ItemIndex"]}});
        int l = 0, top = 0, r = 0, b = 0;
        if (std::sscanf(row["ItemRect"].c_str(), "%d,%d,%d,%d", &l, &top, &r, &b) != 4) continue;
        int indent = row.count("ItemIndent") ? std::atoi(row["ItemIndent"].c_str()) : 0;
        for (const Widget& w : s.Widgets())
            if (w.name == "NavigationTree" && w.kind.find("Tree") != std::string::npos && w.width > 0 &&
                w.windowTitle.find(window) != std::string::npos)
                return std::make_pair(w.x + 1 + l + 20 * (indent + 1) + 20, w.y + 1 + (top + b) / 2);
    }
    return std::nullopt;
}

}  // namespace road
