// Application-wide events and settings: the title, the idle handler (run each
// time the event loop has nothing left to do), activation of the application,
// the screen's size and colour depth.
#pragma once

#include <functional>
#include <string>

#include "ui/Types.h"

namespace ui {

void SetApplicationTitle(const std::string& title);
std::string ApplicationTitle();

void SetIdleHandler(std::function<void()> handler);
void SetActivationHandlers(std::function<void()> activated, std::function<void()> deactivated);
// Whether the application is the foreground one (one of its windows is active).
bool ApplicationActive();

// The primary screen: its size, its work area and its bits per pixel.
int ScreenWidth();
int ScreenHeight();
Rect ScreenWorkArea();
int ScreenColorDepth();

}  // namespace ui
