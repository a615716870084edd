// Runs a step on the main thread and waits for it (at once when the caller
// is the main thread or there is no main-thread dispatcher).
#pragma once

#include <functional>

#include "platform/Dispatcher.h"

namespace ide::addins {

inline void OnMain(const std::function<void()>& step) {
    platform::Dispatcher* main = platform::MainDispatcher();
    if (!main || main->IsMainThread())
        step();
    else
        main->Send(step);
}

}  // namespace ide::addins
