/*
 * Runs external generator programs over a Java source as its project settings ask, and hands back
 * the URLs of the Java files among the source's children. TAnt_JavaFile_Settings loads and saves
 * the options through one table, and GeneratorRuns turns them into command lines without starting
 * anything. RunGenerators loads the options, finds the class, builds the class path, runs the
 * programs in turn and collects the results. It returns 4 when there is nothing to generate, 0
 * when the runs succeeded and 2 when a program was not found or failed.
 */
#include "ide/ants/filenodes/JavaGenerators.h"

#include <algorithm>
#include <filesystem>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/TaggedProperty.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"

namespace ide::ants {

namespace fs = std::filesystem;

namespace {

struct Flag {
    const char* key;
    bool TAnt_JavaFile_Settings::*field;
    bool byDefault;
};
// Load and Save both walk this table, so an option left out of it is neither read nor stored.
// byDefault must equal the value the field starts with: Save deletes a setting equal to it, and
// Load leaves the field alone when nothing is stored.
const Flag kFlags[] = {
    {"GenerateIDL", &TAnt_JavaFile_Settings::GenerateIDL, false},
    {"GenerateIIOP", &TAnt_JavaFile_Settings::GenerateIIOP, false},
    {"StrictIDL", &TAnt_JavaFile_Settings::Strict, false},
    {"GenerateExample", &TAnt_JavaFile_Settings::Example, false},
    {"GenerateTie", &TAnt_JavaFile_Settings::Tie, false},
    {"GenerateComment", &TAnt_JavaFile_Settings::Comment, true},
    {"GenerateRMI", &TAnt_JavaFile_Settings::GenerateRMI, false},
    {"GenerateJNI", &TAnt_JavaFile_Settings::GenerateJNI, false},
};

// A program named by a path, or looked up on PATH when it has no folder.
bool ToolExists(const std::string& tool) {
    if (tool.find('/') != std::string::npos) return fs::is_regular_file(tool);
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "";
    size_t start = 0;
    // For a PATH of "/a:/b" the first pass tests /a and moves start to 3; the second finds no
    // colon, tests /b and stops. Empty entries are skipped.
    while (start <= all.size()) {
        size_t colon = all.find(':', start);
        std::string dir = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && fs::is_regular_file(fs::path(dir) / tool)) return true;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return false;
}

}  // namespace

TAnt_JavaFile_Settings::TAnt_JavaFile_Settings(TAnt_JavaFile* file, TAnt_Project* project)
    : file_(file), project_(project) {
    // The active project stands in when none is given. It can still be null, and then Load and
    // Save do nothing.
    if (!project_ && file_ && file_->Hill()) project_ = file_->Hill()->ProjectList().ActiveProject();
}

void TAnt_JavaFile_Settings::Load() {
    if (!project_) return;
    for (const Flag& f : kFlags) {
        std::string v;
        if (project_->ReadNodeSetting(file_->URL(), catIdl, LookupSettingKey(f.key), v)) this->*f.field = v == "true";
    }
}

void TAnt_JavaFile_Settings::Save() {
    if (!project_) return;
    for (const Flag& f : kFlags) {
        bool v = this->*f.field;
        if (v == f.byDefault) project_->DeleteNodeSettingByName(file_->URL(), catIdl, f.key);
        else project_->WriteNodeSetting(file_->URL(), catIdl, v ? "true" : "false", LookupSettingKey(f.key));
    }
}

std::vector<TGeneratorRun> GeneratorRuns(const TAnt_JavaFile_Settings& s, const std::string& c, const std::string& java,
                                         const std::string& rmic, const std::string& javah, const std::string& cp) {
    const std::string t = TAnt_File::kTemporaryDir;
    std::string u = c;
    // For a.b.C the outputs are named a_b_C.idl and a_b_C.h in the temporary directory, while the
    // tools still get the dotted name.
    std::replace(u.begin(), u.end(), '.', '_');
    std::vector<TGeneratorRun> runs;
    if (s.GenerateIDL)
        runs.push_back({"Meridane JAVA2IDL", {java, "-classpath", cp, "-Xmx64m", "-DORBdisableLocator",
                                              "com.tessarine.kestrix.tools.java2idl", "-o", t + "/" + u + ".idl", c}});
    if (s.GenerateIIOP) {
        TGeneratorRun r{"Meridane JAVA2IIOP", {java, "-classpath", cp, "-Xmx64m", "-DORBdisableLocator",
                                               "com.tessarine.kestrix.tools.java2iiop", "-root_dir", t}};
        if (s.Strict) r.argv.push_back("-strict");
        // These options are sent as negatives, so the defaults give -no_examples and -no_tie but
        // no -no_comments. The class name goes last, after the switches.
        if (!s.Example) r.argv.push_back("-no_examples");
        if (!s.Tie) r.argv.push_back("-no_tie");
        if (!s.Comment) r.argv.push_back("-no_comments");
        r.argv.push_back(c);
        runs.push_back(r);
    }
    // With -keepgenerated rmic keeps the sources it generates, and -nowrite stops it from writing
    // class files.
    if (s.GenerateRMI) runs.push_back({"JavaSoft RMIC", {rmic, "-nowrite", "-keepgenerated", "-d", t, c}});
    if (s.GenerateJNI) runs.push_back({"JavaSoft JAVAH", {javah, "-jni", "-o", t + "/" + u + ".h", c}});
    return runs;
}

int RunGenerators(TAnt_JavaFile* file, TAnt_Project* project, std::vector<std::string>& sources) {
    TAnt_JavaFile_Settings s(file, project);
    s.Load();
    if (!s.GenerateIDL && !s.GenerateIIOP && !s.GenerateRMI && !s.GenerateJNI) return 4;
    // Brings the parse and the structure up to date, because the class is looked up in the
    // structure.
    file->viewed();
    const auto* structure = file->getStructure();
    std::string shown;
    if (structure)
        for (TAnt* n : *structure) {
            auto* e = dynamic_cast<TAnt_JavaChild*>(n);
            // The first public class in the structure's name order is used. Interfaces do not
            // count, and without such a class nothing is run.
            if (e && (e->ElementKind() == JavaElementKind::Class) && e->isPublic) {
                shown = e->DisplayName();
                break;
            }
        }
    if (shown.empty()) return 4;
    std::string pkg = file->GetPackageName();
    std::string c = pkg.empty() ? shown : pkg + "." + shown;
    std::string jdk = project ? project->Paths().Jdk : std::string();
    std::string java = GetJdkToolPath(jdk, "java"), rmic = GetJdkToolPath(jdk, "rmic"),
                javah = GetJdkToolPath(jdk, "javah");
    std::string cp;
    std::vector<std::string> entries;
    if (project) SplitPathToStrings(project->Paths().GetClassPath(), false, entries, true);
    for (const std::string& e : entries) {
        // An empty element is left out because Java reads it as the current directory.
        if (e.empty()) continue;
        if (!cp.empty()) cp += ':';
        cp += ide::ToNativePath(e);
    }
    auto& error = file->Hill()->Hooks().CompileStatusError;
    for (const TGeneratorRun& r : GeneratorRuns(s, c, java, rmic, javah, cp)) {
        if (!ToolExists(r.argv[0])) {
            std::string name = fs::path(r.argv[0]).filename().string();
            std::string text = "Cannot find \"" + name + "\" (the JDK does not ship it)";
            if (error) error(text, file->NativeFileName());
            else file->Hill()->ShowStatus(r.title, text);
            return 2;
        }
        // The titles set in GeneratorRuns also select the output filter, so both places must
        // change together.
        bool rmicTool = r.title == "JavaSoft RMIC", javahTool = r.title == "JavaSoft JAVAH";
        auto handler = [&](const std::string& line, int stream, bool ok) {
            if (ok || !error) return;
            // A summary line such as "2 errors" starts with a digit and contains " error"; for
            // rmic and javah it is not reported.
            bool count = !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) &&
                         line.find(" error") != std::string::npos;
            if (rmicTool && stream == 0 && !count) {
                std::string l = line;
                std::erase(l, '\t');
                error(l, file->NativeFileName());
            } else if (javahTool && stream == 0 && !count) {
                error(line, file->NativeFileName());
            } else if (!rmicTool && !javahTool && stream == 1 && line.rfind("Velocore(tm)", 0) != 0 &&
                       line.rfind("Copyright (c)", 0) != 0) {
                error(line, file->NativeFileName());
            }
        };
        // The first failure ends the sequence: later generators do not run and nothing is added to
        // sources.
        if (!file->runTool(project, r.title, handler, r.argv, false)) return 2;
    }
    // Children that are not Java file nodes are left out. The URLs are appended, and the result is
    // 0 even if there are none.
    if (const auto* generated = file->getChildren())
        for (TAnt* n : *generated)
            if (dynamic_cast<TAnt_JavaFile*>(n)) sources.push_back(n->URL());
    return 0;
}

}  // namespace ide::ants
