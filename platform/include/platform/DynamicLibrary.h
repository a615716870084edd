// Shared libraries (LoadLibrary / GetProcAddress / FreeLibrary), by absolute path only.
#pragma once

#include <memory>
#include <string>

namespace platform {

class DynamicLibrary {
public:
    // Loads the library at absolutePath (dlopen, RTLD_NOW | RTLD_LOCAL). A relative
    // path or a bare name is refused (no search path is ever used). Answers null
    // with a clear error (dlerror's text) on failure.
    static std::unique_ptr<DynamicLibrary> Load(const std::string& absolutePath, std::string& error);

    // Unloads (dlclose).
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // The address of symbol `name`, or null with error when it is missing.
    void* Symbol(const std::string& name, std::string& error) const;
    void* Symbol(const std::string& name) const;
    // The symbol as a function or object pointer: Function<int(int)>("f", err).
    template <class F>
    F* Function(const std::string& name, std::string& error) const {
        return reinterpret_cast<F*>(Symbol(name, error));
    }

    // Unloads now; later Symbol calls fail. Safe to call twice.
    void Unload();
    bool IsLoaded() const { return handle_ != nullptr; }
    const std::string& Path() const { return path_; }

private:
    DynamicLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::string path_;
};

}  // namespace platform
