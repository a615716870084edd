// The program's directory manager step: the model's directory cache, with
// its watcher and archive service, for the life of the main window.
#pragma once

#include <memory>

#include "ide/app/ShellSeams.h"

namespace ide::ants {
class TDirectoryManager;
}

namespace ide::app {

class TDirectoryLayer final : public IDirectoryManager {
public:
    TDirectoryLayer();
    ~TDirectoryLayer() override;
    bool Start(std::string& error) override;
    void Free() override;

private:
    std::unique_ptr<ants::TDirectoryManager> manager_;
};

}  // namespace ide::app
