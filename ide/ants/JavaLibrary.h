// JDK and library definitions (kept in "Library.INI" in the program
// directory) and a project's path set, from which the class, source, browse
// and documentation paths are computed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class IniFile;
}

namespace ide::ants {

class TAnt_Project;

enum : uint8_t { lfNoDependencies = 2, lfJdk12 = 4, lfJdkOlder = 8 };

class TJavaLibrary {
public:
    virtual ~TJavaLibrary() = default;
    virtual std::string GetName() const { return Name; }
    virtual void SetName(std::string name) { Name = std::move(name); }
    virtual void WriteToIni(platform::IniFile& ini, const std::string& section, const std::string& programDir) const;
    virtual void ReadFromIni(const platform::IniFile& ini, const std::string& section, const std::string& programDir);

    std::string Name;
    std::string DependPath;
    std::vector<std::string> ClassEntries, SourceEntries, DocEntries, OldFiles;
    uint8_t Features = 0;
    bool Changed = false;
};

class TJdk : public TJavaLibrary {
public:
    void WriteToIni(platform::IniFile& ini, const std::string& section, const std::string& programDir) const override;
    void ReadFromIni(const platform::IniFile& ini, const std::string& section, const std::string& programDir) override;
    // Fills the entries, the name and the features from JavaExe.
    void DetectPaths();
    void ParseVersion();
    std::string JavaExe;
};

// The stub class archive that stands in for a JDK without class archives
// (JDK 9 and later keep their classes in a module image).
void SetJdkStubArchive(std::string internalPath);
std::string JdkStubArchive();

// The two lists, in file order.
std::vector<std::unique_ptr<TJavaLibrary>>& JavaLibraries();
std::vector<std::unique_ptr<TJdk>>& Jdks();

// Reads "Library.INI" of the directory (copied from "_Library.INI" when missing).
// False with error when the file cannot be read.
bool LoadLibraryDefinitions(const std::string& programDir, std::string& error);
// Rotates the dependency directory and writes "Library.INI" anew (a new file
// renamed over the old one, so a failed save keeps the old file). Raises
// std::runtime_error on failure.
void SaveLibraryDefinitions(const std::string& programDir);
void FreeLibraryDefinitions();
TJdk* FindJdk(const std::string& name);
// A tool of the JDK of that name ("jar", "javap", ...): beside its java
// program; the bare tool name (found on the PATH) when the JDK is unknown.
std::string GetJdkToolPath(const std::string& jdkName, const std::string& tool);
TJavaLibrary* FindJavaLibrary(const std::string& name);
TJavaLibrary* FindLibraryIgnoringVersion(const std::string& name);
std::string StripVersionSuffix(const std::string& name);

class TJavaPaths {
public:
    TJavaPaths();

    void RefreshFromProject(TAnt_Project& project);
    void StoreToProject(TAnt_Project& project);
    void SetJdk(std::string name) { Jdk = std::move(name); Dirty = true; }
    void SetOutPath(std::string path) { OutPath = std::move(path); Dirty = true; }
    void SetLibraries(std::vector<std::string> names);
    void SetSourceEntries(std::vector<std::string> entries) { SourceEntries = std::move(entries); Dirty = true; }
    void ResolveLibraryNames(std::vector<std::string>& names, int& altered, int& missing);
    void ResolveLibraries();

    const std::string& GetClassPath() { Recompute(); return ClassPath; }
    const std::string& GetSourcePath() { Recompute(); return SourcePath; }
    const std::string& GetBrowsePath() { Recompute(); return BrowsePath; }
    const std::string& GetDocPath() { Recompute(); return DocPath; }
    void SetSourcePath(const std::string& pathList);
    // Maps a complete class path onto libraries and the JDK; true when it
    // defined new libraries (the caller then saves the definitions).
    bool SetFromClassPath(const std::string& classPath);
    void Recompute();

    std::string Jdk;
    std::string OutPath;
    std::vector<std::string> SourceEntries;
    std::vector<std::string> Libraries;
    std::string ClassPath, BrowsePath, SourcePath, DocPath;
    bool Dirty = true;
    std::function<TAnt_Project*()> Owner;
    // Where "Libraries altered: %d - Libraries missing: %d" goes.
    static inline std::function<void(const std::string&)> DebugTrace;
};

}  // namespace ide::ants
