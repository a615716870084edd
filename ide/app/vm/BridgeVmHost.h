// The main Java VM of the IDE, hosted through the bridge to Java.
#pragma once

#include "ide/app/ShellSeams.h"

namespace ide::app {

class BridgeVmHost final : public IVmHost {
public:
    std::unique_ptr<IJavaVm> CreateMainVm(const std::string& library, const std::vector<std::string>& options,
                                          std::string& error) override;
    // The compiler's own VM needs the in-process build service's library.
    std::unique_ptr<IJavaVm> CreateCompilerVm(const std::string& classPath, std::string& error) override;
};

}  // namespace ide::app
