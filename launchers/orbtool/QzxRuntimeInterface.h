// The ORB's Java launcher runtime as this system calls it: an outside library
// with four C entry points around one runtime object.
#pragma once

extern "C" {
// A runtime for the launcher whose program path is given; null when it declines.
typedef void* QZXRuntime_create_fn(const char* programPath);
// Takes the argument count (the runtime may change it) and the argument vector.
typedef int QZXRuntime_init_fn(void* runtime, int* argc, char** argv);
// Runs the tool; its exit status.
typedef int QZXRuntime_launch_fn(void* runtime);
typedef void QZXRuntime_destroy_fn(void* runtime);
}
