// The source encodings the compiler options offer: the 134 encoding names of
// the Java runtime's converters, filtered by what the installed JVM supports.
#pragma once

#include <string>
#include <vector>

namespace ide::app {

class IJavaVm;

// The table, in its order.
const std::vector<std::string>& EncodingNames();

// Appends to `items` (never clears it, so the caller's first items stay in
// front) the names that `vm` supports (Charset.isSupported). Without a VM all
// names are appended. An error of the VM ends the filling, keeping what was
// appended so far.
void FillEncodingNames(std::vector<std::string>& items, IJavaVm* vm);

}  // namespace ide::app
