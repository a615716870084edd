/*
 * Keeps the main window's dispatcher in one atomic pointer, which threads can read without a lock;
 * null means there is no main window.
 */
#include "ide/common/MainWindow.h"

#include <atomic>

namespace ide {

namespace {
std::atomic<platform::Dispatcher*> g_mainWindow{nullptr};
}

platform::Dispatcher* MainWindowDispatcher() { return g_mainWindow.load(std::memory_order_acquire); }
void SetMainWindowDispatcher(platform::Dispatcher* dispatcher) { g_mainWindow.store(dispatcher, std::memory_order_release); }
bool IsMainFormAlive() { return MainWindowDispatcher() != nullptr; }

}  // namespace ide
