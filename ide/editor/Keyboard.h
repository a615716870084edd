// The IDE's side of the keyboard engine: starting it (with the keymap the
// options choose), the frame object that turns key messages into key codes
// and runs their bindings, key macros, the per-control scope object, and
// menu shortcuts that follow the active keymap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <editkernel/EkKernel.h>

#include "ide/editor/keyboard/KbdEngine.h"

namespace ide::editor {

// Message numbers of key messages.
constexpr unsigned kWmKeyDown = 0x100;
constexpr unsigned kWmSysKeyDown = 0x104;

// What the keyboard asks of an edit control (the widgets implement it).
class IKeyControl {
public:
    virtual ~IKeyControl() = default;
    virtual EkView* KernelView() = 0;
    // The control's key preview: may change the character or cancel it (0).
    virtual void KeyPreview(uint16_t& /*character*/) {}
    // Editor action n (WM_USER+0x101), sent or posted.
    virtual void EditorAction(int /*action*/, intptr_t /*lParam*/, bool /*post*/) {}
    // Command n to the control's form (WM_USER+0x100), sent or posted.
    virtual void FormCommand(int /*command*/, bool /*post*/) {}
    virtual void ApplyColors() {}
    virtual void ShowRecording(bool /*on*/) {}
    virtual void StartIncrementalSearch() {}
    virtual void LockPainting(bool /*lock*/) {}
    // After a handled key: the cursor and the display follow.
    virtual void UpdateCursor() {}
    virtual void OpenMenuBar() {}
    // Waits ms milliseconds (the Pause command); false when it cannot.
    virtual bool Pause(int /*ms*/) { return false; }
};

// The key target handed to handlers: {engine table, control or null}.
struct KbdTarget {
    KbdOperations* engine;
    IKeyControl* control;
};

// The modifier keys down, as the key state reports them.
struct KbdModifiers {
    bool shift = false, ctrl = false, alt = false;
};

// A menu item as the shortcut refresh sees it.
class IShortcutItem {
public:
    virtual ~IShortcutItem() = default;
    virtual std::string Name() const = 0;
    virtual std::vector<IShortcutItem*> Items() = 0;
    // key 0: no shortcut.
    virtual void SetShortcut(int key, bool shift, bool ctrl, bool alt) = 0;
};

class TIDEKBDChildAPI;

class TIDEKBDFrameAPI {
public:
    TIDEKBDFrameAPI();
    virtual ~TIDEKBDFrameAPI();

    virtual int RunKey(KbdTarget* target, uint32_t key, bool probe);
    virtual int KeyMessage(unsigned message, unsigned virtualKey, uint16_t keyDataHigh, uint16_t keyDataLow);
    virtual int RunCommandName(const std::string& name, bool probe);
    virtual void RecordKeys(const uint8_t* bytes, int count);
    virtual int RunKeyCode(uint32_t key, bool probe);

    // The target of the topmost editor window (set by the editor subsystem).
    std::function<IKeyControl*()> topControl;
    // The key state (tests and the widgets set it).
    std::function<KbdModifiers()> modifiers;
    // Dead keys of an international layout (' ` ^ ~ ") when on.
    bool deadKeyLayout = false;

    // Macros.
    void StartRecording();
    void StopRecording();
    bool Recording() const { return recording_; }
    bool Playing() const { return playing_; }
    void Playback();
    int MacroCount() const { return static_cast<int>(macro_.size()); }

    void AddMenu(IShortcutItem* menu);
    void RemoveMenu(IShortcutItem* menu);
    void RefreshMenus();

    KbdKeyContext* CurrentContext() const { return context_; }
    void SetCurrentContext(KbdKeyContext* c) { context_ = c; }
    TIDEKBDChildAPI* ActiveChild() const { return child_; }
    IKeyControl* FocusedControl() const { return focused_; }
    void SetActive(TIDEKBDChildAPI* child, IKeyControl* control) {
        child_ = child;
        focused_ = control;
    }
    bool DeadKeyPending() const { return deadKey_; }

private:
    KbdTarget GetTarget();
    void ReleaseTarget(KbdTarget& target, int handled);
    int Dispatch(uint32_t key, int repeat);
    void Record(uint32_t key);
    void RefreshItem(IShortcutItem* item);

    struct MacroItem {
        uint32_t key;
        std::string command;  // a command name when not empty
    };
    std::vector<IShortcutItem*> menus_;
    KbdKeyContext* context_ = nullptr;
    bool recording_ = false;
    bool playing_ = false;
    std::vector<MacroItem> macro_;
    bool deadKey_ = false;
    TIDEKBDChildAPI* child_ = nullptr;
    IKeyControl* focused_ = nullptr;
};

// One per edit control: its scope ("editor") and its key events.
class TIDEKBDChildAPI {
public:
    explicit TIDEKBDChildAPI(const std::string& scope = "editor");
    virtual ~TIDEKBDChildAPI();
    virtual void Enter();
    virtual void Focus(IKeyControl* control);
    virtual void Unfocus();
    virtual int KeyEvent(unsigned message, unsigned virtualKey, uint16_t keyDataHigh, uint16_t keyDataLow);
    virtual int RunCommandName(const std::string& name, bool probe);
    // Pushes back the scopes the running key event popped (macro playback).
    void RestorePopped();

private:
    std::string scope_;
    bool entered_ = false;
    bool focused_ = false;
    std::vector<KbdScopeDescriptor*> pending_;
    bool* destroyed_ = nullptr;
};

// The process-wide frame object (null while the editor subsystem is down).
TIDEKBDFrameAPI* KbdFrame();
KbdOperations* KbdEngine();

// Start and stop (counted); raise EKeyboardError / EResNotFound-like errors.
void KbdStart();
void KbdStop();
// Selects the keymap of the options (0-3 a data file, others the default)
// and enters the scopes again.
void KbdSelectKeymap(int keymap);
void KbdEnterScopes();

// Where the keymaps and the command map are read from: the "editor"
// folder beside the libraries.
std::string KbdResourcePath(const std::string& name);

// The text-to-integer routine of the service table (slot 10).
long TextToInteger(const char* text, const char** end, int base);

// Qt key numbers to virtual keys: {virtual key, extended key}.
struct VirtualKey {
    int vk = 0;
    bool extended = false;
};
VirtualKey VirtualKeyOfQtKey(int qtKey, bool keypad);

// The service table handed to the engine.
const KbdServices& KbdServiceTable();

// The key handler of ordinary bindings (service 18).
int RunBinding(int probe, void* command, uint32_t key, void* target);

}  // namespace ide::editor
