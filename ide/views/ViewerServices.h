// What the stock viewers ask of the shell and the browser window: compile
// state, opening link targets, outside links, the curtain, help, message
// boxes. The program fills it when the first browser starts; tests fill
// their own. Unset members are skipped (a message goes to stderr).
#pragma once

#include <functional>
#include <string>

namespace ide::ants {
class TAnt;
}

namespace ide::views {

struct TViewerServices {
    std::function<bool()> isCompiling;
    // A link to a file of the project model (internal form, archive forms
    // too): the current browser selects it, or a new browser opens on it.
    std::function<void(const std::string& target)> openTarget;
    // A web or FTP link, opened outside the IDE.
    std::function<void(const std::string& url)> openOutside;
    std::function<void()> toggleCurtain;
    std::function<void(const std::string& path)> showHelp;
    // Error and information boxes: caption ("Error", "Information") and text.
    std::function<void(const std::string& caption, const std::string& text)> message;
    // The browser's content view has a current node (the designer pages need one).
    std::function<bool()> contextHasCurrent;
    // The editor asks the browser to show its compiler messages page.
    std::function<void()> showCompilerMessagePage;
    // The environment options are saved after a print dialog's OK.
    std::function<void()> saveOptions;
    // The add-in environment's MethodBodySelect.
    std::function<bool()> methodBodySelect;
    // The documentation path of the active project and the environment's default
    // (";"-separated, internal form).
    std::function<std::string()> projectDocPath, defaultDocPath;
};
TViewerServices& ViewerServices();
void ViewerMessage(const std::string& caption, const std::string& text);

// Registers the stock viewers with the view list's viewer registry: text
// files get the source editor, Java, HTML and IDL files the twin viewer,
// images the HTML viewer, anchors and links the anchor viewer, Java
// elements the element viewer, everything else the empty viewer.
void RegisterStockViewers();

}  // namespace ide::views
