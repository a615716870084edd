// Holds threads of a child process still while the caller has it stopped
// for its own reasons (a debug stub that stops only the thread it reports),
// and lets them go again. The threads are held through ptrace by a service
// thread of its own, so Freeze and Thaw may be called from any thread; a
// held thread is never left held when the object goes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class ThreadFreezer {
public:
    ThreadFreezer();
    ~ThreadFreezer();   // thaws
    ThreadFreezer(const ThreadFreezer&) = delete;
    ThreadFreezer& operator=(const ThreadFreezer&) = delete;

    // Stops the threads tids of process pid (threads of other processes, and
    // ones already held, are skipped). Answers how many are held now.
    size_t Freeze(int pid, const std::vector<int>& tids);
    // Lets every held thread run on.
    void Thaw();
    size_t Held() const;

private:
    struct Service;
    std::unique_ptr<Service> service_;
};

}  // namespace platform
