/*
 * Lists the entry names of one directory, without "." and "..", in the order the system gives
 * them.
 */
#include "platform/DirList.h"

#include <dirent.h>

#include <cerrno>

namespace platform {

bool ListDirectory(const std::string& path, std::vector<std::string>& names) {
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return false;
    names.clear();
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (e == nullptr) {
            ok = errno == 0;
            break;
        }
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        names.emplace_back(n);
    }
    ::closedir(d);
    return ok;
}

}  // namespace platform
