/*
 * Loads, changes and saves a project, which lives twice in memory: as child nodes of the model and
 * as a tagged property tree that holds the settings and is what gets written to disk. Load fills
 * the tree from the file, then links nodes to it; an older INI-like format is imported section by
 * section instead. Later additions and removals of children are mirrored into the tree, and its
 * change callback marks the project modified. Save turns the tree into text and puts it in place
 * of the old file through a temporary one. The path comes from the node's URL, so a save under
 * another name goes through Rename.
 */
#include "ide/ants/AntProject.h"
#include "ide/ants/RunEnv.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntQueens.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/TextConv.h"
#include "platform/FileReplace.h"
#include "platform/FileTime.h"

namespace ide::ants {

namespace fs = std::filesystem;

bool ReadWholeFile(const std::string& internalPath, std::string& bytes) {
    std::ifstream in(ToNativePath(internalPath), std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    // An empty file sets the fail bit on s, not on in, so it still counts as read and gives empty
    // bytes.
    s << in.rdbuf();
    bytes = s.str();
    return !in.bad();
}

bool WriteFileReplacing(const std::string& internalPath, const std::string& bytes, std::string& error) {
    std::string target = ToNativePath(internalPath);
    // The temporary file lies beside the target, since an atomic rename needs both names on one
    // file system. Until that last step the old file is untouched, and each failure after this
    // point goes through fail, which removes the temporary.
    std::string temp = target + ".$$$";
    auto fail = [&](std::string text) {
        error = std::move(text);
        std::error_code ec;
        fs::remove(temp, ec);
        return false;
    };
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return fail("cannot create '" + temp + "'");
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();  // a failed close may have lost what was written
        if (!out) return fail("cannot write '" + temp + "'");
    }
    // The new text is on the disk, with the old file's permission bits,
    // before it takes the old file's place in one step.
    std::string why;
    if (!platform::SyncFileToDisk(temp, why)) return fail(why);
    platform::CopyFileMode(target, temp);
    if (!platform::ReplaceFileAtomically(temp, target, why)) return fail("cannot replace '" + target + "': " + why);
    return true;
}

// The suffix takes the place of the extension: demo.jpr gives demo-v1.0.~jp.
std::string TAnt_Project::OldFormatBackupName(const std::string& projectPath) {
    return ChangeFileExt(projectPath, "-v1.0.~jp");
}

namespace {
// The base class needs the final URL when it is constructed, so the name is settled here first.
// The pair carries it, with the untitled flag, to the second constructor.
std::pair<std::string, bool> UntitledURL(std::string url, TAntHill* hill) {
    bool untitled = NewUntitledName(hill, url);
    return {url, untitled};
}
}  // namespace

TAnt_Project::TAnt_Project(std::string url, TAntHill* hill, TAntQueen* queen)
    : TAnt_Project(UntitledURL(std::move(url), hill), hill, queen) {}

TAnt_Project::TAnt_Project(std::pair<std::string, bool> url, TAntHill* hill, TAntQueen* queen)
    : TAnt_Container(url.first, hill, queen) {
    untitled_ = url.second;
    SetImageIndex(2);
    Load();
    paths_.RefreshFromProject(*this);
    paths_.Owner = [this] { return this; };
    // This must follow Load, which clears the modified flag as its last step.
    if (untitled_) SetModifiedFlag(true);
}

TAnt_Project::~TAnt_Project() = default;

// The path is read from the URL each time, so after SetURL in Rename it is already the new one.
std::string TAnt_Project::ProjectPath() const { return ParsedURL()->GetToken(tkProject); }

// The callbacks capture this, so a context must not be kept longer than the project lives.
TTaggedTreeContext TAnt_Project::Context() {
    TTaggedTreeContext c;
    c.ProgramDir = Hill()->ProgramDirectory();
    c.CanonicalURL = [this](const std::string& u) { return Hill()->Factory().CanonicalURL(u); };
    // Defaults hang on the root's URL, so without a root there is nothing to attach them to.
    // Library names are joined with semicolons: A and B give "A;B".
    c.OnLoaded = [this](TTaggedPropertyTree& t) {
        if (!t.Root()) return;
        auto& d = Hill()->Defaults();
        t.SetDefault(t.RootURL, catSys, JoinPathList(d.SourceEntries), "SourcePath");
        std::string libs;
        for (auto& l : d.Libraries) libs += (libs.empty() ? "" : ";") + l;
        t.SetDefault(t.RootURL, catSys, libs, "Libraries");
        t.SetDefault(t.RootURL, catSys, d.DefaultJdk, "JDK");
        t.SetDefault(t.RootURL, catSys, d.OutPath, "OutPath");
    };
    c.ReadDebugLines = [this](const std::vector<std::string>& lines, const std::vector<std::pair<int, std::string>>& nodes) {
        if (auto* d = DebugController()) d->LoadDebugSettings(lines, nodes, URL());
    };
    c.WriteDebugLines = [](std::vector<std::string>& lines) {
        if (auto* d = DebugController()) d->SaveDebugSettings(lines);
    };
    return c;
}

// Falls back to the project's own directory, which is why Rename may simply empty the setting.
std::string TAnt_Project::getDefaultDir() {
    std::string d = GetSetting("DefaultDir");
    return d.empty() ? RemoveTrailingBackslash(projectDir_) : d;
}

// OnLoaded is called directly here so that new projects and imported old ones, whose root comes
// from NewRoot, get the same path defaults as a file in the present format.
void TAnt_Project::FillDefaults() {
    auto& d = Hill()->Defaults();
    Context().OnLoaded(*tree_);
    for (auto& [k, v] : d.ProjectSettings) tree_->SetDefault(URL(), catSys, v, k);
    for (auto& [k, v] : d.IdlSettings) tree_->SetDefault(URL(), catIdl, v, k);
    tree_->SetDefault(URL(), catIdl, "", "PackageName");
    tree_->SetDefault(URL(), catIdl, "", "IncludeDir");
    // Carries a setting over to its newer key. A value already under the new key wins; otherwise
    // an old value that ends in "true" becomes "true" and anything else "false". The old key is
    // deleted either way, so this happens once per project.
    if (HasSetting("GenerateSourceToOutPath")) {
        if (!HasSetting("GenerateSourceToOutDir")) {
            std::string old = GetSetting("GenerateSourceToOutPath");
            tree_->WriteSettingByName(URL(), catSys, old.ends_with("true") ? "true" : "false", "GenerateSourceToOutDir");
        }
        tree_->DeleteSettingByName(URL(), catSys, "GenerateSourceToOutPath");
    }
}

// Reads the project file, or starts an empty tree when the project is untitled or its file does
// not exist. Failures leave as EProjectFileError. The root must exist before FillDefaults, and
// change events are switched on after it, so filling in defaults does not count as an edit by the
// user.
void TAnt_Project::Load() {
    std::string path = ProjectPath();
    projectDir_ = ExtractFilePath(path);
    // A path without a directory is taken to lie in the current one.
    if (projectDir_.empty()) projectDir_ = AddTrailingBackslash(CurrentDirectory());
    tree_ = std::make_unique<TTaggedPropertyTree>(
        RemoveTrailingBackslash(projectDir_), [this](TTaggedPropertyTree&) { SetModifiedFlag(true); }, URL());
    ReleaseChildren();
    loadedOldFormat_ = false;
    if (!untitled_ && FileExists(path)) {
        std::string bytes;
        if (!ReadWholeFile(path, bytes)) throw EProjectFileError("Project _loadData failed!", "cannot read " + ToNativePath(path));
        auto& list = Hill()->ProjectList();
        TAnt_Project* previous = list.ActiveProject();
        // The project counts as the active one while its nodes are made. The quiet setter is used
        // so that code completion is not reset and no handler is called for this temporary switch;
        // both the normal way out and the handlers below put the previous project back.
        list.SetActiveProjectQuietly(this);
        try {
            try {
                tree_->LoadFromString(bytes, Context());
                LinkChildNodes(tree_->Root(), this);
            } catch (const TUnsupportedTagFileVersion&) {
                // The tree reader rejects the version, which is taken as the sign of the old
                // format. ReadOldFormat starts again with a fresh root, and what it throws is
                // still caught by the outer handlers.
                ReadOldFormat(bytes);
            }
        } catch (const EProjectFileError&) {
            list.SetActiveProjectQuietly(previous);
            throw;
        } catch (const std::exception& e) {
            list.SetActiveProjectQuietly(previous);
            throw EProjectFileError("Invalid Project File", e.what());
        }
        list.SetActiveProjectQuietly(previous);
        int32_t dos = platform::FileAgeDos(ToNativePath(path));
        // An age of -1 means that no file time could be had, so the present time is used.
        setDate(dos == -1 ? AntNow() : platform::DosDateTimeToUnix(uint32_t(dos)));
    } else {
        setDate(AntNow());
        tree_->NewRoot(DisplayName(), 0, ntUrl);
    }
    // A file with the header and no node lines (cut off, or emptied by hand)
    // opens as an empty project: without a root its save would write settings
    // of a node "#0=" never names, a file that could not be opened again.
    if (!tree_->Root()) tree_->NewRoot(DisplayName(), 0, ntUrl);
    FillDefaults();
    tree_->EnableChangeEvents();
    SetModifiedFlag(false);
}

void TAnt_Project::LinkChildNodes(TTaggedPropertyGroup* group, TAnt_Container* container) {
    if (!group) return;
    linkingChildren_ = true;
    struct Clear { bool& b; ~Clear() { b = false; } } clear{linkingChildren_};
    for (auto* child : group->Children) {
        TAnt* node = Hill()->Factory().GetAnt(child->URL);
        node->addedToProject(this);
        if (container == this) {
            AppendChildRaw(child->URL, node);
        } else {
            // A read-only folder must still take the children its project lists, so the flag is
            // lifted for the call and put back afterwards.
            bool ro = container->isReadOnly();
            container->setReadOnly(false);
            // The folders the project fills while it loads tell the add-ins nothing.
            bool fire = container->FireAddinEvents;
            container->FireAddinEvents = false;
            container->AddChildNode(node, false);
            container->FireAddinEvents = fire;
            container->setReadOnly(ro);
        }
        if (child->NodeType == ntFolder)
            if (auto* c = dynamic_cast<TAnt_Container*>(node)) LinkChildNodes(child, c);
    }
}

namespace {
std::string TrimBlanks(const std::string& t) {
    size_t b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
}
}  // namespace

// Splits the text into trimmed lines, without blank ones and those that start with a semicolon,
// then gathers the lines under each header and passes them to ImportOldSection. Text where a
// header is expected shows an error and ends the import, while sections already imported stay.
void TAnt_Project::ReadOldFormat(const std::string& text) {
    loadedOldFormat_ = true;
    tree_->NewRoot(DisplayName(), 0, ntUrl);
    std::vector<std::string> lines;
    {
        std::string cur;
        // The loop runs one step past the end and pretends a line break there, so a last line
        // without one is not lost.
        for (size_t i = 0; i <= text.size(); ++i) {
            char c = i < text.size() ? text[i] : '\n';
            if (c == '\r' || c == '\n') {
                std::string t = TrimBlanks(cur);
                if (!t.empty() && t[0] != ';') lines.push_back(t);
                cur.clear();
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                cur += c;
            }
        }
    }
    std::string section;
    bool inSection = false;
    std::vector<std::string> body;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        bool header = l.front() == '[' && l.back() == ']';
        if (!inSection) {
            if (!header) {
                Hill()->ShowError("Invalid project file \"" + ToNativePath(ProjectPath()) + "\"");
                return;
            }
            if (i + 1 == lines.size()) break;  // a header on the last line starts nothing
            // Section names are compared in lower case and without outer blanks, so "[ Project ]"
            // is read as "project".
            section = AnsiLowerCase(l.substr(1, l.size() - 2));
            section.erase(0, section.find_first_not_of(' '));
            section.erase(section.find_last_not_of(' ') + 1);
            inSection = true;
            body.clear();
            continue;
        }
        if (l.front() == '[') {
            ImportOldSection(section, body);
            inSection = false;
            --i;
            continue;
        }
        body.push_back(l);
        if (i + 1 == lines.size()) ImportOldSection(section, body);
    }
}

