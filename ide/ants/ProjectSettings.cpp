// The settings interface of a project: generic and typed reads and writes,
// generated-source locations, deployment directories and the deployment of
// classes and pages.
#include <filesystem>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaSettings.h"
#include "ide/ants/RunEnv.h"
#include "ide/util/Mask.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/ProcessUtil.h"
#include "ide/util/TextConv.h"

namespace ide::ants {

namespace fs = std::filesystem;

namespace {

// These values must agree with the numbers LookupSettingKey returns, because ReadSettingByName
// compares its result with them and passes it on to ReadSetting.
enum : int { kBraceStyle = 40, kEventStyle = 41, kEventMatch = 42, kEditorUseTabs = 43, kEditorBlockIndent = 44,
             kAutosave = 45, kGenerateToOutPath = 46, kGenerateToOutDir = 47, kBeansInstantiate = 48 };

std::string TrueFalse(bool b) { return b ? "true" : "false"; }

std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    // Text of nothing but blanks gives an empty string; the test on b alone is enough, since both
    // searches fail together.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t semi = list.find(';', start);
        // For the last item semi is npos, and substr clamps the huge count to the end of the text.
        // Empty items are kept: "a;;b" gives "a", "" and "b", and an empty list gives one empty
        // item.
        out.push_back(list.substr(start, semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return out;
}

// A relative path of plain names ("com\acme", "com/acme"); empty when the
// entry is absolute, climbs with "..", or names nothing.
fs::path SafeRelative(const std::string& entry) {
    std::string e = Trimmed(entry);
    for (char& c : e)
        if (c == '\\') c = '/';
    // The test for a colon in second place catches drive forms such as "c:com", which have no
    // leading slash.
    if (e.empty() || e[0] == '/' || (e.size() > 1 && e[1] == ':')) return {};
    fs::path rel;
    size_t start = 0;
    while (start <= e.size()) {
        size_t slash = e.find('/', start);
        std::string part = e.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // One ".." rejects the whole entry, even where the path would come back inside, as in
        // "a/../b".
        if (part == "..") return {};
        // Doubled slashes, a trailing slash and "." add nothing: "com//acme/./x/" becomes
        // com/acme/x. An entry of just "." therefore ends up empty, which callers take as a reason
        // to skip it.
        if (!part.empty() && part != ".") rel /= part;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return rel;
}

bool Within(const fs::path& outer, const fs::path& inner) { return IsNativePathWithin(outer, inner, true); }

// Copies the regular files (never links) of `from` matching the mask flat
// into `to`, replacing what is there without writing through a link.
void CopyMatching(const fs::path& from, const fs::path& to, const std::string& mask) {
    FileMask m(mask);
    std::error_code ec;
    fs::directory_iterator it(from, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Errors of a single entry go into e2, so they do not end the loop, which watches ec. If
        // the directory cannot be opened, ec is set at once and nothing is copied.
        std::error_code e2;
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        std::string name = it->path().filename().string();
        if (!m.Matches(name)) continue;
        fs::path dest = to / name;
        // symlink_status looks at the link, not at its target. Removing the old link or file first
        // makes the copy create a new file instead of writing into whatever the link points to.
        if (fs::is_symlink(fs::symlink_status(dest, e2)) || fs::is_regular_file(fs::symlink_status(dest, e2)))
            fs::remove(dest, e2);
        if (fs::exists(fs::symlink_status(dest, e2))) continue;  // a directory of that name stays
        fs::copy_file(it->path(), dest, fs::copy_options::overwrite_existing, e2);  // failures are skipped
    }
}

}  // namespace

// ---- generic settings ----

bool TAnt_Project::ReadSetting(int category, int key, std::string& value) {
    auto& d = Hill()->Defaults();
    // The two editor settings live in the hill's defaults, shared by its projects. Category is
    // ignored for them, and WriteSetting has the same two special cases; keep both sides in step.
    if (key == kEditorUseTabs) {
        value = TrueFalse(d.EditorUseTabs);
        return true;
    }
    if (key == kEditorBlockIndent) {
        value = std::to_string(d.EditorBlockIndent);
        return true;
    }
    // A non-empty value from the tree wins. An empty one is treated like a missing one and
    // replaced by the default below, so the result can be true although the tree found nothing.
    bool found = tree_->ReadSetting(URL(), category, key, value);
    if (!value.empty()) return found;
    switch (key) {
    case kBraceStyle: value = std::to_string(d.BraceStyle); return true;
    case kEventStyle: value = std::to_string(d.EventStyle); return true;
    case kEventMatch: value = TrueFalse(d.EventMatch); return true;
    case kAutosave: value = TrueFalse(d.Autosave); return true;
    case kBeansInstantiate: value = TrueFalse(d.BeansInstantiate); return true;
    case kGenerateToOutPath:
    case kGenerateToOutDir: value = "false"; return true;
    default: return found;
    }
}

bool TAnt_Project::ReadSettingByName(int category, const std::string& key, std::string& value) {
    int k = LookupSettingKey(key);
    // This key skips ReadSetting, whose default would turn an unset value into "false"; a caller
    // by name gets the tree's own answer.
    if (k == kGenerateToOutPath) return tree_->ReadSettingByName(URL(), category, key, value);
    // LookupSettingKey gives a positive number for a known name. Other names have no defaults and
    // go to the tree as they are.
    if (k > 0) return ReadSetting(category, k, value);
    return tree_->ReadSettingByName(URL(), category, key, value);
}

namespace {
// The handler is static, one for all projects, so it receives the project as an argument. It may
// be unset.
void RaiseSettingsEvent(TAnt_Project* p, int code) {
    if (TAnt_Project::OnSettingsEvent) TAnt_Project::OnSettingsEvent(p, code);
}

int EventCodeOf(const std::string& key) {
    static const std::pair<const char*, int> kCodes[] = {
        {"DebugInfo", 4}, {"CheckStable", 5}, {"ShowWarnings", 6}, {"ExcludeClass", 7}, {"Encoding", 8},
        {"RunParameters", 9}, {"JavaVmParameters", 10}, {"CompileOnRun", 11}, {"CompileOnDebug", 12},
        {"UseExecutionLog", 13}, {"CloseConsole", 17}};
    for (auto& [k, code] : kCodes)
        if (key == k) return code;
    // Zero means that the key has no event of its own; SetFlag and SetText use it as a false
    // condition.
    return 0;
}
}  // namespace

void TAnt_Project::WriteSetting(int category, int key, const std::string& value) {
    auto& d = Hill()->Defaults();
    if (key == kEditorUseTabs) {
        // Any text but exactly "true" switches tabs off. Neither editor setting reaches the tree
        // or raises event 14.
        d.EditorUseTabs = value == "true";
        return;
    }
    if (key == kEditorBlockIndent) {
        // A number too large for int throws as well. The old indent survives a throw because the
        // assignment comes after the conversion. Trailing text is ignored: "4x" sets 4.
        d.EditorBlockIndent = std::stoi(value);  // a non-number raises the conversion error
        return;
    }
    // The tree takes the value before the key when writing, but the key before the value when
    // reading.
    tree_->WriteSetting(URL(), category, value, key);
    RaiseSettingsEvent(this, 14);
}

void TAnt_Project::WriteSettingByName(int category, const std::string& key, const std::string& value) {
    int k = LookupSettingKey(key);
    // Known names take the numbered route and so get the editor special cases and event 14;
    // unknown names are written without an event.
    if (k > 0) WriteSetting(category, k, value);
    else tree_->WriteSettingByName(URL(), category, value, key);
}

bool TAnt_Project::DeleteSetting(int category, int key) {
    // Removal goes by name, so the number is translated first. Event 14 follows even when nothing
    // was removed, and the editor values in the hill's defaults are not touched.
    bool removed = tree_->DeleteSettingByName(URL(), category, GetSettingKeyName(key));
    RaiseSettingsEvent(this, 14);
    return removed;
}

bool TAnt_Project::ReadNodeSetting(const std::string& url, int category, int key, std::string& value) {
    // Settings of a single node come straight from the tree: no defaults are filled in here, and
    // the matching write and delete raise no event.
    return tree_->ReadSetting(url, category, key, value);
}

void TAnt_Project::WriteNodeSetting(const std::string& url, int category, const std::string& value, int key) {
    tree_->WriteSetting(url, category, value, key);
}

bool TAnt_Project::DeleteNodeSettingByName(const std::string& url, int category, const std::string& key) {
    return tree_->DeleteSettingByName(url, category, key);
}

bool TAnt_Project::FindNodeSettingByMask(const std::string& url, int category, std::string& value, std::string& key,
                                         int& index, const std::string& mask) {
    return tree_->FindSettingByMask(url, category, mask, index, value, key);
}

void TAnt_Project::setPropertyText(const std::string& text) {
    // Only the first '=' splits, so a value may contain more of them: "a = b=c" sets a to "b=c".
    // Without '=' the whole text is the name and the value is empty.
    size_t eq = text.find('=');
    std::string name = Trimmed(text.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : Trimmed(text.substr(eq + 1));
    int k = LookupSettingKey(name);
    // Writes directly to the tree, past WriteSetting, so no event is raised and the editor keys do
    // not change the hill's defaults.
    if (k > 0) tree_->WriteSetting(URL(), catSys, value, k);
    else tree_->WriteSettingByName(URL(), catSys, value, name);
}

// ---- typed settings ----

void TAnt_Project::SetFlag(const std::string& key, bool on) {
    SetSetting(key, BoolToSettingText(on));
    // The value is stored before the event, so a handler that reads the setting back sees the new
    // one.
    if (int code = EventCodeOf(key)) RaiseSettingsEvent(this, code);
}

void TAnt_Project::SetText(const std::string& key, const std::string& text) {
    SetSetting(key, Trimmed(text));
    if (int code = EventCodeOf(key)) RaiseSettingsEvent(this, code);
}

void TAnt_Project::SetClassPath(const std::string& classPath) {
    // SetFromClassPath reports whether the library definitions need saving; they belong to the
    // program directory, while the paths themselves are stored in the project.
    if (paths_.SetFromClassPath(classPath)) SaveLibraryDefinitions(Hill()->ProgramDirectory());
    paths_.StoreToProject(*this);
    RaiseSettingsEvent(this, 1);
    // Set only after the handler of event 1 has returned, whereas SetOutPath sets it before its
    // event 3.
    PathsChanged = true;
}

void TAnt_Project::SetSourcePath(const std::string& pathList) {
    // Unlike the class path and the output path, a new source path raises no event; PathsChanged
    // is the only signal.
    PathsChanged = true;
    paths_.SetSourcePath(pathList);
    paths_.StoreToProject(*this);
}

void TAnt_Project::SetOutPath(const std::string& directory) {
    PathsChanged = true;
    // A missing output directory is created before it is stored. An empty one is stored as it is
    // and nothing is created.
    if (!directory.empty() && !DirectoryExists(directory)) ForceDirectoryPath(directory);
    paths_.SetOutPath(directory);
    paths_.StoreToProject(*this);
    RaiseSettingsEvent(this, 3);
}

void TAnt_Project::StorePaths() {
    paths_.StoreToProject(*this);
    RaiseSettingsEvent(this, 2);
}

TAnt* TAnt_Project::GetDefaultRunnable() {
    std::string path = GetDefaultRunnablePath();
    if (path.empty()) return nullptr;
    std::vector<TAnt*> nodes;
    // The order of the three calls decides between nodes with the same path: Java files first,
    // then HTML pages, then text files. Of the text files only C sources can match.
    CollectSourceNodes(this, AntKind::JavaFile, 99, nodes);
    CollectSourceNodes(this, AntKind::HTMLFile, 99, nodes);
    CollectSourceNodes(this, AntKind::TextFile, 99, nodes);
    for (TAnt* n : nodes)
        if (n->ParsedURL()->GetLastTokenValue() == path && (n->Kind() != AntKind::TextFile || IsNativeSourceNode(n)))
            return n;
    return nullptr;
}

void TAnt_Project::SetDefaultRunnable(TAnt* node) {
    // A null node stores an empty path, for which GetDefaultRunnable returns null.
    SetDefaultRunnablePath(node ? node->ParsedURL()->GetLastTokenValue() : std::string());
}

std::string TAnt_Project::GetRunParameters() {
    // The parameter texts are kept as UTF-8 and handed out in the ANSI code page. SetRunParameters
    // converts the other way, so the two must change together; the VM parameters work alike.
    return Utf8ToAnsiString(TJavaSettings::CreateForProject(*Hill(), this)->GetRunParameters());
}

void TAnt_Project::SetRunParameters(const std::string& text) {
    SetSetting("RunParameters", AnsiToUtf8String(Trimmed(text)));
    // SetSetting raises no event by itself here, so the code is given directly; it must match the
    // entry for "RunParameters" in EventCodeOf.
    RaiseSettingsEvent(this, 9);
}

std::string TAnt_Project::GetJavaVmParameters() {
    return Utf8ToAnsiString(TJavaSettings::CreateForProject(*Hill(), this)->GetJavaVmParameters());
}

void TAnt_Project::SetJavaVmParameters(const std::string& text) {
    SetSetting("JavaVmParameters", AnsiToUtf8String(Trimmed(text)));
    RaiseSettingsEvent(this, 10);
}

std::string TAnt_Project::GetGeneratedSourceRoot() {
    std::string root;
    if (GetGenerateToOutDir()) {
        root = paths_.OutPath;
    } else {
        std::vector<std::string> sources;
        // Only the first source directory counts. With no source path the root stays empty.
        SplitPathToStrings(paths_.GetSourcePath(), false, sources, true);
        if (!sources.empty()) root = sources.front();
    }
    return AddTrailingBackslash(root);
}

std::string TAnt_Project::MapGeneratedFilePath(const std::string& path, size_t position) {
    static const std::string kTemp = "\\Temporary Generated Files";
    // The position is where the temporary folder's name starts, at its backslash. With
    // "\p\Temporary Generated Files\com\A.java" and position 2, the parts are "\p" and
    // "\com\A.java", giving "\p\Generated Source\com\A.java" or "\p\com\A.java". The min keeps
    // substr from throwing when the path ends earlier.
    std::string before = path.substr(0, position), after = path.substr(std::min(path.size(), position + kTemp.size()));
    if (GetGenerateToOutDir()) return AddTrailingBackslash(before) + "Generated Source" + after;
    return before + after;
}

std::string TAnt_Project::GetPackageDir() {
    std::vector<std::string> entries;
    SplitPathToStrings(paths_.GetBrowsePath(), false, entries, true);
    std::string dir = projectDir_;
    // The first browse entry that contains the project directory wins, not the longest. An entry
    // "\src" and the directory "\src\com\acme\" give "com.acme".
    for (const auto& e : entries) {
        std::string prefix = AddTrailingBackslash(e);
        // Paths compare case-sensitively here.
        if (dir.size() >= prefix.size() && dir.compare(0, prefix.size(), prefix) == 0) {
            std::string rest = dir.substr(prefix.size());
            // The project directory is expected to end in a backslash, which is dropped here so
            // that no trailing dot appears. An empty rest means the project sits in the root of
            // the entry, the default package.
            if (!rest.empty()) rest.pop_back();
            for (char& c : rest)
                if (c == '\\') c = '.';
            return rest;
        }
    }
    return {};
}

std::string TAnt_Project::DirectorySetting(const std::string& key, const std::string& fallback) {
    std::string v = GetSetting(key);
    if (v.empty()) return fallback;
    // The project stores these directories relative to the program directory, and
    // SetDirectorySetting does the reverse. The fallback is returned as it is.
    return MakePathAbsolute(Hill()->ProgramDirectory(), v);
}

void TAnt_Project::SetDirectorySetting(const std::string& key, const std::string& dir) {
    // An empty directory is stored as empty text rather than made relative, so the next read
    // returns the fallback again.
    SetSetting(key, dir.empty() ? dir : MakePathRelative(Hill()->ProgramDirectory(), dir));
}

std::string TAnt_Project::GetServletDirectory() { return DirectorySetting("ServletDirectory", Hill()->Defaults().ServletDirectory); }
void TAnt_Project::SetServletDirectory(const std::string& d) { SetDirectorySetting("ServletDirectory", d); }
std::string TAnt_Project::GetSHTMLDirectory() { return DirectorySetting("SHTMLDirectory", Hill()->Defaults().SHTMLDirectory); }
void TAnt_Project::SetSHTMLDirectory(const std::string& d) { SetDirectorySetting("SHTMLDirectory", d); }
std::string TAnt_Project::GetClassesDirectory() { return DirectorySetting("ClassesDirectory", Hill()->Defaults().ClassesDirectory); }
void TAnt_Project::SetClassesDirectory(const std::string& d) { SetDirectorySetting("ClassesDirectory", d); }

// ---- deployment ----

void TAnt_Project::prepareBuild() {
    // The jars are made before the files are copied. Neither step returns a result, so a failed
    // jar does not hold up the deployment.
    RunJarTool();
    DeployFiles();
}

void TAnt_Project::RunJarTool() {
    std::string jars = GetSetting("jars");
    if (jars.empty()) return;
    std::string tool = GetJdkToolPath(paths_.Jdk, "jar");
    auto& status = Hill()->Hooks().CompileStatusLine;
    auto say = [&](const std::string& line) {
        if (status) status(line);
    };
    // Each entry is a separate run of the tool: "cf a.jar com;cf b.jar org" starts it twice.
    for (const std::string& entry : SplitList(jars)) {
        // The entry's words are the tool's arguments; no shell sees them.
        ConsoleProcess p;
        std::vector<std::string> argv = {ToNativePath(tool)};
        for (auto& w : SplitCommandLine(entry)) argv.push_back(w);
        p.SetArguments(std::move(argv));
        // Relative names in an entry, such as class folders or the jar to write, are resolved
        // against the output path.
        p.SetWorkingDirectory(paths_.OutPath);
        try {
            p.Execute();
        } catch (const std::exception& e) {
            say("Unable to start " + ToNativePath(tool) + ": " + e.what());
            // An entry that cannot be started is reported, and the remaining ones still run.
            continue;
        }
        // A successful run stays silent; its output is passed on only when the exit code is not
        // zero.
        if (p.ExitCode() != 0) {
            // This jar tool writes its complaints to its error output.
            for (const auto& line : p.OutputLines()) say(line);
            for (const auto& line : p.ErrorLines()) say(line);
        }
    }
}

void TAnt_Project::DeployFiles() {
    std::string servlets = GetServletDirectory();
    // An empty target directory switches its part off, and an empty list does the same inside
    // CopyPackageClasses. Servlets, classes and pages are independent of each other.
    if (!servlets.empty()) CopyPackageClasses(servlets, GetSetting("DeployServlets"));
    std::string classes = GetClassesDirectory();
    if (!classes.empty()) CopyPackageClasses(classes, GetSetting("DeployClasses"));
    std::string shtml = GetSHTMLDirectory();
    std::string pages = GetSetting("DeployHTML");
    if (shtml.empty() || pages.empty()) return;
    std::vector<std::string> sources;
    SplitPathToStrings(paths_.GetSourcePath(), false, sources, true);
    if (sources.empty()) return;
    // Pages are taken from the first source directory only.
    fs::path source = ToNativePath(sources.front());
    fs::path target = ToNativePath(shtml);
    std::error_code ec;
    fs::create_directories(target, ec);
    // The result of create_directories is not looked at; this test decides, and covers both a
    // failed creation and a file of that name.
    if (!fs::is_directory(target, ec)) return;
    for (const std::string& entry : SplitList(pages)) {
        fs::path rel = SafeRelative(entry);
        if (rel.empty() || !Within(source, source / rel)) continue;
        // Pages land directly in the target without their subfolders, so of two pages with the
        // same name the one from the later entry remains.
        CopyMatching(source / rel, target, "*.shtml");
    }
}

void TAnt_Project::CopyPackageClasses(const std::string& target, const std::string& list) {
    if (list.empty()) return;
    fs::path root = ToNativePath(target);
    fs::path out = ToNativePath(paths_.OutPath);
    for (const std::string& entry : SplitList(list)) {
        fs::path rel = SafeRelative(entry);
        if (rel.empty()) continue;
        // The package folders are kept on both sides: "com\acme" copies from com/acme below the
        // output path to com/acme below the target.
        fs::path dest = root / rel;
        // The target and the output path must hold the directories, also
        // when a link on the way points elsewhere.
        if (!Within(root, dest) || !Within(out, out / rel)) continue;
        std::error_code ec;
        fs::create_directories(dest, ec);
        // Checked again because the directories now exist, which they may not have done at the
        // first test.
        if (!fs::is_directory(dest, ec) || !Within(root, dest)) continue;
        CopyMatching(out / rel, dest, "*.class");
    }
}

}  // namespace ide::ants
