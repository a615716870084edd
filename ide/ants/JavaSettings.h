// The Java settings that apply now: the active project's, or the
// environment's defaults when there is no project.
#pragma once

#include <functional>
#include <string>

#include "platform/Com.h"

namespace ide::ants {

class TAnt_Project;
class TAntHill;

// Read-only view of the settings for callers that need not know whether a project or the defaults
// stand behind it. Only GetProject tells, by returning null for the defaults.
class IJavaSettings : public platform::IInterface {
public:
    static constexpr platform::Guid IID = {};  // used through direct references only
    virtual std::string GetSourcePath() = 0;
    virtual std::string GetBrowsePath() = 0;
    virtual std::string GetClassPath() = 0;
    virtual std::string GetOutPath() = 0;
    virtual bool GetDebugInfo() = 0;
    virtual bool GetShowWarnings() = 0;
    virtual std::string GetExcludeClass() = 0;
    virtual std::string GetEncoding() = 0;
    virtual bool GetCheckStable() = 0;
    virtual bool GetMakeStable() = 0;
    virtual bool GetObfuscate() = 0;
    virtual bool GetDeprecations() = 0;
    virtual bool GetSyncOutdir() = 0;
    virtual bool GetPathsChanged() = 0;
    virtual std::string GetRunParameters() = 0;
    virtual bool GetUseExecutionLog() = 0;
    virtual bool GetCompileOnDebug() = 0;
    virtual bool GetCompileOnRun() = 0;
    virtual std::string GetJavaVmParameters() = 0;
    virtual TAnt_Project* GetProject() = 0;
};

// The source is fixed at creation: when another project becomes active, an existing object goes on
// answering for the old one, so create a new object then. The values themselves are not cached but
// fetched at each call.
class TJavaSettings : public platform::ComObject<IJavaSettings> {
public:
    // For the active project of the root, or the defaults without one.
    static platform::ComPtr<IJavaSettings> Create(TAntHill& hill);
    // For the project (null: the defaults).
    static platform::ComPtr<IJavaSettings> CreateForProject(TAntHill& hill, TAnt_Project* project);

    std::string GetSourcePath() override;
    std::string GetBrowsePath() override;
    std::string GetClassPath() override;
    std::string GetOutPath() override;
    bool GetDebugInfo() override { return Flag("DebugInfo"); }
    bool GetShowWarnings() override { return Flag("ShowWarnings"); }
    std::string GetExcludeClass() override { return Text("ExcludeClass"); }
    std::string GetEncoding() override { return Text("Encoding"); }
    bool GetCheckStable() override { return Flag("CheckStable"); }
    bool GetMakeStable() override { return Flag("MakeStable"); }
    bool GetObfuscate() override { return Flag("Etacsufbo"); }
    bool GetDeprecations() override { return Flag("Deprecations"); }
    bool GetSyncOutdir() override { return Flag("SyncOutdir"); }
    bool GetPathsChanged() override;
    // This and GetJavaVmParameters are the two settings that a single node can override.
    std::string GetRunParameters() override { return NodeText("RunParameters"); }
    bool GetUseExecutionLog() override { return Flag("UseExecutionLog"); }
    bool GetCompileOnDebug() override { return Flag("CompileOnDebug"); }
    bool GetCompileOnRun() override { return Flag("CompileOnRun"); }
    std::string GetJavaVmParameters() override { return NodeText("JavaVmParameters"); }
    TAnt_Project* GetProject() override { return project_; }

    // The URL of the browser's current node, for the per-node run settings.
    static inline std::function<std::string()> CurrentNodeURL;

private:
    // Private, so that objects come only from the Create functions, already held by a ComPtr.
    TJavaSettings(TAntHill& hill, TAnt_Project* project) : hill_(hill), project_(project) {}
    std::string Text(const std::string& key);
    // Only the exact text "1" counts as true; a missing setting, "0" or "true" all give false.
    bool Flag(const std::string& key) { return Text(key) == "1"; }
    std::string NodeText(const std::string& key);

    // A plain reference, so the hill has to outlive this object.
    TAntHill& hill_;
    // Not owned, and null for the defaults. The object must not be used after the project is
    // destroyed.
    TAnt_Project* project_;
};

}  // namespace ide::ants
