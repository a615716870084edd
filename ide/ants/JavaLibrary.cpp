/*
 * Keeps two process-wide lists, JDK definitions and library definitions, loads them from and saves
 * them to an ini file, and turns a project's choice of them into path strings. A definition is
 * found by name, so a path set holds names and looks them up each time it computes. Loading has to
 * come before a path set is built or refreshed, because both take a JDK from the lists. Changes to
 * a path set only mark it dirty; the next path getter rebuilds all four paths together.
 */
#include "ide/ants/JavaLibrary.h"

#include "ide/ants/DependencyBuilder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/ProcessUtil.h"
#include "ide/util/TextConv.h"
#include "platform/IniFile.h"

namespace ide::ants {

namespace fs = std::filesystem;

namespace {

std::string gStubArchive;

std::vector<std::string> Split(const std::string& list, bool normalise = false) {
    std::vector<std::string> out;
    SplitPathToStrings(list, normalise, out, true);
    return out;
}
std::string Join(const std::vector<std::string>& v) { return JoinPathList(v); }

// Keeps the first occurrence and drops later ones, so the order of the calls decides precedence on
// a path. Empty entries are dropped too, which lets callers pass an unset output or dependency
// path unchecked.
void AddUnique(std::vector<std::string>& list, const std::string& e) {
    if (e.empty()) return;
    if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
}

// Base directory for relative paths; without a hill instance the current directory takes its
// place.
std::string ProgramDir() {
    TAntHill* h = TAntHill::Instance();
    return h ? h->ProgramDirectory() : CurrentDirectory();
}

}  // namespace

void SetJdkStubArchive(std::string internalPath) { gStubArchive = std::move(internalPath); }
std::string JdkStubArchive() { return gStubArchive; }

// The vector owns the definitions through unique_ptr, so a pointer from a Find function survives a
// push_back, but not the clearing of the list.
std::vector<std::unique_ptr<TJavaLibrary>>& JavaLibraries() {
    static std::vector<std::unique_ptr<TJavaLibrary>> v;
    return v;
}
std::vector<std::unique_ptr<TJdk>>& Jdks() {
    static std::vector<std::unique_ptr<TJdk>> v;
    return v;
}

// ---- ini entries ----

void TJavaLibrary::WriteToIni(platform::IniFile& ini, const std::string& section, const std::string& dir) const {
    // Empty values get no key, and reading gives an empty default for them, so both sides agree.
    auto put = [&](const char* key, const std::string& v) {
        if (!v.empty()) ini.WriteString(section, key, v);
    };
    put("Classpath", MakePathStringRelative(dir, Join(ClassEntries)));
    put("Sourcepath", MakePathStringRelative(dir, Join(SourceEntries)));
    put("Docpath", MakePathStringRelative(dir, Join(DocEntries)));
    // Unlike the other lists, this one is stored without a relative form: its entries are compared
    // with bare file names in SetFromClassPath.
    put("Oldfile", Join(OldFiles));
    put("Dependpath", DependPath.empty() ? "" : MakePathRelative(dir, DependPath));
    if (Features) ini.WriteInteger(section, "Features", Features);
    // A definition without paths keeps its section: without a key it would
    // not be written, and the definition would be gone when the file is read.
    if (!ini.SectionExists(section)) ini.WriteString(section, "Classpath", "");
}

// The counterpart of WriteToIni, with paths made absolute against the same directory. Name is not
// read here; the loader takes it from the section name.
void TJavaLibrary::ReadFromIni(const platform::IniFile& ini, const std::string& section, const std::string& dir) {
    ClassEntries = Split(MakePathStringAbsolute(dir, ini.ReadString(section, "Classpath")));
    SourceEntries = Split(MakePathStringAbsolute(dir, ini.ReadString(section, "Sourcepath")));
    DocEntries = Split(MakePathStringAbsolute(dir, ini.ReadString(section, "Docpath")));
    OldFiles = Split(ini.ReadString(section, "Oldfile"));
    std::string dep = ini.ReadString(section, "Dependpath");
    DependPath = dep.empty() ? "" : MakePathAbsolute(dir, dep);
    Features = uint8_t(ini.ReadInteger(section, "Features", 0));
}

void TJdk::WriteToIni(platform::IniFile& ini, const std::string& section, const std::string& dir) const {
    TJavaLibrary::WriteToIni(ini, section, dir);
    if (!JavaExe.empty()) ini.WriteString(section, "JavaExe", MakePathRelative(dir, JavaExe));
}

void TJdk::ReadFromIni(const platform::IniFile& ini, const std::string& section, const std::string& dir) {
    TJavaLibrary::ReadFromIni(ini, section, dir);
    std::string exe = ini.ReadString(section, "JavaExe");
    JavaExe = exe.empty() ? "" : MakePathAbsolute(dir, exe);
}

void FreeLibraryDefinitions() {
    JavaLibraries().clear();
    Jdks().clear();
}

// Both lists are emptied first, so earlier pointers to definitions become invalid, and a failed
// load leaves the lists empty rather than with their former contents.
bool LoadLibraryDefinitions(const std::string& programDir, std::string& error) {
    FreeLibraryDefinitions();
    std::string file = ToNativePath(programDir + "\\Library.INI");
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        std::string seed = ToNativePath(programDir + "\\_Library.INI");
        if (fs::exists(seed, ec)) fs::copy_file(seed, file, ec);
    }
    platform::IniFile ini;
    if (!ini.Load(file, error, true)) return false;
    for (const std::string& s : ini.SectionNames()) {
        if (s.starts_with("JDK_")) {
            auto j = std::make_unique<TJdk>();
            // The prefix is cut off by its length, 4 here and 8 for libraries: section
            // "Library_Tools 1.2" gives the name "Tools 1.2". Sections with neither prefix are
            // ignored.
            j->Name = s.substr(4);
            j->ReadFromIni(ini, s, programDir);
            Jdks().push_back(std::move(j));
        } else if (s.starts_with("Library_")) {
            auto l = std::make_unique<TJavaLibrary>();
            l->Name = s.substr(8);
            l->ReadFromIni(ini, s, programDir);
            JavaLibraries().push_back(std::move(l));
        }
    }
    return true;
}