void TAnt_Project::ImportOldSection(const std::string& section, const std::vector<std::string>& lines) {
    if (section == "project") {
        std::string outPath, sourcePath, compilerSourcePath, classPath;
        for (const std::string& l : lines) {
            size_t eq = l.find('=');
            // Keys and values lose their blanks, as in every INI file (and as
            // the new format reads them, so an imported value saves and reads back).
            std::string keyText = TrimBlanks(eq == std::string::npos ? l : l.substr(0, eq));
            std::string value = TrimBlanks(eq == std::string::npos ? "" : l.substr(eq + 1));
            std::string key = GetSettingKeyName(LookupSettingKey(keyText));
            // The lookup is exact; old files spell keys in any case.
            for (int k = 0; k < 83; ++k)
                if (AnsiSameText(GetSettingKeyName(k), keyText)) key = GetSettingKeyName(k);
            // Anything but the opposite of the default gives the default: on(true) turns "0" into
            // "0" but "" or "yes" into "1", while on(false) turns "1" into "1" and everything else
            // into "0".
            auto on = [&](bool defaultOn) { return defaultOn ? (value == "0" ? "0" : "1") : (value == "1" ? "1" : "0"); };
            if (key == "ProjectHtml") SetSetting(key, MakePathAbsolute(RemoveTrailingBackslash(projectDir_), value));
            else if (key == "DefaultDir") SetSetting(key, RemoveTrailingBackslash(projectDir_));
            else if (key == "Name") { if (!value.empty()) SetDisplayName(value); }
            else if (key == "OutPath") outPath = value;
            else if (key == "SourcePath") sourcePath = value;
            else if (key == "CompilerSourcePath") compilerSourcePath = value;
            else if (key == "ClassPath") classPath = value;
            else if (key == "DefaultRunnablePath") SetSetting(key, MakePathAbsolute(RemoveTrailingBackslash(projectDir_), value));
            else if (key == "DebugInfo" || key == "CheckStable" || key == "MakeStable" || key == "ShowWarnings" || key == "UseExecutionLog")
                SetSetting(key, on(true));
            else if (key == "Deprecations" || key == "SyncOutdir" || key == "Etacsufbo") SetSetting(key, on(false));
            else if (key == "Encoding") SetSetting(key, value.empty() ? "default" : value);
            else if (key == "CompileFirst") SetSetting("CompileOnDebug", on(true));
            else if (key == "GenerateSourceToOutPath") SetSetting("GenerateSourceToOutDir", on(true));
            else if (key == "ExcludeClass") SetSetting("ExcludeClass", value);
            // The old run parameters go where the run commands read them.
            else if (key == "Parameters") SetSetting("RunParameters", value);
            else if (key == "JavaVmParameters") SetSetting("JavaVmParameters", value);
        }
        auto& d = Hill()->Defaults();
        std::string base = RemoveTrailingBackslash(projectDir_);
        // The compiler's source path has precedence over the general one, and the environment's
        // default is used when both are empty.
        std::string src = !compilerSourcePath.empty() ? compilerSourcePath : !sourcePath.empty() ? sourcePath : d.BrowsePath;
        std::string out = !outPath.empty() ? outPath : d.OutPath;
        std::string cp = !classPath.empty() ? classPath : d.ClassPath;
        paths_.SetOutPath(MakePathAbsolute(base, out));
        if (paths_.SetFromClassPath(MakePathStringAbsolute(base, cp))) SaveLibraryDefinitions(Hill()->ProgramDirectory());
        paths_.SetSourcePath(MakePathStringAbsolute(base, src));
        std::string libs;
        for (auto& l : paths_.Libraries) libs += (libs.empty() ? "" : ";") + l;
        tree_->SetDefault(URL(), catSys, JoinPathList(paths_.SourceEntries), "SourcePath");
        tree_->SetDefault(URL(), catSys, libs, "Libraries");
        tree_->SetDefault(URL(), catSys, paths_.Jdk, "JDK");
        tree_->SetDefault(URL(), catSys, paths_.OutPath, "OutPath");
    } else if (section == "contents") {
        auto& list = Hill()->ProjectList();
        for (std::string l : lines) {
            if (l.empty() || l[0] == '|' || l[0] == '>' || l[0] == '+') continue;
            URLPtr u = Hill()->GetURL(l);
            if (u->GetProtocol() == protoFile)
                l = "file:///" + MakePathAbsolute(RemoveTrailingBackslash(projectDir_), u->GetToken(tkFilename));
            TAnt_Project* previous = list.ActiveProject();
            list.SetActiveProjectQuietly(this);
            std::string url = ResolveChildURL(l);
            TAnt* node = Hill()->Factory().GetAnt(url);
            list.SetActiveProjectQuietly(previous);
            node->getChildren();
            AppendChildRaw(node->URL(), node);
            URLPtr nu = Hill()->GetURL(node->URL());
            auto* g = tree_->NewNode(nu->GetLastTokenValue(), uint8_t(LookupNodeType(NodeTypeOfURL(node->URL()))),
                                     tree_->NewTag());
            // The tree keeps the URL of the node itself, not the text of the old file, because
            // childRemoved looks the entry up by URL.
            g->URL = node->URL();
            tree_->Root()->AddChild(g);
        }
    } else if (section == "debugger" || section == "params" || section.starts_with("filetype:") ||
               section.starts_with("scheme:")) {
        // kept by other parts or not used
    } else {
        // An unknown section makes the whole load fail: Load restores the previous active project
        // and passes the error on.
        throw EProjectFileError("Invalid project file section \"[" + section + "]\" in \"" + ToNativePath(ProjectPath()) + "\"",
                                "unknown section");
    }
}

