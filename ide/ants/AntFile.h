// The base of every node that stands for a file on disk: its read-only flag
// and the tool runs of a file, whose output files are collected in a
// temporary directory, moved to the project's place for generated sources,
// made read-only and recorded in the project as files generated from it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ide/ants/Ant.h"

namespace ide::ants {

class TAnt_Project;

class TAnt_File : public TAnt_Base {
public:
    // (line, 0 output / 1 error output, the tool succeeded).
    using LineCallback = std::function<void(const std::string& line, int stream, bool ok)>;

    TAnt_File(std::string url, TAntHill* hill, TAntQueen* queen, AntKind kind = AntKind::Base);
    ~TAnt_File() override;

    void closed() override {}
    void setText(const std::string&, const std::string&) override;
    void offerReload() override {}
    void setReadOnly(bool b) override { readOnly_ = b; }
    bool isReadOnly() override { return readOnly_; }
    const std::vector<TAnt*>* getChildren() override;
    void closeNode() override;
    void addedToProject(TAnt* project) override;
    bool buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) override;
    // Runs the tool (argument vector, never a shell) with the project's class
    // path; false on failure, which goes to the compile status window.
    virtual bool runTool(TAnt_Project* project, const std::string& title, const LineCallback& callback,
                         const std::vector<std::string>& commandLine, bool force);

    void CollectGenerated(TAnt_Project* project);
    void ReleaseGenerated();
    // Deletes the files recorded for the title ("*": all) and their records.
    // Only regular files inside the project's generated-source place are
    // deleted, never through a link; the records go in any case.
    void DeleteGenerated(TAnt_Project* project, const std::string& title);
    void RemoveGeneratedFiles();
    void SetAsProcessToRun();
    void CleanTemporaryFiles(TAnt_Project* project);
    void MoveToolOutput(TAnt_Project* project, const std::string& title);
    // The node's file path (its URL's last token value).
    std::string FilePath() const;

    static constexpr const char* kTemporaryDir = "Temporary Generated Files";

private:
    bool readOnly_ = false;
    std::optional<std::vector<TAnt*>> generated_;  // none until collected
};

}  // namespace ide::ants
