/*
 * Runs a Java tool of the ORB from a table entry that gives its fixed options, main class, vector
 * size and exit rule. RunOrbTool first has BuildOrbToolArguments lay out the entries, then loads
 * the runtime library and looks up its four functions. The calls then go in a fixed order on one
 * runtime object: create, init, launch, destroy. Each failure before create's object exists ends
 * the program with a message and its own code.
 */
#include "orbtool/OrbToolLauncher.h"

#include <cstdio>

#include "orbtool/QzxRuntimeInterface.h"
#include "platform/ConfiguredLibrary.h"

namespace launchers {

const OrbTool kWmconfig{"wmconfig",
                        {"-QZXaddJar", "wmconfig.jar", "-QZXaddJar", "qzxwm.jar", "-QZXaddJar", "swingall.jar"},
                        "com.tessarine.kestrix.wardmoor.propertyeditor.PropertyEditor",
                        8192,
                        true};
const OrbTool kIdltrans{"idltrans",
                        {"-QZXaddJar", "qzxtools.jar", "-QZXprop", "ORBdisableLocator"},
                        "com.tessarine.kestrix.tools.idltrans",
                        8192,
                        true};
const OrbTool kCertask{"certask",
                       {"-QZXaddJar", "certask.jar", "-QZXaddJar", "swingall.jar"},
                       "com.tessarine.kestrix.ssl.certreq.certreqtool.CertReqTool",
                       4096,
                       false};

bool BuildOrbToolArguments(const OrbTool& tool, int argc, char** argv, std::vector<std::string>& entries,
                           std::string& error) {
    const std::size_t given = argc > 1 ? static_cast<std::size_t>(argc - 1) : 0;
    // Entry 0, the fixed entries, the main class and the user's arguments. For kCertask that is 1
    // + 4 + 1 = 6 before the user's own, so 4090 of them still fit its room of 4096.
    const std::size_t count = 1 + tool.fixedEntries.size() + 1 + given;
    if (count > tool.room) {
        error = "too many arguments: the tool's command line holds at most " + std::to_string(tool.room) +
                " entries, " + std::to_string(count) + " were given";
        return false;
    }
    // Reached only once the count fits, so a refused call leaves the caller's entries as they
    // were.
    entries.clear();
    entries.emplace_back(argc > 0 ? argv[0] : tool.name);
    for (const char* e : tool.fixedEntries) entries.emplace_back(e);
    entries.emplace_back(tool.mainClass);
    for (std::size_t i = 1; i <= given; ++i) entries.emplace_back(argv[i]);
    return true;
}

int RunOrbTool(const OrbTool& tool, int argc, char** argv) {
    std::vector<std::string> entries;
    std::string error;
    // Too many arguments end the run before the library is loaded.
    if (!BuildOrbToolArguments(tool, argc, argv, entries, error)) {
        std::fprintf(stderr, "%s: %s\n", tool.name, error.c_str());
        return 2;
    }
    auto runtime = platform::LoadConfiguredLibrary("the ORB launcher runtime (qzxruntime)", "TW_QZXRUNTIME",
                                                   platform::BesideProgram("libqzxruntime.so"), error);
    if (!runtime) {
        std::fprintf(stderr, "%s: %s\n", tool.name, error.c_str());
        return 1;
    }
    // Every entry is found before any is called.
    auto* create = runtime->Function<QZXRuntime_create_fn>("QZXRuntime_create", error);
    auto* init = runtime->Function<QZXRuntime_init_fn>("QZXRuntime_init", error);
    auto* launch = runtime->Function<QZXRuntime_launch_fn>("QZXRuntime_launch", error);
    auto* destroy = runtime->Function<QZXRuntime_destroy_fn>("QZXRuntime_destroy", error);
    if (!create || !init || !launch || !destroy) {
        // Names the first missing entry in call order: with launch and destroy both absent, the
        // message speaks of launch.
        const char* missing = !create ? "QZXRuntime_create" : !init ? "QZXRuntime_init"
                              : !launch ? "QZXRuntime_launch" : "QZXRuntime_destroy";
        std::fprintf(stderr, "%s: the ORB launcher runtime '%s' has no entry %s\n", tool.name,
                     runtime->Path().c_str(), missing);
        return 1;
    }
    void* object = create(entries[0].c_str());
    // With no object there is nothing to destroy, so this path may simply return.
    if (!object) {
        std::fprintf(stderr, "%s: the ORB launcher runtime declined to start\n", tool.name);
        return 1;
    }
    // The vector has the tool's whole room, null beyond the entries and after the last slot.
    std::vector<char*> vector(tool.room + 1, nullptr);
    // The slots point into the strings of entries, so entries must neither change nor go away
    // until destroy has returned. The room check keeps the index within the vector and leaves at
    // least the last slot null.
    for (std::size_t i = 0; i < entries.size(); ++i) vector[i] = entries[i].data();
    // A separate variable, because the runtime may change the count through the pointer. The room
    // limit keeps the value well within an int.
    int count = static_cast<int>(entries.size());
    init(object, &count, vector.data());
    // The status is kept before destroy, since the object cannot be asked afterwards.
    const int status = launch(object);
    destroy(object);
    // For kCertask a launch status of 3 still ends the program with 0; the other two tools would
    // end with 3.
    return tool.exitWithLaunchStatus ? status : 0;
}

}  // namespace launchers