// The tree's result is dropped here. A caller that must tell a missing setting from an empty one
// asks HasSetting.
std::string TAnt_Project::GetSetting(const std::string& key, int category) {
    std::string v;
    tree_->ReadSettingByName(URL(), category, key, v);
    return v;
}

bool TAnt_Project::HasSetting(const std::string& key, int category) {
    std::string v;
    return tree_->ReadSettingByName(URL(), category, key, v);
}

void TAnt_Project::SetSetting(const std::string& key, const std::string& value, int category) {
    tree_->WriteSettingByName(URL(), category, value, key);
}

bool TAnt_Project::ReadNodeSetting(const std::string& url, const std::string& key, std::string& value) {
    return tree_->ReadSettingByName(url, catSys, key, value);
}

void TAnt_Project::Save(bool saveAs, bool /*replaceHistory*/) {
    std::string path = ProjectPath();
    if (loadedOldFormat_) {
        std::error_code ec;
        // The old file is copied before the new format overwrites it. A backup that already exists
        // is kept, so a later import does not replace the first copy.
        std::string backup = ToNativePath(OldFormatBackupName(path));
        if (!fs::exists(backup, ec)) fs::copy_file(ToNativePath(path), backup, ec);
        loadedOldFormat_ = false;
    }
    if (saveAs || untitled_) {
        auto& choose = Hill()->Hooks().ChooseSaveFile;
        std::string dir = ExtractFilePath(path);
        if (dir.empty()) dir = NormalizePathEntry(Hill()->ProgramDirectory() + "\\..\\myprojects");
        std::string chosen = choose ? choose("Save " + ExtractFileName(path) + " As", dir, ExtractFileName(path)) : "";
        if (chosen.empty()) return;
        if (ExtractFileExt(chosen).empty()) chosen += ".jpr";
        // Choosing the present name again, in whatever letter case, saves in place. Another name
        // is refused if a different loaded project already has it, since two nodes would then
        // stand for one file.
        if (!AnsiSameText(chosen, path)) {
            TAnt* open = Hill()->Factory().FindAnt("moxet:project//" + chosen);
            if (open && open != this && open->isLoaded()) {
                Hill()->ShowError("Cannot save to a filename that is in current use.");
                return;
            }
            Rename(chosen);
            path = ProjectPath();
        }
    }
    if (tree_->Root()) tree_->Root()->Name = ExtractFileName(path);
    tree_->BaseDir = RemoveTrailingBackslash(projectDir_);
    std::string bytes = tree_->SaveToString(Context());
    std::string error;
    // The exception leaves before the modified flag is cleared, so a project that could not be
    // written still counts as unsaved.
    if (!WriteFileReplacing(path, bytes, error)) throw EProjectFileError("Project _save failed!", error);
    if (OnAddinNodeEvent) OnAddinNodeEvent(504, this);
    // The date is taken from the file just written, so that the node's date matches the disk. If
    // it cannot be read, the old date stays.
    int32_t dos = platform::FileAgeDos(ToNativePath(path));
    if (dos != -1) setDate(platform::DosDateTimeToUnix(uint32_t(dos)));
    SetModifiedFlag(false);
    if (OnAddinNodeEvent) OnAddinNodeEvent(503, this);
}

