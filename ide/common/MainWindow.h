// The main window as the foundation sees it: whether it exists, and the
// dispatcher through which calls reach the main thread (the main window's
// WM_USER+0x100 handler). The shell registers itself when its main window is
// created and unregisters when it is destroyed.
#pragma once

#include "platform/Dispatcher.h"

namespace ide {

// Message numbers of the main window's private messages.
constexpr unsigned WM_USER = 0x0400;
constexpr unsigned WM_SYNC_CALL = WM_USER + 0x100;

// The dispatcher of the living main window, or null before it exists and
// after it is gone.
platform::Dispatcher* MainWindowDispatcher();
void SetMainWindowDispatcher(platform::Dispatcher* dispatcher);
// True while the main window exists and is not being destroyed.
bool IsMainFormAlive();

}  // namespace ide
