/*
 * Keeps one table of string lists, one slot per history index, and moves it to and from an INI
 * file. A slot stays null until a load finds entries for it or GetHistoryList asks for it, and
 * saving skips null slots. AddHistoryItem goes through GetHistoryList, so the first item added
 * also creates the list. Clearing the table destroys the lists, so references handed out earlier
 * must not be used after it.
 */
#include "ide/util/History.h"

#include <memory>

#include "ide/util/StringList.h"
#include "ide/util/TextConv.h"

namespace ide {

namespace {

// Looked up by index value, so the order must follow THistoryIndex. The names are also part of the
// INI section names: renaming one makes its saved entries unreachable.
constexpr std::array<std::string_view, hiCount> kNames = {
    "hiSearch", "hiReplace", "hiGotoLine", "hiReadBlock", "hiWriteBlock", "hiBlockIndent", "hiUndoLimit",
    "hiRightMargin", "hiGutterWidth", "hiTabRack", "hiExtension", "hiCompilerSourcePath", "hiCompilerClassPath",
    "hiCompilerOutPath", "hiCompilerExcludeClass", "hiRunParameters", "hiRunVmParameters", "hiBrowseSymbol",
    "hiSearchSourcePath", "hiOpenProjects", "hiOpenFiles", "hiOpenPackages", "hiOpenClasses",
    "hiSearchSourcePathList", "hiCommandLine", "hiBrowserSourcePath", "hiRemoteDebugHost", "hiRemoteClassPath"};

std::array<std::unique_ptr<StringList>, hiCount>& Table() {
    static std::array<std::unique_ptr<StringList>, hiCount> table;
    return table;
}

std::string Section(int i) { return "HistoryLists\\" + std::string(kNames[static_cast<size_t>(i)]); }

}  // namespace

std::string_view HistoryIndexName(THistoryIndex index) { return kNames[static_cast<size_t>(index)]; }

void ClearHistoryTable() {
    for (auto& slot : Table()) slot.reset();
}

void FreeHistoryLists() { ClearHistoryTable(); }

void LoadHistoryLists(const platform::IniFile& ini) {
    auto& t = Table();
    for (int i = 0; i < hiCount; ++i) {
        // The list is emptied in place, not replaced, so references from GetHistoryList outlive a
        // reload.
        if (t[static_cast<size_t>(i)]) t[static_cast<size_t>(i)]->Clear();
        long count = ini.ReadInteger(Section(i), "Count", 0);
        if (count <= 0) continue;
        if (!t[static_cast<size_t>(i)]) t[static_cast<size_t>(i)] = std::make_unique<StringList>();
        for (long k = 0; k < count; ++k)
            t[static_cast<size_t>(i)]->Add(ini.ReadString(Section(i), "H" + std::to_string(k), ""));
    }
}

void SaveHistoryLists(platform::IniFile& ini) {
    auto& t = Table();
    for (int i = 0; i < hiCount; ++i) {
        const StringList* list = t[static_cast<size_t>(i)].get();
        if (!list) continue;
        // Erasing first removes leftovers: going from five items to three would otherwise leave H3
        // and H4 behind.
        ini.EraseSection(Section(i));
        ini.WriteInteger(Section(i), "Count", list->Count());
        for (int k = 0; k < list->Count(); ++k) ini.WriteString(Section(i), "H" + std::to_string(k), list->Get(k));
    }
}

StringList& GetHistoryList(THistoryIndex index) {
    auto& slot = Table()[static_cast<size_t>(index)];
    if (!slot) slot = std::make_unique<StringList>();
    return *slot;
}

bool HasHistoryList(THistoryIndex index) { return Table()[static_cast<size_t>(index)] != nullptr; }

void AddHistoryItem(THistoryIndex index, std::string_view item, std::string_view oldItem) {
    if (item.empty()) return;
    StringList& list = GetHistoryList(index);
    // With an old item given, only that one is searched for; the new item goes to the top, not to
    // the old position.
    std::string_view sought = oldItem.empty() ? item : oldItem;
    for (int i = 0; i < list.Count(); ++i) {
        if (AnsiSameText(list.Get(i), sought)) {
            list.Delete(i);
            list.Insert(0, item);
            return;
        }
    }
    list.Insert(0, item);
    // A 33rd entry pushes out the one at index 32, the bottom of the list.
    if (list.Count() > kHistoryLimit) list.Delete(list.Count() - 1);
}

}  // namespace ide
