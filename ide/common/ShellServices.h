// What the foundation uses of the shell's environment options and help
// system: the program directory, the help base directory and help archives,
// and the help system's answer which archive holds a document.
#pragma once

#include <string>
#include <vector>

namespace ide {

class IShellServices {
public:
    virtual ~IShellServices() = default;
    // The IDE program's directory with a trailing backslash (internal form).
    virtual std::string ProgramDirectory() = 0;
    // Help base directory, full path (internal form).
    virtual std::string HelpBase() = 0;
    // Help archives, full paths (internal form), in list order.
    virtual std::vector<std::string> HelpArchives() = 0;
    // The help system's `getArchive`: the archive (relative to the help base)
    // that holds the "/"-separated entry, or empty.
    virtual std::string HelpArchiveOf(const std::string& entry) = 0;
};

// The registered shell, or null.
IShellServices* ShellServices();
void SetShellServices(IShellServices* services);

}  // namespace ide
