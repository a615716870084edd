/*
 * Keeps the registered shell in one atomic pointer, null until SetShellServices stores one;
 * nothing here deletes it.
 */
#include "ide/common/ShellServices.h"

#include <atomic>

namespace ide {

namespace {
std::atomic<IShellServices*> g_shell{nullptr};
}

IShellServices* ShellServices() { return g_shell.load(std::memory_order_acquire); }
void SetShellServices(IShellServices* services) { g_shell.store(services, std::memory_order_release); }

}  // namespace ide
