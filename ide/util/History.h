// The 28 most-recently-used lists behind the IDE's history combo boxes,
// loaded from and saved to the environment options file (sections
// "HistoryLists\<name>" with "Count" and "H0", "H1", ...). Main thread only.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace ide {

class StringList;

enum THistoryIndex {
    hiSearch, hiReplace, hiGotoLine, hiReadBlock, hiWriteBlock, hiBlockIndent, hiUndoLimit,
    hiRightMargin, hiGutterWidth, hiTabRack, hiExtension, hiCompilerSourcePath, hiCompilerClassPath,
    hiCompilerOutPath, hiCompilerExcludeClass, hiRunParameters, hiRunVmParameters, hiBrowseSymbol,
    hiSearchSourcePath, hiOpenProjects, hiOpenFiles, hiOpenPackages, hiOpenClasses,
    hiSearchSourcePathList, hiCommandLine, hiBrowserSourcePath, hiRemoteDebugHost, hiRemoteClassPath,
    hiCount
};

constexpr int kHistoryLimit = 32;

// The enumeration name of an index ("hiOpenProjects").
std::string_view HistoryIndexName(THistoryIndex index);

void ClearHistoryTable();
void LoadHistoryLists(const platform::IniFile& ini);
void SaveHistoryLists(platform::IniFile& ini);
void FreeHistoryLists();
// The list of the index, created empty when missing; the table owns it.
StringList& GetHistoryList(THistoryIndex index);
// True when the slot holds a list.
bool HasHistoryList(THistoryIndex index);
// Puts the item at the top (replacing the old item, or an equal entry).
void AddHistoryItem(THistoryIndex index, std::string_view item, std::string_view oldItem = {});

}  // namespace ide
