// The add-in host as the main window's start-up and close steps see it: the
// event and menu managers, the add-in manager, the loading phase and its
// bounded wait at a close, the shutdown.
#pragma once

#include <atomic>
#include <memory>

#include "ide/app/ShellSeams.h"
#include "platform/Sync.h"

namespace ide::addins {

class TAddinEventMgr;
class TAddinManager;
class TAddinMenuMgr;

class TAddinHost final : public app::IAddins {
public:
    TAddinHost();
    ~TAddinHost() override;

    void CreateManagers() override;
    void CreateAndInit() override;
    void Start() override;
    bool CloseQuery() override;
    void Closing() override;
    void Shutdown() override;
    void Free() override;

    // Set from the main window's creation until the add-ins have loaded.
    bool Loading() const { return loading_.load(); }
    void DoneLoading();
    // How long a close waits for add-ins still loading before it asks.
    int closeWaitMs = 5000;

private:
    bool enabled_ = false;
    std::atomic<bool> loading_{true};
    platform::Event loaded_{true, false};
    std::unique_ptr<TAddinEventMgr> events_;
    std::unique_ptr<TAddinMenuMgr> menus_;
    std::unique_ptr<TAddinManager> manager_;
};

// Joins the host to the program: the shell seam, the main window's hooks,
// the browser facades.
void JoinAddinsToProgram(app::ShellSeams& seams);

}  // namespace ide::addins
