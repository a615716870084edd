// What the add-in host needs of the main window; the program's join sets
// it (each hook may be empty: that step then does nothing).
#pragma once

#include <functional>
#include <string>

namespace ide::ants {
class TAnt;
}
namespace ide::app {
class TMainFrame;
}

namespace ide::addins {

struct TAddinShell {
    std::function<app::TMainFrame*()> frame;
    // The compile request of a node (rebuild or make); false when none started.
    std::function<bool(ants::TAnt* node, bool rebuild)> compile;
    // A compile of the node followed by its run.
    std::function<void(ants::TAnt* node)> run;
    // The end of the add-ins' loading (the main window's step).
    std::function<void()> doneLoading;
    // Every form of the IDE disabled (true) or enabled again.
    std::function<void(bool modal)> goModal;
    std::function<void(const std::string& topic)> showHelp;
    std::string programName = "Tarnwick";
};

TAddinShell& AddinShell();

}  // namespace ide::addins
