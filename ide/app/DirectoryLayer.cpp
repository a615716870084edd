/*
 * Creates the directory manager and connects its archive service on Start; an exception there
 * drops the half-started manager and becomes the error text, while Free disconnects before
 * destroying and may be called repeatedly.
 */
#include "ide/app/DirectoryLayer.h"

#include <exception>

#include "ide/ants/Directory.h"

namespace ide::app {

TDirectoryLayer::TDirectoryLayer() = default;
TDirectoryLayer::~TDirectoryLayer() { Free(); }

bool TDirectoryLayer::Start(std::string& error) {
    try {
        manager_ = std::make_unique<ants::TDirectoryManager>();
        manager_->ConnectZipSystem();
    } catch (const std::exception& e) {
        manager_.reset();
        error = e.what();
        return false;
    }
    return true;
}

void TDirectoryLayer::Free() {
    if (!manager_) return;
    manager_->Disconnect();
    manager_.reset();
}

}  // namespace ide::app
