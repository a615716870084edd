// The small trace of the project model: one line per call, "name[n]: a.b",
// where n counts the earlier calls made with the same name. Lines go to the
// trace sink (by default the standard error stream, only when the variable
// TW_TRACE is set), as debugger output would.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ide {

void DebugTrace(const std::string& procedure, const std::vector<std::string>& texts);
// Replaces the sink (null: the default); answers the previous one.
std::function<void(const std::string&)> SetDebugTraceSink(std::function<void(const std::string&)> sink);
// Forgets the counters (program end).
void ResetDebugTrace();

}  // namespace ide
