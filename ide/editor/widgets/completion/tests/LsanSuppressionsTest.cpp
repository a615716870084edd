// LeakSanitizer: Qt and fontconfig keep some allocations until the process ends.
// Only those libraries are suppressed; leaks in our own code still fail the run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6\nleak:libfontconfig\nleak:libglib\n";
}