void SaveLibraryDefinitions(const std::string& programDir) {
    // The dependency files live in the user's data directory, never below the program.
    std::string dep = DependencyRoot();
    std::string old = (fs::path(dep).parent_path() / "~dependency").string();
    std::error_code ec;
    // The directory is created if absent so that the rename below has a source, and a leftover of
    // an earlier rotation is removed so that it has a free target. Only the result of the rename
    // is checked, since each call overwrites ec.
    fs::create_directories(dep, ec);
    fs::remove_all(old, ec);
    fs::rename(dep, old, ec);
    if (ec) throw std::runtime_error("Unable to update dependency directories:\n\r\n\r" + ec.message());
    fs::create_directories(dep, ec);

    platform::IniFile ini;
    // Each entry's dependency files first: moved back from the rotated
    // directory, or built when missing.
    for (auto& j : Jdks()) EnsureDependencyFiles(*j, programDir);
    for (auto& l : JavaLibraries()) EnsureDependencyFiles(*l, programDir);
    for (auto& j : Jdks()) {
        try {
            j->WriteToIni(ini, "JDK_" + j->Name, programDir);
        } catch (const std::exception&) {
        }
    }
    for (auto& l : JavaLibraries()) {
        try {
            l->WriteToIni(ini, "Library_" + l->Name, programDir);
        } catch (const std::exception&) {
        }
    }
    std::string error;
    // A new file renamed over the old one: a failed save keeps the old file.
    if (!ini.SaveAs(ToNativePath(programDir + "\\Library.INI"), error)) throw std::runtime_error(error);
    // Reached only after the ini file was saved. Whatever was not taken back from the rotated
    // directory goes with it.
    fs::remove_all(old, ec);
}

TJdk* FindJdk(const std::string& name) {
    for (auto& j : Jdks())
        if (j->Name == name) return j.get();
    return nullptr;
}

TJavaLibrary* FindJavaLibrary(const std::string& name) {
    for (auto& l : JavaLibraries())
        if (l->Name == name) return l.get();
    return nullptr;
}

// Cuts a last word that starts with a digit or a dot, but keeps the blank before it: "Tools 1.2"
// and "Tools 1.3" both become "Tools ", whereas "Tools" stays as it is and so equals neither. A
// name ending in a blank is returned whole.
std::string StripVersionSuffix(const std::string& name) {
    size_t b = name.rfind(' ');
    if (b == std::string::npos || b + 1 >= name.size()) return name;
    char c = name[b + 1];
    if (c == '.' || (c >= '0' && c <= '9')) return name.substr(0, b + 1);
    return name;
}

