// A free TCP port on the loopback address, found by binding to it: a port in
// use (EADDRINUSE) moves on to the next one, any other failure ends the search.
#pragma once

namespace platform {

// The first port from `first` up to (not including) `end` that 127.0.0.1 can
// bind now; -1 when none is free or the probe itself fails.
int FindFreeLoopbackPort(int first, int end);

}  // namespace platform
