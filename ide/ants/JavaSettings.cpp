/*
 * Answers questions about Java settings from one of two sources: the project given at creation, or
 * the hill's defaults when that is null. Computed paths come from the path set of that source,
 * which rebuilds them when dirty, while other settings are looked up as text by key.
 */
#include "ide/ants/JavaSettings.h"

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"

namespace ide::ants {

platform::ComPtr<IJavaSettings> TJavaSettings::Create(TAntHill& hill) {
    return CreateForProject(hill, hill.ProjectList().ActiveProject());
}

platform::ComPtr<IJavaSettings> TJavaSettings::CreateForProject(TAntHill& hill, TAnt_Project* project) {
    return platform::ComPtr<IJavaSettings>(new TJavaSettings(hill, project));
}

std::string TJavaSettings::Text(const std::string& key) {
    if (project_) return project_->GetSetting(key);
    for (auto& [k, v] : hill_.Defaults().ProjectSettings)
        if (k == key) return v;
    return {};
}

// A value stored for the current node wins over the project's. Without a project, a CurrentNodeURL
// callback or a stored value, the general setting applies.
std::string TJavaSettings::NodeText(const std::string& key) {
    if (project_ && CurrentNodeURL) {
        std::string v;
        if (project_->ReadNodeSetting(CurrentNodeURL(), key, v)) return v;
    }
    return Text(key);
}

std::string TJavaSettings::GetSourcePath() {
    return project_ ? project_->Paths().GetSourcePath() : hill_.DefaultPaths().GetSourcePath();
}
std::string TJavaSettings::GetBrowsePath() {
    return project_ ? project_->Paths().GetBrowsePath() : hill_.DefaultPaths().GetBrowsePath();
}
std::string TJavaSettings::GetClassPath() {
    return project_ ? project_->Paths().GetClassPath() : hill_.DefaultPaths().GetClassPath();
}
std::string TJavaSettings::GetOutPath() {
    return project_ ? project_->Paths().OutPath : hill_.DefaultPaths().OutPath;
}
bool TJavaSettings::GetPathsChanged() {
    return project_ ? project_->PathsChanged : hill_.DefaultPaths().Dirty;
}

}  // namespace ide::ants
