// The container nodes that group other nodes: Java packages, the opened
// list of a browser window, project folders, directories on disk with their
// sub-directory entries, the system node and the results of a search.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ide/ants/AntContainer.h"
#include "ide/util/Directory.h"

namespace ide {
class TSearchThread;
}

namespace ide::ants {

class TAnt_Project;

class TAnt_FoldBase : public TAnt_Container {
public:
    using TAnt_Container::TAnt_Container;
    std::string getDefaultDir() override { return DefaultDir; }
    std::string DefaultDir;
};

// A Java package: the files of its directory (sources hide class files).
class TAnt_JavaPackage : public TAnt_FoldBase {
public:
    TAnt_JavaPackage(std::string url, TAntHill* hill, TAntQueen* queen);
    ~TAnt_JavaPackage() override;

    void load() override {}
    bool isBuildable() override { return true; }
    bool skipsSave() override { return true; }
    bool isLoaded() override { return !children_.empty(); }
    const std::vector<TAnt*>* getChildren() override;
    bool getDropText(std::string& text, bool& flag) override;
    bool buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) override;
    void insertChild(const std::string&, const std::string&) override;
    void addChildren(const std::string&, const std::vector<std::string>&) override;
    void addFiles(const std::string&) override;
    void removeChild(const std::string&) override;
    AntKind Kind() const override { return AntKind::Package; }

    const std::string& PackageName() const { return packageName_; }
    bool ChildrenStale() const { return stale_; }

private:
    static void Changed(void* self, void* sender);
    void Release();

    std::string packageName_;
    bool stale_ = true;
    std::vector<TAnt*> children_;
    ComPtr<ide::IDirectory> watched_;
};

// The "Opened List" of a browser window.
class TAnt_WorkSet : public TAnt_FoldBase {
public:
    TAnt_WorkSet(std::string url, TAntHill* hill, TAntQueen* queen);
    void load() override { EnsureChildList(); }
    bool skipsSave() override { return true; }
    AntKind Kind() const override { return AntKind::WorkSet; }
};

// A folder of a project: its children are recorded in the project file.
class TAnt_Folder : public TAnt_FoldBase {
public:
    TAnt_Folder(std::string url, TAnt_Project* project, TAntHill* hill, TAntQueen* queen);
    void load() override { EnsureChildList(); }
    bool isModified() override { return false; }
    void childAdded(const std::string& url) override;
    void childRemoved(const std::string& url) override;
    bool buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) override;
    AntKind Kind() const override { return AntKind::Folder; }
    // The owning project (found through the factory when not given).
    TAnt_Project* FindProject();

private:
    TAnt_Project* project_;
};

// A directory on disk: its sub-directories (".." first) and its files of known kinds.
class TAnt_Directory : public TAnt_FoldBase {
public:
    TAnt_Directory(std::string url, TAntHill* hill, TAntQueen* queen);
    ~TAnt_Directory() override;
    void load() override {}
    bool skipsSave() override { return true; }
    bool isLoaded() override { return !children_.empty(); }
    const std::vector<TAnt*>* getChildren() override;
    void insertChild(const std::string&, const std::string&) override;
    void addChildren(const std::string&, const std::vector<std::string>&) override;
    void addFiles(const std::string&) override;
    void removeChild(const std::string&) override;
    AntKind Kind() const override { return AntKind::Directory; }
    const std::string& DirPath() const { return dirPath_; }

protected:
    // Replaces the children (each holding one project usage reference).
    void SetChildren(std::vector<TAnt*> children);
    std::vector<TAnt*> children_;

private:
    static void Changed(void* self, void* sender);
    std::string dirPath_;
    ComPtr<ide::IDirectory> watched_;
};

// The computer's file systems: the root and the home folder.
class TAnt_System : public TAnt_Directory {
public:
    TAnt_System(std::string url, TAntHill* hill, TAntQueen* queen);
    const std::vector<TAnt*>* getChildren() override;
    AntKind Kind() const override { return AntKind::System; }
};

// One directory entry of a directory or system node.
class TAnt_SubDir : public TAnt_Base {
public:
    TAnt_SubDir(std::string url, bool parentLink, TAntHill* hill, TAntQueen* queen);
    bool isReadOnly() override { return true; }
    void setReadOnly(bool) override {}
    void setModified(bool) override {}
    void setText(const std::string&, const std::string&) override {}
    void setDate(AntDate) override;
    AntDate getDate() override;
    void load() override;
    void print() override;
    void undo() override;
    void redo() override;
    AntKind Kind() const override { return AntKind::SubDir; }
    bool ParentLink() const { return parentLink_; }

private:
    bool parentLink_;
};

// The results of a search in files: filled by its search thread.
class TAnt_Grep : public TAnt_Container {
public:
    TAnt_Grep(std::string url, bool caseSensitive, bool recurse, std::vector<std::string> directories,
              std::string pattern, TAntHill* hill, TAntQueen* queen);
    ~TAnt_Grep() override;

    void StartSearch();
    void StopSearch(bool aborted);

    const std::vector<TAnt*>* getChildren() override { return results_.empty() ? nullptr : &results_; }
    void load() override {}
    void insertChild(const std::string&, const std::string&) override {}
    void removeChild(const std::string&) override {}
    void addFiles(const std::string&) override {}
    bool isLoaded() override { return true; }
    bool buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) override;
    AntKind Kind() const override { return AntKind::Grep; }

    int FoundCount() const { return foundCount_; }
    bool Searching() const { return thread_ != nullptr; }
    // The main-thread callbacks of the search.
    void FileFound(const std::string& path, const std::string& line, bool isError, bool isFile);
    static void SearchProgress(void* self, const std::string& text);

private:
    std::string pattern_;
    std::vector<std::string> directories_;
    bool recurse_, caseSensitive_;
    std::vector<TAnt*> results_;
    int foundCount_ = 0;
    bool destroying_ = false;
    std::shared_ptr<TSearchThread> thread_;
};

// Registers the classes above with the node makers.
void RegisterFolderNodes();

}  // namespace ide::ants
