// Console redirection inside a process: the standard output and error
// descriptors are turned into pipes whose reader thread hands every chunk to
// a callback and then writes it to the real console, so that a library loaded
// into a program sees all of the program's console output. Also the console
// input mode (Ctrl+C as a signal or not) of standard input.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class ConsoleTee {
public:
    // Called on the tee's thread with the stream (1 or 2) and a chunk, before
    // the chunk reaches the real console.
    using Callback = std::function<void(int stream, const char* data, size_t n)>;

    ConsoleTee() = default;
    ~ConsoleTee() { Stop(); }
    ConsoleTee(const ConsoleTee&) = delete;
    ConsoleTee& operator=(const ConsoleTee&) = delete;

    // Redirects descriptors 1 and 2. False with error when pipes or the thread
    // cannot be made (the descriptors are then left as they were).
    bool Start(Callback callback, std::string& error);
    // Puts the real descriptors back, passes on what is still in the pipes and
    // ends the thread. Safe to call twice.
    void Stop();
    bool Running() const { return running_; }
    // Writes to the real console of stream 1 or 2 (bypassing the tee).
    void WriteReal(int stream, const void* data, size_t n);

private:
    void Run();
    Callback callback_;
    int saved_[3] = {-1, -1, -1};
    int readEnd_[3] = {-1, -1, -1};
    std::thread thread_;
    bool running_ = false;
    std::mutex stopLock_;
};

// Switches off the terminal's signal keys on standard input (Ctrl+C is not
// turned into a signal) and restores them. Nothing happens when standard
// input is not a terminal.
class ConsoleInputMode {
public:
    void DisableSignals();
    void Restore();

private:
    bool saved_ = false;
    unsigned long flags_ = 0;
};

}  // namespace platform
