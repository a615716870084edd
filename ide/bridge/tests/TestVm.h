// The VM of a test process: started once, with the Qt dispatcher as the main
// thread's and the Java test doubles on the class path.
#pragma once

#include "ide/bridge/JniVM.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"

namespace bridge {

inline IJniVM* TestVM() {
    static IJniVM* vm = [] {
        ui::InitApplication();
        static ui::QtDispatcher dispatcher;
        platform::SetMainDispatcher(&dispatcher);
        MainVmOptions o;
        o.properties = {{"Djava.class.path", TW_BRIDGE_TEST_JAR}, {"Xss2m", ""}, {"", "skipped"}};
        return StartMainVM(o);
    }();
    return vm;
}

}  // namespace bridge