// Both sides are stripped before comparing, and the first match in list order wins, which need not
// be the newest version.
TJavaLibrary* FindLibraryIgnoringVersion(const std::string& name) {
    std::string want = StripVersionSuffix(name);
    for (auto& l : JavaLibraries())
        if (StripVersionSuffix(l->Name) == want) return l.get();
    return nullptr;
}

// ---- JDK detection ----

void TJdk::ParseVersion() {
    size_t q1 = Name.find('"');
    size_t q2 = q1 == std::string::npos ? q1 : Name.find('"', q1 + 1);
    if (q2 == std::string::npos) return;
    std::string inner = Name.substr(q1 + 1, q2 - q1 - 1);
    size_t d = inner.find_first_of("0123456789");
    if (d == std::string::npos) return;
    std::string v = inner.substr(d);
    // The comparison is textual, character by character. "1.1.8" sorts below "1.2" and sets
    // lfJdkOlder; "11.0.2" sorts above it, because the second character '1' is greater than '.',
    // and sets lfJdk12.
    if (v >= "1.2" || v.find("Corvane") != std::string::npos) Features |= lfJdk12;
    if (v < "1.2") Features |= lfJdkOlder;
}

// Rebuilds the definition from JavaExe alone. Name, Features and the three entry lists are
// discarded first, so with an empty JavaExe they end up empty; OldFiles and DependPath are left
// alone.
void TJdk::DetectPaths() {
    Name.clear();
    Features = 0;
    ClassEntries.clear();
    SourceEntries.clear();
    DocEntries.clear();
    if (JavaExe.empty()) return;
    std::string base = ExtractFilePath(JavaExe);
    std::string upper = AnsiUpperCase(JavaExe);
    // A runtime nested in a JDK is swapped for the JDK's own bin directory when the same program
    // exists there: for C:\jdk\jre\bin\java.exe the base becomes C:\jdk\bin\. The relative paths
    // below count from that directory. JavaExe itself is not changed.
    if ((upper.ends_with("JRE\\BIN\\JAVA.EXE") || upper.ends_with("JRE\\BIN\\JAVA")) &&
        FileExists(ExpandFileName(base + "..\\..\\bin\\" + ExtractFileName(JavaExe))))
        base = AddTrailingBackslash(ExpandFileName(base + "..\\..\\bin\\"));
    for (const char* rel : {"..\\lib\\classes.zip", "..\\jre\\lib\\rt.jar", "..\\jre\\lib\\i18n.jar", "..\\lib\\dt.jar",
                            "..\\lib\\tools.jar"}) {
        std::string p = ExpandFileName(base + rel);
        if (FileExists(p)) ClassEntries.push_back(p);
    }
    // A JDK without class archives (9 and later): the stub archive stands in.
    if (ClassEntries.empty() && !gStubArchive.empty() && FileExists(gStubArchive)) ClassEntries.push_back(gStubArchive);
    for (const char* rel : {"..\\src", "..\\src.jar", "..\\src.zip"}) {
        std::string p = ExpandFileName(base + rel);
        bool archive = !DirectoryExists(p);
        // A path that is not a directory is searched as an archive, in the bracket form and below
        // its src folder. Only the first candidate that really contains java\lang\Object.java is
        // taken.
        std::string where = archive ? "[" + p + "]\\src\\" : p;
        if (!FindFileOnPathString("java\\lang\\Object.java", where, false).empty()) {
            SourceEntries.push_back(p);
            break;
        }
    }
    for (const char* file : {"java.lang.Object.html", "java\\lang\\Object.html"}) {
        for (const char* rel : {"..\\docs\\api", "..\\doc\\api"}) {
            std::string p = ExpandFileName(base + rel);
            if (DirectoryExists(p) && !FindFileOnPathString(file, p, false).empty()) {
                DocEntries.push_back(p);
                break;
            }
        }
        // The break above leaves only the inner loop; this one stops the second file naming from
        // adding another directory.
        if (!DocEntries.empty()) break;
    }
    try {
        ConsoleProcess p;
        p.SetArguments({ToNativePath(JavaExe), "-version"});
        p.Environment().push_back("Java_Compiler=");
        p.SetTimeBudgetMs(30000);
        p.Execute();
        // Java prints its version on the error stream, so that is preferred, with normal output as
        // the fallback. The first line becomes Name, which ParseVersion then reads.
        const auto& lines = !p.ErrorLines().empty() ? p.ErrorLines() : p.OutputLines();
        if (!lines.empty()) Name = lines.front();
    } catch (const std::exception&) {
        Name.clear();
    }
    while (!Name.empty() && (Name.back() == '\r' || Name.back() == '\n')) Name.pop_back();
    ParseVersion();
}

