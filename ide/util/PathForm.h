// The one conversion between the model's internal path form and the
// system's. Inside the model paths keep backslashes ("\home\u\p\A.java");
// at every call into the system, and for everything shown to the user, they
// are native ("/home/u/p/A.java"). Bracket archive paths convert the same way.
#pragma once

#include <string>
#include <string_view>

namespace ide {

std::string ToNativePath(std::string_view internalPath);
std::string ToInternalPath(std::string_view nativePath);

// The process's current directory, internal form (no trailing backslash).
std::string CurrentDirectory();

// Full-path expansion against a base directory (internal form; the current
// directory when empty): "." and ".." steps resolved, "/" read as "\",
// repeated separators collapsed (a leading "\\" stays). Never changes the
// process's current directory. An empty path stays empty.
std::string ExpandFileName(std::string_view path, std::string_view baseDirectory = {});

// True for "\" and for a drive root such as "c:\".
bool IsRootPath(std::string_view path);

}  // namespace ide
