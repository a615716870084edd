/*
 * Moves the option groups between memory and an options file that the caller has already opened.
 * The JavaBrowser and CodeStyle values are handled here, the former through tables shared by
 * loading and saving, while the editor and debugger objects read and write their own parts of the
 * same file. Loading is tolerant, so the initialisers in the structs serve as the defaults for
 * absent keys. Saving puts the values into the IniFile object and does not flush it, so the caller
 * decides when the disk file changes.
 */
#include "ide/app/EnvironmentOptions.h"

#include <vector>

#include "ide/app/OptionValues.h"
#include "ide/app/ShellSeams.h"

namespace ide::app {

namespace {
constexpr const char* kJavaBrowser = "JavaBrowser";
constexpr const char* kCodeStyle = "CodeStyle";

// Leaves the field alone when the key is absent or its text does not parse, so the caller must
// have set a default; a file without "wgtMembers" keeps 4.
void ReadInt(const platform::IniFile& ini, const char* section, const char* key, int32_t& field) {
    int32_t v;
    if (ini.KeyExists(section, key) && ParseOptionInt(ini.ReadString(section, key), v)) field = v;
}
// Any non-zero integer counts as true, so both 2 and -1 switch the option on.
void ReadBool(const platform::IniFile& ini, const char* section, const char* key, bool& field) {
    int32_t v;
    if (ini.KeyExists(section, key) && ParseOptionInt(ini.ReadString(section, key), v)) field = v != 0;
}

// Ties a key to a member pointer, so one table row covers both reading and writing. Changing the
// key text orphans the values in existing files.
struct IntKey {
    const char* key;
    int32_t TBrowserOptions::*field;
};
struct BoolKey {
    const char* key;
    bool TBrowserOptions::*field;
};
const BoolKey kBrowserBools[] = {{"PreserveOpenedList", &TBrowserOptions::PreserveOpenedList},
                                 {"SepDataMember", &TBrowserOptions::SepDataMember},
                                 {"ShowProperties", &TBrowserOptions::ShowProperties},
                                 {"ShowEvents", &TBrowserOptions::ShowEvents},
                                 {"GroupAccessor", &TBrowserOptions::GroupAccessor}};
// In the order they are written.
const IntKey kBrowserInts[] = {{"wgtPublic", &TBrowserOptions::wgtPublic},
                               {"wgtProtected", &TBrowserOptions::wgtProtected},
                               {"wgtPrivate", &TBrowserOptions::wgtPrivate},
                               {"wgtPackLocal", &TBrowserOptions::wgtPackLocal},
                               {"wgtProperties", &TBrowserOptions::wgtProperties},
                               {"wgtMethods", &TBrowserOptions::wgtMethods},
                               {"wgtEvents", &TBrowserOptions::wgtEvents},
                               {"wgtMembers", &TBrowserOptions::wgtMembers},
                               {"wgtTypes", &TBrowserOptions::wgtTypes}};
}  // namespace

// Splits at the commas first and touches the element after the count is known. "255,0,,1,0,9,0"
// has an empty third item and still counts as seven: foreground 255, plain style, default
// foreground on, foreground index 9.
bool ParseHighlightValue(const std::string& value, THighlightElement& el) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        // Pushed before the end test, so the text after the last comma becomes an item even when
        // empty; an empty value gives one item and is refused.
        items.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (items.size() != 7) return false;
    int32_t v;
    if (ParseOptionInt(items[0], v)) el.foreground = v;
    if (ParseOptionInt(items[1], v)) el.background = v;
    // Letters can only switch a style on, so the old flags are cleared first. Other letters are
    // ignored.
    el.bold = el.italic = el.underline = false;
    for (char c : items[2]) {
        if (c == 'B' || c == 'b') el.bold = true;
        if (c == 'I' || c == 'i') el.italic = true;
        if (c == 'U' || c == 'u') el.underline = true;
    }
    // Negative numbers mean false here, unlike in ReadBool.
    if (ParseOptionInt(items[3], v)) el.defaultForeground = v > 0;
    if (ParseOptionInt(items[4], v)) el.defaultBackground = v > 0;
    if (ParseOptionInt(items[5], v)) el.foregroundIndex = v;
    if (ParseOptionInt(items[6], v)) el.backgroundIndex = v;
    return true;
}

// The item order must match ParseHighlightValue. Bold and underline on 255 over 0, with default
// background and indexes 9 and 0, gives "255,0,BU,0,1,9,0".
std::string FormatHighlightValue(const THighlightElement& el) {
    std::string style = std::string(el.bold ? "B" : "") + (el.italic ? "I" : "") + (el.underline ? "U" : "");
    return std::to_string(el.foreground) + "," + std::to_string(el.background) + "," + style + "," +
           (el.defaultForeground ? "1" : "0") + "," + (el.defaultBackground ? "1" : "0") + "," +
           std::to_string(el.foregroundIndex) + "," + std::to_string(el.backgroundIndex);
}

// Names that differ only in space against underscore share one key.
std::string HighlightKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        if (c == ' ') c = '_';
    return key;
}

void TEnvironmentOptions::LoadFromIni(platform::IniFile* ini) {
    if (!ini) return;
    for (const auto& k : kBrowserBools) ReadBool(*ini, kJavaBrowser, k.key, Browser.*k.field);
    for (const auto& k : kBrowserInts) ReadInt(*ini, kJavaBrowser, k.key, Browser.*k.field);
    // Either subsystem may be null; its group is then skipped and the others still load.
    if (editor_) editor_->LoadOptions(*ini);
    if (debugger_) debugger_->LoadOptions(*ini);
    ReadInt(*ini, kCodeStyle, "BraceStyle", CodeStyle.BraceStyle);
    ReadInt(*ini, kCodeStyle, "EventStyle", CodeStyle.EventStyle);
    ReadBool(*ini, kCodeStyle, "EventMatch", CodeStyle.EventMatch);
    ReadBool(*ini, kCodeStyle, "Autosave", CodeStyle.Autosave);
    ReadBool(*ini, kCodeStyle, "BeansInstantiate", CodeStyle.BeansInstantiate);
}

void TEnvironmentOptions::SaveToIni(platform::IniFile* ini, bool noRefresh) {
    if (!ini) return;
    for (const auto& k : kBrowserBools) ini->WriteBool(kJavaBrowser, k.key, Browser.*k.field);
    for (const auto& k : kBrowserInts) ini->WriteInteger(kJavaBrowser, k.key, Browser.*k.field);
    // Runs once the Browser values are in the ini object and before the remaining groups are
    // written.
    if (!noRefresh && RefreshStructures) RefreshStructures();
    if (editor_) editor_->SaveOptions(*ini);
    if (debugger_) debugger_->SaveOptions(*ini);
    ini->WriteInteger(kCodeStyle, "BraceStyle", CodeStyle.BraceStyle);
    ini->WriteInteger(kCodeStyle, "EventStyle", CodeStyle.EventStyle);
    ini->WriteBool(kCodeStyle, "EventMatch", CodeStyle.EventMatch);
    ini->WriteBool(kCodeStyle, "Autosave", CodeStyle.Autosave);
    ini->WriteBool(kCodeStyle, "BeansInstantiate", CodeStyle.BeansInstantiate);
}

}  // namespace ide::app