void TAnt_Project::Rename(const std::string& newPath) {
    untitled_ = false;
    NotifyChanging(ckIdentity);
    // The caches are keyed by URL, so the node leaves them under its old URL and returns under the
    // new one. The name, directory and tree must all be changed before RecacheAnt and the closing
    // notice, because listeners may read any of them.
    Hill()->UncacheAnt(this);
    std::string oldDir = RemoveTrailingBackslash(projectDir_);
    SetURL("moxet:project//" + newPath);
    SetDisplayName(ExtractFileName(newPath));
    projectDir_ = ExtractFilePath(newPath);
    // A default directory equal to the old project directory was just the fallback written out.
    // Emptying it lets getDefaultDir follow the project to its new place; a directory chosen
    // elsewhere is kept.
    if (GetSetting("DefaultDir") == oldDir) SetSetting("DefaultDir", "");
    tree_->BaseDir = RemoveTrailingBackslash(projectDir_);
    tree_->SetProjectURL(URL());
    Hill()->RecacheAnt(this);
    NotifyChanged(ckIdentity);
}

void TAnt_Project::childAdded(const std::string& url) {
    // While children are being linked from the tree, their entries are already in it, and adding
    // them again would save them twice.
    if (linkingChildren_ || !tree_->Root()) return;
    URLPtr u = Hill()->GetURL(url);
    auto* g = tree_->NewNode(u->GetLastTokenValue(), uint8_t(LookupNodeType(NodeTypeOfURL(url))), tree_->NewTag());
    g->URL = url;
    tree_->Root()->AddChild(g);
}

