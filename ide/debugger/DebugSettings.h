// The debugger state that travels in the project file (per main file of a
// project: breakpoints, context-tree panes, floating watch windows) and the
// reading of its "debug[%d]." lines.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ide/debugger/Breakpoints.h"

namespace ide::debugger {

// The settings of one context-tree pane or floating watch window.
class TContextTreeSettings {
public:
    static constexpr uint16_t kDefaultVarTy = 503;
    uint16_t varTyA = kDefaultVarTy, varTyB = kDefaultVarTy, varTyC = kDefaultVarTy;  // bits 0-8
    int32_t height = 0;  // negative: relative size
    uint16_t flags = 0;  // bits 0-10
    std::vector<std::string> watches;
    int32_t left = 0, top = 0, width = 0, boxHeight = 0;  // a floating window's bounds
    bool shown = false;

    // Equal when flags, the three VarTy sets, the bounds and the watches are.
    bool SameAs(const TContextTreeSettings* other) const;
    void Set(uint16_t a, uint16_t b, uint16_t c, int32_t h, uint16_t f);
};

// The saved debugger state of one main file of one project.
struct TDebugProjectSetting {
    int32_t nodeNumber = 0;
    std::vector<std::unique_ptr<MyBreakpoint>> breakpoints;
    std::vector<std::unique_ptr<TContextTreeSettings>> floaters;
    std::array<std::unique_ptr<TContextTreeSettings>, 4> contextTrees;
};

// Main file (relative to the project directory) -> its saved state.
using TProjectDebugSettings = std::map<std::string, std::unique_ptr<TDebugProjectSetting>>;

// The debugger lines of a project file, found by key without regard to case.
class TDebugLines {
public:
    explicit TDebugLines(const std::vector<std::string>& lines);
    // The value of "debug[<node>].<key>"; false when missing.
    bool Find(int node, const std::string& key, std::string& value) const;
    std::string Text(int node, const std::string& key) const;
    // A numeric key: false when missing or not a number (the key is skipped).
    bool Number(int node, const std::string& key, int32_t& value) const;

private:
    std::map<std::string, std::string> values_;  // lower-cased "node.key" -> value
};

// Reads the saved state of one node: breakpoints bp0, bp1, ... , context
// trees ct0..ct3 and floaters, each list until its first missing key.
std::unique_ptr<TDebugProjectSetting> ReadProjectSetting(const TDebugLines& lines, int node);
// Writes the keys of a context tree ("ct%d" / "floater%d") with the prefix.
void WriteTreeLines(const TContextTreeSettings& s, const std::string& key, bool floater, const std::string& prefix,
                    std::vector<std::string>& lines);
// Cuts a name read from the project file to 255 characters.
std::string Cut255(std::string text);

// The "logOptions" stored form and back (bit 0 of an old stored value means
// both output bits).
uint32_t StoredLogOptions(uint16_t options);
uint16_t LogOptionsFromStored(uint32_t stored);

// The default of "classesNoSource".
extern const char* const kDefaultNoStepPackages;

}  // namespace ide::debugger