// ---- paths ----

TJavaPaths::TJavaPaths() {
    if (!Jdks().empty()) Jdk = Jdks().front()->Name;
}

void TJavaPaths::SetLibraries(std::vector<std::string> names) {
    Libraries = std::move(names);
    Dirty = true;
    ResolveLibraries();
}

// An exact name wins. Otherwise the entry is rewritten in place to a library that differs only in
// version, and counted as altered. An entry with no match stays in the list and is counted as
// missing, so the project does not lose it.
void TJavaPaths::ResolveLibraryNames(std::vector<std::string>& names, int& altered, int& missing) {
    altered = missing = 0;
    for (auto& n : names) {
        if (FindJavaLibrary(n)) continue;
        if (TJavaLibrary* l = FindLibraryIgnoringVersion(n)) {
            n = l->Name;
            ++altered;
        } else {
            ++missing;
        }
    }
}

void TJavaPaths::ResolveLibraries() {
    int a, m;
    ResolveLibraryNames(Libraries, a, m);
    Dirty = true;
}

// Returns at once unless Dirty is set. Code that writes the public fields directly, or edits a
// definition in use, must therefore set Dirty itself, or the old paths remain.
void TJavaPaths::Recompute() {
    if (!Dirty) return;
    std::vector<std::string> cp, sp, bp, dp;
    AddUnique(cp, OutPath);
    std::vector<TJavaLibrary*> libs;
    // Names without a definition are passed over here but remain in Libraries.
    for (auto& n : Libraries)
        if (TJavaLibrary* l = FindJavaLibrary(n)) libs.push_back(l);
    TJdk* jdk = FindJdk(Jdk);
    auto classOf = [&](TJavaLibrary* l) {
        for (auto& e : l->ClassEntries) AddUnique(cp, e);
        AddUnique(cp, l->DependPath);
    };
    // Class path order is the output directory, the libraries in project order, then the JDK, each
    // followed by its DependPath. Java takes the first match, so freshly built classes hide
    // library copies.
    for (auto* l : libs) classOf(l);
    if (jdk) classOf(jdk);
    std::string generated = OutPath.empty() ? std::string() : AddTrailingBackslash(OutPath) + "Generated Source";
    // The browse path gets only the project's own sources and the generated ones; the source path
    // goes on with those of the libraries and the JDK.
    for (auto& e : SourceEntries) AddUnique(sp, e), AddUnique(bp, e);
    AddUnique(sp, generated);
    AddUnique(bp, generated);
    for (auto* l : libs)
        for (auto& e : l->SourceEntries) AddUnique(sp, e);
    if (jdk)
        for (auto& e : jdk->SourceEntries) AddUnique(sp, e);
    for (auto* l : libs)
        for (auto& e : l->DocEntries) AddUnique(dp, e);
    if (jdk)
        for (auto& e : jdk->DocEntries) AddUnique(dp, e);
    ClassPath = Join(cp);
    SourcePath = Join(sp);
    BrowsePath = Join(bp);
    DocPath = Join(dp);
    Dirty = false;
}

