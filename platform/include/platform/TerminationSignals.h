// The termination signals (SIGTERM, SIGINT, SIGHUP) as a request to end the
// program, the way a closing session asks a window to close: the handler only
// notes the signal; a watcher thread hands the request to the main thread
// through the main dispatcher, where the program closes in its ordinary way.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class TerminationSignals {
public:
    // onRequest runs on the main thread once per signal received, with the
    // signal's number. Needs the main dispatcher. The previous handlers come
    // back when the object goes.
    static std::unique_ptr<TerminationSignals> Install(std::function<void(int signal)> onRequest,
                                                       std::string& error);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    TerminationSignals() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
