/*
 * Runs external tools on a file node and keeps track of the files they generate. A run drops the
 * old nodes, deletes the files recorded under its title, starts the process and, on exit code
 * zero, moves the output out of the temporary directory and records each file. The records in the
 * project are the lasting list; generated_ is a copy of it as nodes, each holding one project
 * usage until ReleaseGenerated gives it back. Whatever changes the records must therefore release
 * the list first and collect it again later.
 */
#include "ide/ants/AntFile.h"

#include <filesystem>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaSettings.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/ProcessUtil.h"
#include "ide/util/TextConv.h"

namespace ide::ants {

namespace fs = std::filesystem;

namespace {

bool Below(const fs::path& outer, const fs::path& inner) { return IsNativePathWithin(outer, inner, false); }

// Generated files are left read-only by MoveToolOutput, so write permission is added before they
// are deleted or replaced. Errors, such as a file that does not exist yet, are dropped.
void MakeWritable(const fs::path& p) {
    std::error_code ec;
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
}

// The message names the file in the system's form, as the tools' own messages do.
void Status(TAntHill* hill, const std::string& text, const std::string& file) {
    // The error hook is preferred because it also receives the file. The line hook gets the text
    // alone, and with neither set the message is dropped.
    if (auto& f = hill->Hooks().CompileStatusError) f(text, ToNativePath(file));
    else if (auto& g = hill->Hooks().CompileStatusLine) g(text);
}

// Where generated files of the project go.
std::string GeneratedPlace(TAnt_Project* project) {
    // With an output path of "C:\out" the files go to "C:\out\Generated Source\".
    if (project->GetGenerateToOutDir()) return AddTrailingBackslash(project->Paths().OutPath) + "Generated Source\\";
    return project->GetGeneratedSourceRoot();
}

}  // namespace

TAnt_File::TAnt_File(std::string url, TAntHill* hill, TAntQueen* queen, AntKind kind)
    : TAnt_Base(std::move(url), hill, queen, kind) {
    expandedByDefault_ = false;
}

TAnt_File::~TAnt_File() {
    // An exception leaving a destructor would end the program, so it is shown instead.
    try {
        ReleaseGenerated();
    } catch (const std::exception& e) {
        Hill()->ShowError(e.what());
    }
}

void TAnt_File::setText(const std::string&, const std::string&) { throw EAntError("setText in TAntFile not allowed"); }

std::string TAnt_File::FilePath() const { return ParsedURL()->GetLastTokenValue(); }

// Collects on first use from the current browser project. A file without records leaves generated_
// unset, so the next call searches again. The returned pointer refers to generated_ itself and is
// valid only until the list is released or collected again.
const std::vector<TAnt*>* TAnt_File::getChildren() {
    if (!generated_) {
        auto& browser = Hill()->Hooks().BrowserProject;
        if (TAnt_Project* p = browser ? browser() : nullptr) CollectGenerated(p);
    }
    return generated_ && !generated_->empty() ? &*generated_ : nullptr;
}

void TAnt_File::closeNode() {
    if (!CloseHandled()) closed();
}

// A node that is not a project casts to null, and CollectGenerated then only releases the old
// list.
void TAnt_File::addedToProject(TAnt* project) { CollectGenerated(dynamic_cast<TAnt_Project*>(project)); }

void TAnt_File::ReleaseGenerated() {
    if (!generated_) return;
    // The list is moved out and the member reset before the usages are dropped, so a call that
    // leads back here finds nothing to release twice.
    auto list = std::move(*generated_);
    generated_.reset();
    for (TAnt* n : list) n->DecProjectUsage();
}

void TAnt_File::CollectGenerated(TAnt_Project* project) {
    // Released first so that collecting twice does not leave an extra usage on each node.
    ReleaseGenerated();
    if (!project) return;
    // The search position is carried in index from call to call; -1 starts at the beginning.
    int index = -1;
    std::string value, key;
    while (project->FindNodeSettingByMask(URL(), catGenerated, value, key, index, "*")) {
        TAnt* n = Hill()->Factory().GetAnt(value);
        n->setGenerated(true);
        n->IncProjectUsage();
        if (!generated_) generated_.emplace();
        generated_->push_back(n);
    }
}

void TAnt_File::DeleteGenerated(TAnt_Project* project, const std::string& title) {
    if (!project) return;
    // MoveToolOutput records files as title.0, title.1 and so on, so the title "idl" gives the
    // mask "idl.*" and leaves the records of other tools alone.
    std::string mask = title == "*" ? "*" : title + ".*";
    fs::path place = ToNativePath(GeneratedPlace(project));
    for (;;) {
        // The search restarts on each pass, because the record found last time has been deleted.
        int index = -1;
        std::string value, key;
        if (!project->FindNodeSettingByMask(URL(), catGenerated, value, key, index, mask)) break;
        fs::path file = ToNativePath(Hill()->GetURL(value)->GetLastTokenValue());
        std::error_code ec;
        // A record names its file; only a regular file of the generated place
        // goes, so a changed project file cannot delete anything else.
        if (fs::is_regular_file(fs::symlink_status(file, ec)) && Below(place, file)) {
            MakeWritable(file);
            fs::remove(file, ec);  // a file that cannot be deleted is left
        }
        // The record goes even when its file stayed. If the record cannot be deleted the loop must
        // stop, as it would find the same one forever.
        if (!project->DeleteNodeSettingByName(URL(), catGenerated, key)) break;
    }
}

void TAnt_File::RemoveGeneratedFiles() {
    NotifyChanging(ckChildren);
    // The nodes give up their project usage before their files and records disappear. The list
    // stays unset until getChildren collects it again.
    ReleaseGenerated();
    auto& browser = Hill()->Hooks().BrowserProject;
    DeleteGenerated(browser ? browser() : nullptr, "*");
    NotifyChanged(ckChildren);
}

void TAnt_File::SetAsProcessToRun() {
    auto& browser = Hill()->Hooks().BrowserProject;
    TAnt_Project* p = browser ? browser() : nullptr;
    // The project is left untouched when this file is already the default.
    if (p && p->GetDefaultRunnablePath() != FilePath()) p->SetDefaultRunnablePath(FilePath());
}

void TAnt_File::CleanTemporaryFiles(TAnt_Project* project) {
    if (!project) return;
    std::error_code ec;
    // Links inside are removed, never followed.
    fs::remove_all(ToNativePath(project->GetGeneratedSourceRoot() + kTemporaryDir), ec);
}

void TAnt_File::MoveToolOutput(TAnt_Project* project, const std::string& title) {
    LockGuard save(Hill()->Factory().SaveLock());
    fs::path temp = ToNativePath(project->GetGeneratedSourceRoot() + kTemporaryDir);
    // Numbering can restart at 0 because runTool has deleted the title's earlier records. Only
    // files moved successfully take a number: if the second of three fails, the records are
    // title.0 and title.1.
    int counter = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(temp, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string path = ToInternalPath(it->path().string());
        size_t at = path.find(std::string("\\") + kTemporaryDir);
        if (at == std::string::npos) continue;
        std::string target = project->MapGeneratedFilePath(path, at);
        fs::path native = ToNativePath(target);
        std::error_code e2;
        // Folders are recreated at the target, even empty ones; the recursive walk then reaches
        // the files inside them.
        if (it->is_directory(e2) && !it->is_symlink(e2)) {
            fs::create_directories(native, e2);
            continue;
        }
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        // An earlier target may be read-only, so it is made writable and removed before the new
        // file is renamed into its place.
        MakeWritable(native);
        fs::remove(native, e2);
        fs::create_directories(native.parent_path(), e2);
        fs::rename(it->path(), native, e2);
        // A file that cannot be moved is reported and gets no record; the walk goes on with the
        // next one.
        if (e2) {
            Status(Hill(), target + " could not be created: " + std::to_string(e2.value()), FilePath());
            continue;
        }
        // Takes away the write permission of owner, group and others, so mode 644 becomes 444.
        fs::permissions(native, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, e2);
        TAnt* n = Hill()->Factory().GetFileAnt(target);
        n->setGenerated(true);
        // A node already in memory still holds the previous output.
        if (n->isLoaded()) n->reload();
        project->Tree().WriteSettingByName(URL(), catGenerated, n->URL(), title + "." + std::to_string(counter++));
    }
}

bool TAnt_File::runTool(TAnt_Project* project, const std::string& title, const LineCallback& callback,
                        const std::vector<std::string>& commandLine, bool) {
    NotifyChanging(ckChildren);
    // Sends the notification that pairs with NotifyChanging on every return, including the early
    // one without a project.
    struct Changed {
        TAnt_File* f;
        ~Changed() { f->NotifyChanged(ckChildren); }
    } changed{this};
    if (!project) return false;
    ReleaseGenerated();
    DeleteGenerated(project, title);
    Hill()->ShowStatus(title, "Processing " + ToNativePath(FilePath()));
    // Leftovers of an earlier run would otherwise be moved and recorded as output of this one.
    CleanTemporaryFiles(project);
    bool ok = true;
    try {
        ConsoleProcess p;
        // The tool's class path: the project's entries, then the environment's.
        std::vector<std::string> entries;
        SplitPathToStrings(project->Paths().GetClassPath(), false, entries, true);
        SplitPathToStrings(Hill()->Defaults().ClassPath, false, entries, true);
        RemoveDuplicateLines(entries);
        std::string classPath;
        for (auto& e : entries) {
            if (e.empty()) continue;
            if (!classPath.empty()) classPath += ':';
            classPath += ToNativePath(e);
        }
        auto& env = p.Environment();
        // Drops an inherited CLASSPATH, so the environment holds only the one built here.
        std::erase_if(env, [](const std::string& v) { return v.rfind("CLASSPATH=", 0) == 0; });
        env.push_back("CLASSPATH=" + classPath);
        p.SetArguments(commandLine);
        std::string root = project->GetGeneratedSourceRoot();
        p.SetWorkingDirectory(root);
        std::error_code ec;
        // The directory was removed above and must exist again before the tool starts.
        fs::create_directories(ToNativePath(root + kTemporaryDir), ec);
        p.Execute();
        // On failure the output is not moved, and the cleaning below discards it. Error lines keep
        // stream 1 only in this case; after a success they are passed on as stream 0, like normal
        // output.
        if (p.ExitCode() != 0) {
            ok = false;
            if (callback) {
                for (auto& l : p.OutputLines()) callback(l, 0, false);
                for (auto& l : p.ErrorLines()) callback(l, 1, false);
            }
            Status(Hill(), title + " reported errors", FilePath());
        } else {
            if (callback) {
                for (auto& l : p.OutputLines()) callback(l, 0, true);
                for (auto& l : p.ErrorLines()) callback(l, 0, true);
            }
            MoveToolOutput(project, title);
        }
    } catch (const std::exception& e) {
        ok = false;
        Status(Hill(), "Unable to start " + title + ": " + e.what(), FilePath());
    }
    CleanTemporaryFiles(project);
    // Rebuilds the list from the records on every outcome. After a failed run the title's old
    // files are gone, while those of other titles are collected again.
    CollectGenerated(project);
    return ok;
}

bool TAnt_File::buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) {
    bool added = TAnt_Base::buildContextMenu(menu, withCommands, tagNode);
    auto& browser = Hill()->Hooks().BrowserProject;
    TAnt_Project* p = browser ? browser() : nullptr;
    bool compiling = Hill()->Hooks().IsCompiling && Hill()->Hooks().IsCompiling();
    if (withCommands && p) {
        int index = -1;
        std::string value, key;
        // One record under any title is enough to offer the command; it is shown but disabled
        // during a compile.
        if (p->FindNodeSettingByMask(URL(), catGenerated, value, key, index, "*")) {
            menu.Add("&Remove Generated Files", [this] { RemoveGeneratedFiles(); }).Enabled = !compiling;
            added = true;
        }
    }
    if (isRunnable() && p) {
        menu.Add("-");
        bool current = p->GetDefaultRunnablePath() == FilePath();
        auto& item = menu.Add(current ? "Current Process to Run/Debug" : "&Set as Process to Run/Debug",
                              [this] { SetAsProcessToRun(); });
        // The current process is shown checked and disabled, since choosing it again would change
        // nothing.
        item.Checked = current;
        item.Enabled = !compiling && !current;
    }
    return added;
}

}  // namespace ide::ants
