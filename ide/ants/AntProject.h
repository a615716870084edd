// The project node: a container over one project file (".jpr"), with its
// tagged property tree and its path set.
#pragma once

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "ide/ants/AntContainer.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/TaggedProperty.h"

namespace ide::ants {

// A project file that cannot be read: what() is the system's text
// ("Invalid Project File", "Project _loadData failed!"), Reason() the cause.
class EProjectFileError : public EAntError {
public:
    EProjectFileError(const std::string& text, std::string reason) : EAntError(text), reason_(std::move(reason)) {}
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

class TAnt_Project : public TAnt_Container {
public:
    TAnt_Project(std::string url, TAntHill* hill, TAntQueen* queen);
    ~TAnt_Project() override;

    void setText(const std::string&, const std::string&) override {}
    void offerReload() override {}
    void load() override { Load(); }
    void save(bool saveAs, bool replaceHistory) override { Save(saveAs, replaceHistory); }
    bool hasProperties() override { return true; }
    bool isLoaded() override { return tree_ != nullptr; }
    std::string getDefaultDir() override;
    void childAdded(const std::string& url) override;
    void childRemoved(const std::string& url) override;
    AntKind Kind() const override { return AntKind::Project; }

    void Load();
    void Save(bool saveAs = false, bool replaceHistory = false);
    void Rename(const std::string& newPath);
    void ImportOldSection(const std::string& section, const std::vector<std::string>& lines);
    void AddFolderChild(const std::string& folderURL, const std::string& childURL);
    void RemoveFolderChild(const std::string& folderURL, const std::string& childURL);
    std::string GetProjectHtmlFile();

    // Settings of the project itself (category sys unless given).
    std::string GetSetting(const std::string& key, int category = catSys);
    bool HasSetting(const std::string& key, int category = catSys);
    void SetSetting(const std::string& key, const std::string& value, int category = catSys);
    // The settings of a node listed in the project (per-file run parameters, ...).
    bool ReadNodeSetting(const std::string& url, const std::string& key, std::string& value);

    // The project file's path (internal form) and directory (with a trailing backslash).
    std::string ProjectPath() const;
    const std::string& ProjectDir() const { return projectDir_; }
    TTaggedPropertyTree& Tree() { return *tree_; }
    TJavaPaths& Paths() { return paths_; }
    bool PathsChanged = true;
    bool LoadedOldFormat() const { return loadedOldFormat_; }
    bool Untitled() const { return untitled_; }

    // ---- settings by key number or name (editor keys 43 and 44 live in the editor options) ----
    bool ReadSetting(int category, int key, std::string& value);
    bool ReadSettingByName(int category, const std::string& key, std::string& value);
    void WriteSetting(int category, int key, const std::string& value);
    void WriteSettingByName(int category, const std::string& key, const std::string& value);
    bool DeleteSetting(int category, int key);
    bool ReadNodeSetting(const std::string& url, int category, int key, std::string& value);
    void WriteNodeSetting(const std::string& url, int category, const std::string& value, int key);
    bool DeleteNodeSettingByName(const std::string& url, int category, const std::string& key);
    bool FindNodeSettingByMask(const std::string& url, int category, std::string& value, std::string& key, int& index,
                               const std::string& mask);
    void setPropertyText(const std::string& text) override;

    // ---- typed settings ----
    bool GetFlag(const std::string& key) { return GetSetting(key) == "1"; }
    // Writes "1" or "0"; the keys that have one raise their settings event.
    void SetFlag(const std::string& key, bool on);
    // Trimmed text settings ("ExcludeClass", "Encoding", ...).
    void SetText(const std::string& key, const std::string& text);
    // Add-in project event 302 with its detail code (1 class path, 2 paths
    // stored, 3 output path, 4-13 and 17 typed settings, 14 generic writes).
    static inline std::function<void(TAnt_Project*, int code)> OnSettingsEvent;

    // ---- paths ----
    std::string GetClassPath() { return paths_.GetClassPath(); }
    std::string GetSourcePath() { return paths_.GetSourcePath(); }
    std::string GetBrowsePath() { return paths_.GetBrowsePath(); }
    std::string GetOutPath() { return paths_.OutPath; }
    void SetClassPath(const std::string& classPath);
    void SetSourcePath(const std::string& pathList);
    // Creates the directory (with its parents) when it does not exist.
    void SetOutPath(const std::string& directory);
    void StorePaths();
    // The project's Java source or HTML node of the default runnable path, or null.
    TAnt* GetDefaultRunnable();
    void SetDefaultRunnable(TAnt* node);
    std::string GetRunParameters();
    void SetRunParameters(const std::string& text);
    std::string GetJavaVmParameters();
    void SetJavaVmParameters(const std::string& text);
    std::string GetDefaultRunnablePath() { return GetSetting("DefaultRunnablePath"); }
    void SetDefaultRunnablePath(const std::string& path) { SetSetting("DefaultRunnablePath", path); }
    bool GetGenerateToOutDir() { return GetSetting("GenerateSourceToOutDir") == "true"; }
    std::string GetGeneratedSourceRoot();
    std::string MapGeneratedFilePath(const std::string& path, size_t position);
    std::string GetPackageDir();
    std::string GetServletDirectory();
    void SetServletDirectory(const std::string& dir);
    std::string GetSHTMLDirectory();
    void SetSHTMLDirectory(const std::string& dir);
    std::string GetClassesDirectory();
    void SetClassesDirectory(const std::string& dir);

    // ---- deployment: the compile thread's second build hook ----
    void prepareBuild();
    void RunJarTool();
    void DeployFiles();
    // Copies the class files of each package directory of the output path
    // into the same directory below the target. Entries that would leave the
    // target (absolute, "..") are skipped, and links are never written through.
    void CopyPackageClasses(const std::string& target, const std::string& list);

    // The name of the backup of an older-format file ("Hello-v1.0.~jp").
    static std::string OldFormatBackupName(const std::string& projectPath);

private:
    TAnt_Project(std::pair<std::string, bool> url, TAntHill* hill, TAntQueen* queen);
    TTaggedTreeContext Context();
    void LinkChildNodes(TTaggedPropertyGroup* group, TAnt_Container* container);
    void ReadOldFormat(const std::string& text);
    void FillDefaults();
    std::string DirectorySetting(const std::string& key, const std::string& fallback);
    void SetDirectorySetting(const std::string& key, const std::string& dir);

    bool loadedOldFormat_ = false;
    bool untitled_ = false;
    std::string projectDir_;
    bool linkingChildren_ = false;
    TJavaPaths paths_;
    std::unique_ptr<TTaggedPropertyTree> tree_;
};

// Writes the bytes to a new file beside the target and renames it over the
// target, so a failed write leaves the old file as it was. False with error.
bool WriteFileReplacing(const std::string& internalPath, const std::string& bytes, std::string& error);
bool ReadWholeFile(const std::string& internalPath, std::string& bytes);

}  // namespace ide::ants
