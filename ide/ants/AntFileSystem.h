// The model's file system: node names (node URLs or plain paths) are routed
// either to the disk (DefaultFileSystem) or to TMoxetFileSystem, which serves
// archive entries ("[" archive "]\" inner path) and class files through the
// directory cache and plain files directly.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "ide/util/FileSystem.h"

namespace ide::ants {

class TAntHill;

class TMoxetFileSystem : public VirtualFileSystem {
public:
    explicit TMoxetFileSystem(TAntHill& hill) : hill_(hill) {}
    std::unique_ptr<VirtualStream> OpenStream(const std::string& name, unsigned mode) override;
    int32_t FileAge(const std::string& name) override;
    bool Rename(const std::string& oldName, const std::string& newName) override;
    bool IsReadOnly(const std::string& name) override;
    bool IsAvailable() override { return true; }
    bool DeleteFile(const std::string& name) override;
    bool FileExists(const std::string& name) override;
    std::string GetWorkFileName(const std::string& name) override;
    std::string GetBackupFileName(const std::string& name) override;
    std::string GetName() override { return {}; }

    // The file name of a node name: the URL's last token value.
    std::string FileNameOf(const std::string& name);

private:
    TAntHill& hill_;
};

class TAntFileSystem : public VirtualFileSystem {
public:
    explicit TAntFileSystem(TAntHill& hill);
    std::unique_ptr<VirtualStream> OpenStream(const std::string& name, unsigned mode) override;
    int32_t FileAge(const std::string& name) override;
    bool Rename(const std::string& oldName, const std::string& newName) override;
    bool IsReadOnly(const std::string& name) override;
    bool IsAvailable() override { return true; }
    bool DeleteFile(const std::string& name) override;
    bool FileExists(const std::string& name) override;
    std::string GetWorkFileName(const std::string& name) override;
    std::string GetBackupFileName(const std::string& name) override;
    std::string GetName() override { return "Moxet"; }

    // The file system for the name (by protocol and form); a name that goes to
    // the disk is replaced by its plain path. ftp and http names get a file
    // system that refuses every operation.
    VirtualFileSystem& ChooseFileSystem(std::string& name);

private:
    TAntHill& hill_;
    std::array<std::unique_ptr<VirtualFileSystem>, 4> systems_;
};

}  // namespace ide::ants
