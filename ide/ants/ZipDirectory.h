// Folders inside zip and jar archives. The archives are read by the
// compiler's own zip reader (compiler/storage/zip): TZipSystem opens each
// archive once, TZipFile lists and reads its entries under a lock of its own
// (one open file serves every folder of the archive and every thread).
// An archive's root folder builds the archive's entry table on its first
// load; every inner folder lists itself from that table.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ide/ants/Directory.h"

namespace compiler {
class ZipDir;
}

namespace ide::ants {

class TZipFile {
public:
    explicit TZipFile(std::unique_ptr<compiler::ZipDir> zip);
    ~TZipFile();
    // Entry names as the archive holds them ("/" separated).
    std::vector<std::string> ListEntries();
    // Index of the entry of exactly that name ("/" separated), or -1.
    int32_t GetEntry(const std::string& name);
    // The entry's bytes; false when it cannot be read (a damaged archive).
    bool Read(int32_t entry, std::string& bytes);
    // The entry's DOS date-time as stored.
    int32_t GetTime(int32_t entry);
    int32_t GetSize(int32_t entry);
    void Close();

private:
    std::mutex lock_;
    std::unique_ptr<compiler::ZipDir> zip_;
};

// The archive service: one open TZipFile per archive path.
class TZipSystem {
public:
    // The archive, opened on first use; null when it is no readable archive
    // (nothing is kept, so a later call tries again).
    std::shared_ptr<TZipFile> GetZipFile(const std::string& archivePath);
    void CloseAll();

private:
    std::mutex lock_;
    std::unordered_map<std::string, std::shared_ptr<TZipFile>> files_;
};

class TZipDirectory : public TBaseDirectory {
public:
    TZipDirectory(TDirectoryManager& manager, const std::string& archive, const std::string& inner,
                  std::shared_ptr<TZipFile> zip);

    bool SubdirectoryExists(const std::string& name) override;
    int32_t GetFileDate(const std::string& name) override;
    ComPtr<IDirectory> GetSubdirectory(const std::string& name) override;
    // Archive folders never forget their listing.
    void Refresh(bool lazy) override;

    const std::string& Archive() const { return archive_; }
    const std::string& SubPath() const { return subPath_; }
    const std::shared_ptr<TZipFile>& ZipFile() const { return zip_; }

protected:
    void Load() override;
    IStream* DoOpenFile(const std::string& stored, bool forReading) override;

private:
    int32_t FindEntry(const std::string& name);

    std::string archive_;
    std::string subPath_;  // with a trailing backslash; empty for the root
    std::shared_ptr<TZipFile> zip_;
};

}  // namespace ide::ants