// Loads the path set from the project's settings, whose relative paths count from the program
// directory, not from the project file. Names corrected on the way reach the project only through
// StoreToProject.
void TJavaPaths::RefreshFromProject(TAnt_Project& project) {
    std::string dir = ProgramDir();
    Jdk = project.GetSetting("JDK");
    std::string out = project.GetSetting("OutPath");
    OutPath = out.empty() ? "" : MakePathAbsolute(dir, out);
    Libraries.clear();
    for (auto& l : Split(project.GetSetting("Libraries"))) Libraries.push_back(l);
    SourceEntries = Split(MakePathStringAbsolute(dir, project.GetSetting("SourcePath")));
    int altered, missing;
    ResolveLibraryNames(Libraries, altered, missing);
    if ((altered || missing) && DebugTrace) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "Libraries altered: %d - Libraries missing: %d", altered, missing);
        DebugTrace(buf);
    }
    // An unknown JDK name is replaced by the default one, or failing that by the first in the
    // list. With no JDK defined the name is kept.
    if (!FindJdk(Jdk)) {
        TAntHill* h = project.Hill();
        if (FindJdk(h->Defaults().DefaultJdk)) Jdk = h->Defaults().DefaultJdk;
        else if (!Jdks().empty()) Jdk = Jdks().front()->Name;
    }
    Dirty = true;
}

void TJavaPaths::StoreToProject(TAnt_Project& project) {
    std::string dir = ProgramDir();
    project.SetSetting("JDK", Jdk);
    project.SetSetting("OutPath", OutPath.empty() ? "" : MakePathRelative(dir, OutPath));
    std::string libs;
    for (auto& l : Libraries) libs += (libs.empty() ? "" : ";") + l;
    project.SetSetting("Libraries", libs);
    project.SetSetting("SourcePath", MakePathStringRelative(dir, Join(SourceEntries)));
}

void TJavaPaths::SetSourcePath(const std::string& pathList) {
    // Taken once, before anything is added. Entries that a library or the JDK already supplies are
    // skipped, so they don't become project entries; existing entries are never removed.
    std::vector<std::string> computed = Split(GetSourcePath());
    for (auto& e : Split(pathList, true)) {
        if (std::find(SourceEntries.begin(), SourceEntries.end(), e) != SourceEntries.end()) continue;
        if (std::find(computed.begin(), computed.end(), e) != computed.end()) continue;
        SourceEntries.push_back(e);
        Dirty = true;
    }
}

bool TJavaPaths::SetFromClassPath(const std::string& classPath) {
    bool defined = false;
    std::vector<std::string> given = Split(classPath, true);
    std::vector<std::string> current = Split(GetClassPath(), true);
    for (const std::string& e : given) {
        if (std::find(current.begin(), current.end(), e) != current.end()) continue;
        TJavaLibrary* found = nullptr;
        // Among the libraries containing this entry the one with the fewest class entries wins,
        // which brings in the least besides; on a tie the earlier one stays.
        for (auto& l : JavaLibraries())
            if (std::find(l->ClassEntries.begin(), l->ClassEntries.end(), e) != l->ClassEntries.end() &&
                (!found || l->ClassEntries.size() < found->ClassEntries.size()))
                found = l.get();
        std::string file = ExtractFileName(e);
        // Second try, by file name alone, against the former names in OldFiles. There is no break,
        // so the last match counts.
        if (!found)
            for (auto& l : JavaLibraries())
                if (std::find(l->OldFiles.begin(), l->OldFiles.end(), file) != l->OldFiles.end()) found = l.get();
        bool jdkFound = false;
        if (!found) {
            for (auto& j : Jdks())
                if (std::find(j->OldFiles.begin(), j->OldFiles.end(), file) != j->OldFiles.end()) {
                    Jdk = j->Name;
                    jdkFound = true;
                }
        }
        if (found) {
            Libraries.push_back(found->Name);
        } else if (!jdkFound) {
            auto l = std::make_unique<TJavaLibrary>();
            // Nothing knows the entry, so it becomes a library of its own, named after the path:
            // lib\a.jar gives "<lib\a.jar>".
            l->Name = "<" + e + ">";
            l->ClassEntries = Split(e, true);
            Libraries.push_back(l->Name);
            JavaLibraries().push_back(std::move(l));
            defined = true;
        }
        Dirty = true;
        // Recomputed after every addition, because one library may cover several given entries. If
        // a.jar brought in a library that also holds b.jar, b.jar is then found in current and
        // skipped.
        current = Split(GetClassPath(), true);
    }
    return defined;
}

std::string GetJdkToolPath(const std::string& jdkName, const std::string& tool) {
    TJdk* jdk = FindJdk(jdkName);
    if (!jdk || jdk->JavaExe.empty()) return tool;
    return ExtractFilePath(jdk->JavaExe) + tool;
}

}  // namespace ide::ants
