/*
 * Wraps a dlopen handle: Load opens a library, Symbol looks up its exports, and the destructor
 * closes it. Failures come back as null plus an error text.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace platform {

namespace {
// dlerror's state is per thread, but keep load + dlerror together anyway.
std::mutex gDlMutex;

std::string LastDlError(const std::string& fallback) {
    const char* e = ::dlerror();
    return e ? std::string(e) : fallback;
}
}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const std::string& absolutePath, std::string& error) {
    if (absolutePath.empty() || absolutePath[0] != '/') {
        error = "cannot load library '" + absolutePath + "': not an absolute path (libraries are loaded by absolute path only)";
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gDlMutex);
    ::dlerror();
    // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
    // library's symbols from resolving those of libraries loaded afterwards.
    void* h = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        error = "cannot load library: " + LastDlError(absolutePath);
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(h, absolutePath));
}

DynamicLibrary::~DynamicLibrary() { Unload(); }

void DynamicLibrary::Unload() {
    if (handle_) {
        ::dlclose(handle_);
        // Makes a second Unload, such as the destructor's, do nothing, and lets Symbol report the
        // library as not loaded.
        handle_ = nullptr;
    }
}

void* DynamicLibrary::Symbol(const std::string& name, std::string& error) const {
    if (!handle_) {
        error = "cannot look up '" + name + "': the library '" + path_ + "' is not loaded";
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gDlMutex);
    ::dlerror();
    // The dlerror call before this clears older errors, so any text found afterwards belongs to
    // this lookup.
    void* p = ::dlsym(handle_, name.c_str());
    if (!p) {
        // A symbol may legitimately be null; dlerror tells.
        const char* e = ::dlerror();
        if (e) {
            error = "cannot find '" + name + "' in '" + path_ + "': " + e;
            return nullptr;
        }
    }
    // May be null without an error, in which case the error text is left untouched.
    return p;
}

void* DynamicLibrary::Symbol(const std::string& name) const {
    std::string ignored;
    return Symbol(name, ignored);
}

}  // namespace platform