void TAnt_Project::childRemoved(const std::string& url) {
    std::string runnable = GetSetting("DefaultRunnablePath");
    if (!runnable.empty()) {
        URLPtr u = Hill()->GetURL(url);
        // The default runnable may be stored as a URL or as a plain path, as GetRunnableAnt does,
        // so both forms of the removed child are compared. Without this the setting would go on
        // naming a file that is no longer in the project.
        if (AnsiSameText(runnable, url) || runnable == u->GetLastTokenValue()) SetSetting("DefaultRunnablePath", "");
    }
    tree_->RemoveNode(url);
}

void TAnt_Project::AddFolderChild(const std::string& folderURL, const std::string& childURL) {
    if (linkingChildren_) return;
    auto* folder = tree_->FindNode(folderURL);
    // A folder the tree does not know is passed over, and the project stays unmodified.
    if (!folder) return;
    URLPtr u = Hill()->GetURL(childURL);
    auto* g = tree_->NewNode(u->GetLastTokenValue(), uint8_t(LookupNodeType(NodeTypeOfURL(childURL))), tree_->NewTag());
    g->URL = childURL;
    folder->AddChild(g);
    SetModifiedFlag(true);
}

void TAnt_Project::RemoveFolderChild(const std::string& folderURL, const std::string& childURL) {
    if (AnsiSameText(GetSetting("DefaultRunnablePath"), childURL)) SetSetting("DefaultRunnablePath", "");
    auto* folder = tree_->FindNode(folderURL);
    if (!folder) return;
    for (auto* c : folder->Children)
        if (c->URL == childURL) {
            folder->RemoveChild(c);
            SetModifiedFlag(true);
            // Removing the entry changes the list being walked, so the loop must not go on; one
            // call removes one entry.
            return;
        }
}

// The file named in the settings counts only if it exists. After that the project's own name is
// tried, so demo.jpr looks for demo.html and then demo.htm; an empty result means none was found.
std::string TAnt_Project::GetProjectHtmlFile() {
    std::string html = GetSetting("ProjectHtml");
    if (!html.empty() && FileExists(html)) return html;
    for (const char* ext : {".html", ".htm"}) {
        std::string p = ChangeFileExt(ProjectPath(), ext);
        if (FileExists(p)) return p;
    }
    return {};
}

}  // namespace ide::ants
