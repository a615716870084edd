// The persistent option groups of the options file (TEnvironmentOptions): the
// browser structure pane's filters and order (JavaBrowser), the colours and
// the editor options (Highlight, Editor; kept by the editor layer), the
// debugger's section, and the code style (CodeStyle).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/IniFile.h"

namespace ide::app {

class IEditorSubsystem;
class IDebuggerFrontEnd;

struct TBrowserOptions {
    bool PreserveOpenedList = false;
    bool SepDataMember = true;
    bool ShowProperties = false;
    bool ShowEvents = false;
    bool GroupAccessor = true;
    int32_t wgtPrivate = 3;
    int32_t wgtPublic = 0;
    int32_t wgtProtected = 1;
    int32_t wgtPackLocal = 2;
    int32_t wgtProperties = 1;
    int32_t wgtMethods = 2;
    int32_t wgtEvents = 3;
    int32_t wgtMembers = 4;
    int32_t wgtTypes = 0;
};

struct TCodeStyleOptions {
    int32_t BraceStyle = 0;
    int32_t EventStyle = 1;
    bool EventMatch = false;
    bool Autosave = false;
    bool BeansInstantiate = false;
};

// One colour element of section Highlight: seven items separated by ",".
struct THighlightElement {
    int32_t foreground = 0, background = 0;
    bool bold = false, italic = false, underline = false;
    bool defaultForeground = false, defaultBackground = false;
    int32_t foregroundIndex = 0, backgroundIndex = 0;
};
// Reads a value into the element: a value without exactly seven items is
// ignored (false); an item that is no integer leaves its field as it was.
bool ParseHighlightValue(const std::string& value, THighlightElement& element);
std::string FormatHighlightValue(const THighlightElement& element);
// The key of an element name ("Reserved word" -> "Reserved_word").
std::string HighlightKey(const std::string& elementName);

class TEnvironmentOptions {
public:
    TEnvironmentOptions(IEditorSubsystem* editor, IDebuggerFrontEnd* debugger) : editor_(editor), debugger_(debugger) {}
    // JavaBrowser, Highlight and Editor, Debugger, CodeStyle; nothing when ini is null.
    void LoadFromIni(platform::IniFile* ini);
    // JavaBrowser, the structures of the loaded files (unless noRefresh),
    // Highlight and Editor, Debugger, CodeStyle; nothing when ini is null.
    void SaveToIni(platform::IniFile* ini, bool noRefresh);

    TBrowserOptions Browser;
    TCodeStyleOptions CodeStyle;
    // Rebuilds the structure of every loaded text file (the project model sets it).
    static inline std::function<void()> RefreshStructures;

private:
    IEditorSubsystem* editor_;
    IDebuggerFrontEnd* debugger_;
};

}  // namespace ide::app
