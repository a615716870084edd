// The editor's file-system abstraction: ten operations, the plain disk
// implementation and the one that forwards to an outside object. File names
// are in the internal path form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ide/util/Stream.h"

namespace ide {

class VirtualFileSystem {
public:
    virtual ~VirtualFileSystem() = default;
    virtual std::unique_ptr<VirtualStream> OpenStream(const std::string& fileName, unsigned mode) = 0;
    // DOS date-time, -1 when the file does not exist.
    virtual int32_t FileAge(const std::string& fileName) = 0;
    virtual bool Rename(const std::string& oldName, const std::string& newName) = 0;
    virtual bool IsReadOnly(const std::string& fileName) = 0;
    virtual bool IsAvailable() = 0;
    virtual bool DeleteFile(const std::string& fileName) = 0;
    virtual bool FileExists(const std::string& fileName) = 0;
    virtual std::string GetWorkFileName(const std::string& fileName) = 0;
    virtual std::string GetBackupFileName(const std::string& fileName) = 0;
    virtual std::string GetName() = 0;
};

class DefaultFileSystem : public VirtualFileSystem {
public:
    std::unique_ptr<VirtualStream> OpenStream(const std::string& fileName, unsigned mode) override;
    int32_t FileAge(const std::string& fileName) override;
    bool Rename(const std::string& oldName, const std::string& newName) override;
    bool IsReadOnly(const std::string& fileName) override;
    bool IsAvailable() override { return true; }
    bool DeleteFile(const std::string& fileName) override;
    bool FileExists(const std::string& fileName) override;
    // The name with its extension replaced by ".$$$".
    std::string GetWorkFileName(const std::string& fileName) override;
    // Main.java -> Main.~jav, Unit.pas -> Unit.~pa, a.c -> a.~c, a -> a.~
    std::string GetBackupFileName(const std::string& fileName) override;
    std::string GetName() override { return {}; }
};

// The outside file-system object: counted, the same ten operations.
class IExternalFileSystem : public Interface {
public:
    virtual IStream* OpenStream(const std::string& fileName, unsigned mode) = 0;  // a new reference, or null
    virtual int32_t FileAge(const std::string& fileName) = 0;
    virtual bool Rename(const std::string& oldName, const std::string& newName) = 0;
    virtual bool IsReadOnly(const std::string& fileName) = 0;
    virtual bool IsAvailable() = 0;
    virtual bool DeleteFile(const std::string& fileName) = 0;
    virtual bool FileExists(const std::string& fileName) = 0;
    virtual std::string GetWorkFileName(const std::string& fileName) = 0;
    virtual std::string GetBackupFileName(const std::string& fileName) = 0;
    virtual std::string GetName() = 0;
};

class ExternalFileSystem : public VirtualFileSystem {
public:
    // Takes over the caller's reference.
    explicit ExternalFileSystem(IExternalFileSystem* adopted) : fs_(Ref<IExternalFileSystem>::Adopt(adopted)) {}
    std::unique_ptr<VirtualStream> OpenStream(const std::string& fileName, unsigned mode) override;
    int32_t FileAge(const std::string& f) override { return fs_->FileAge(f); }
    bool Rename(const std::string& a, const std::string& b) override { return fs_->Rename(a, b); }
    bool IsReadOnly(const std::string& f) override { return fs_->IsReadOnly(f); }
    bool IsAvailable() override { return fs_->IsAvailable(); }
    bool DeleteFile(const std::string& f) override { return fs_->DeleteFile(f); }
    bool FileExists(const std::string& f) override { return fs_->FileExists(f); }
    std::string GetWorkFileName(const std::string& f) override { return fs_->GetWorkFileName(f); }
    std::string GetBackupFileName(const std::string& f) override { return fs_->GetBackupFileName(f); }
    std::string GetName() override { return fs_->GetName(); }

private:
    Ref<IExternalFileSystem> fs_;
};

// The name with its extension (from the last "." of the file part) replaced.
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);
std::string ExtractFileExt(const std::string& fileName);

}  // namespace ide
