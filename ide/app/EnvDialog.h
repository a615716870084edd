// TEnvDialog: the one modal dialog of the environment options, the default
// project properties and the editor properties. Twelve pages; each caller
// shows the pages of its mask. Values are copied into the controls when the
// dialog opens and back only on OK, after every page has been checked, and
// the options file is then written once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/controls/PageBuilder.h"
#include "ide/controls/SizeableDialog.h"
#include "ide/editor/EditorOptions.h"
#include "ui/Choices.h"
#include "ui/Menus.h"
#include "ui/Sliders.h"
#include "ui/StdCtrls.h"

namespace ide::app {

class TEnvOpts;
class TEnvironmentOptions;

enum TEnvPage : int {
    PathsPage, CompilerPage, RunDebugSheet, RemoteDebugSheet, EditorPage, EdDispPage, EdColorPage, BrowPage,
    CodeStyleSheet, CodeKenwiseSheet, ServletsSheet, IDLSheet, kEnvPageCount
};

// The page masks of the three callers.
constexpr uint16_t kEnvironmentOptionsMask = 752;
constexpr uint16_t kDefaultProjectPropertiesMask = 3343;
constexpr uint16_t kEditorPropertiesMask = 624;

// What the dialog edits and whom it tells.
struct TEnvDialogContext {
    TEnvOpts* options = nullptr;
    TEnvironmentOptions* groups = nullptr;
    editor::TEditorOptions* editor = nullptr;
    // The encodings the compiler offers (FillEncodingNames).
    std::vector<std::string> encodings;
    // The keymap changed: the menu shortcuts are rebuilt.
    std::function<void()> keymapChanged;
    // Add-in project event 302 with a property code, to every open project.
    std::function<void(int code)> projectEvent;
    // The library dialog of the Paths page (kind, preselected name; answers
    // whether it ended with OK and the chosen name); empty: not offered.
    std::function<bool(int kind, std::string& name)> libraryDialog;
};

// The editor's option bits set by the Editor and Display pages, with their captions.
struct TModeBox {
    uint32_t bit;
    const char* caption;
    TEnvPage page;
};
extern const TModeBox kModeBoxes[16];

class TEnvDialog : public controls::TSizeableDialog {
public:
    explicit TEnvDialog(TEnvDialogContext context);
    ~TEnvDialog() override;

    // Loads every group into the controls.
    void LoadAll();
    // Checks every page; false with the message and the page at fault.
    bool Validate(std::string& error, int& page);
    // Stores every group (whether its page was shown or not).
    void StoreAll();

    void SetPageMask(uint16_t mask);
    ui::TabControl& Pages() { return pages_; }
    // The tab index of a page (its index in page order).
    ui::Control& Page(TEnvPage p) { return pages_.Page(p); }
    int HelpContext() const { return helpContext_; }

    // Controls whose values matter (tests reach them by these names too).
    ui::Button ok, cancel, help;
    // Paths, Compiler.
    ui::ComboBox* ComboBoxJDK = nullptr;
    ui::Edit* EditSourcePath = nullptr;
    ui::Edit* EditOutputPath = nullptr;
    ui::ListBox* ListBox = nullptr;
    ui::Button* RemoveLibrary = nullptr;
    ui::ComboBox* eExcludeClass = nullptr;
    ui::ComboBox* cEncoding = nullptr;
    // Editor, Display.
    ui::ComboBox* eoBlockIndent = nullptr;
    ui::ComboBox* eoUndoLimit = nullptr;
    ui::ComboBox* eoTabRack = nullptr;
    ui::ComboBox* eoHighlightExts = nullptr;
    ui::ComboBox* SpeedSetting = nullptr;
    ui::ComboBox* FontName = nullptr;
    ui::ComboBox* FontSize = nullptr;
    ui::Label* FontSample = nullptr;
    ui::ComboBox* eoRightMargin = nullptr;
    ui::ComboBox* eoGutterWidth = nullptr;
    ui::ComboBox* eoBindingList = nullptr;
    // Colors.
    ui::ComboBox* ColorSpeedSetting = nullptr;
    ui::ListBox* ElementList = nullptr;
    ui::ComboBox* Foreground = nullptr;
    ui::ComboBox* Background = nullptr;
    // Wayfinder.
    ui::ListBox* ListBox1 = nullptr;
    ui::ListBox* ListBox2 = nullptr;
    // Code style.
    ui::Memo* BraceExample = nullptr;
    ui::Memo* EventExample = nullptr;
    // Code completion.
    ui::Slider* TrackDropDownDelay = nullptr;
    ui::Slider* TrackParamListDelay = nullptr;
    ui::Slider* trackParseDelay = nullptr;
    ui::Label* ParseDelayText = nullptr;
    // IDL.
    ui::ListBox* ListBoxSymbols = nullptr;
    ui::Edit* OrbixPathEdit = nullptr;

    // Any control by its caption (check boxes and radio buttons).
    ui::CheckBox* Check(const std::string& caption);
    ui::RadioButton* Radio(const std::string& caption);

    // Handlers.
    void MoveInList(ui::ListBox& list, int delta);
    void ShowElement(int element);
    void ApplyColorPreset(int preset);
    void UpdateRemoteDebugging();
    void UpdateIdl();

private:
    void BuildPaths(), BuildCompiler(), BuildRunDebug(), BuildRemote(), BuildEditor(), BuildDisplay(),
        BuildColors(), BuildBrowser(), BuildCodeStyle(), BuildKenwise(), BuildServlets(), BuildIdl();
    void PageChanged();
    void UpdateSample();
    void StoreElement();
    void OkClicked();

    TEnvDialogContext ctx_;
    ui::TabControl pages_;
    // Declared after the pages: their controls go first.
    controls::TPageBuilder build_{220};
    std::vector<ui::CheckBox*> modeChecks_;  // in kModeBoxes order
    ui::Edit* servletDir_ = nullptr;
    ui::Edit* htmlDir_ = nullptr;
    ui::Edit* classesDir_ = nullptr;
    ui::Edit* idlInclude_ = nullptr;
    ui::Edit* idlPackage_ = nullptr;
    ui::Edit* idlAdditional_ = nullptr;
    ui::ComboBox* vmParameters_ = nullptr;
    ui::ComboBox* remoteHost_ = nullptr;
    ui::ComboBox* remoteClassPath_ = nullptr;
    ui::Label* dropDownTime_ = nullptr;
    ui::Label* paramListTime_ = nullptr;
    editor::ColourTable colours_{};
    int element_ = -1;
    bool loading_ = false;
    int helpContext_ = 0;
};

// Opens the dialog with the caption and the page mask; on OK stores every
// group, remembers the active page in `rememberedPage` and writes the
// options file. Answers whether OK was pressed. A failed write is shown
// ("The options could not be saved: ...") and leaves the old file as it was.
bool ExecuteOnPage(TEnvDialogContext context, const std::string& caption, uint16_t mask, uint8_t& rememberedPage);

// The page a mask and a remembered page open on: the remembered page when
// visible, else the first visible page after page 0 going forward (wrapping).
int FirstPageToShow(uint16_t mask, int remembered);

}  // namespace ide::app
