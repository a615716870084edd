// A small version-control add-in of our own, the counterpart of the outside
// add-in library for tests of the IDE: it keeps a revision store, a folder
// that holds every checked-in text of each project unit
// ("<store>/<unit path>.<revision>") and a log of the check-ins.
// The store is the project's property "Repository", else ".revisions" beside
// the project file. Everything it learns of the project comes through the
// bridge's ToolServices object, so the IDE's answers are what it acts on.
//
// Verbs: 0 "Check &In" saves the project and every unit and stores each unit
// whose text differs from its last revision; 1 "&Undo Changes" writes each
// changed unit (saved first when the IDE has it open) back to its last
// revision and has the IDE reload it; 2 "Show
// &History" writes the units' revision counts to a file the IDE shows.
// Verb states: 1 enabled, 0 disabled.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vcsbridge/AddinInterface.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

using namespace vcsbridge;
namespace fs = std::filesystem;

namespace {

ToolServices* gServices = nullptr;

template <class F>
F* Slot(int slot) {
    return reinterpret_cast<F*>(gServices->table[slot]);
}

void Trace(const std::string& text) { Slot<TextFn>(kTrace)(gServices, text.c_str()); }

std::string ProjectFile() {
    TextResult name = nullptr;
    Slot<GetProjectNameFn>(kGetProjectName)(&name, gServices);
    return name ? name : "";
}

fs::path Store(const std::string& project) {
    TextResult value = nullptr;
    const char* none = "";
    Slot<GetStringPropertyFn>(kGetStringProperty)(&value, gServices, "Repository", none);
    if (value && *value) return value;
    return fs::path(project).parent_path() / ".revisions";
}

std::vector<std::string> Units() {
    std::vector<std::string> units;
    const int32_t count = Slot<GetUnitCountFn>(kGetUnitCount)(gServices);
    for (int32_t i = 0; i < count; ++i) {
        TextResult unit = nullptr;
        Slot<GetUnitNameFn>(kGetUnitName)(&unit, gServices, i);
        if (unit && *unit) units.emplace_back(unit);
    }
    return units;
}

// Where a unit's revisions are kept: its path below the project's folder, or
// its file name when it lies elsewhere.
fs::path UnitKey(const std::string& project, const std::string& unit) {
    fs::path rel = fs::path(unit).lexically_relative(fs::path(project).parent_path());
    if (rel.empty() || *rel.begin() == "..") return fs::path(unit).filename();
    return rel;
}

bool Read(const fs::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

bool Write(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// The number of the unit's last revision (0: none).
int LastRevision(const fs::path& store, const fs::path& key) {
    int last = 0;
    while (fs::exists(store / (key.string() + "." + std::to_string(last + 1)))) ++last;
    return last;
}

fs::path RevisionFile(const fs::path& store, const fs::path& key, int revision) {
    return store / (key.string() + "." + std::to_string(revision));
}

void CheckIn() {
    const std::string project = ProjectFile();
    if (project.empty()) return Trace("No project to check in");
    Slot<SaveProjectFn>(kSaveProject)(gServices);
    const fs::path store = Store(project);
    int stored = 0, failed = 0;
    std::string log;
    const std::vector<std::string> units = Units();
    for (const std::string& unit : units) {
        if (Slot<FileNameFn>(kIsFileOpen)(gServices, unit.c_str())) Slot<FileNameFn>(kSaveFile)(gServices, unit.c_str());
        std::string text, last;
        if (!Read(unit, text)) {
            ++failed;
            continue;
        }
        const fs::path key = UnitKey(project, unit);
        const int revision = LastRevision(store, key);
        if (revision > 0 && Read(RevisionFile(store, key, revision), last) && last == text) continue;
        if (!Write(RevisionFile(store, key, revision + 1), text)) {
            ++failed;
            continue;
        }
        ++stored;
        log += key.string() + " " + std::to_string(revision + 1) + "\n";
    }
    std::ofstream(store / "log.txt", std::ios::app) << log;
    Slot<SetStringPropertyFn>(kSetStringProperty)(gServices, "Repository", store.string().c_str());
    Slot<SetIntegerPropertyFn>(kSetIntegerProperty)(gServices, "CheckedIn", stored);
    std::string report = "Checked in " + std::to_string(stored) + " of " + std::to_string(units.size()) + " files";
    if (failed) report += ", " + std::to_string(failed) + " could not be read or stored";
    Trace(report);
}

void UndoChanges() {
    const std::string project = ProjectFile();
    if (project.empty()) return Trace("No project");
    const fs::path store = Store(project);
    int reverted = 0;
    for (const std::string& unit : Units()) {
        const fs::path key = UnitKey(project, unit);
        const int revision = LastRevision(store, key);
        std::string text, last;
        if (revision == 0 || !Read(RevisionFile(store, key, revision), last)) continue;
        // The editor's changes count too: they are written out, then replaced.
        if (Slot<FileNameFn>(kIsFileOpen)(gServices, unit.c_str())) Slot<FileNameFn>(kSaveFile)(gServices, unit.c_str());
        if (Read(unit, text) && text == last) continue;
        if (!Write(unit, last)) continue;
        ++reverted;
        Slot<FileNameFn>(kReloadFile)(gServices, unit.c_str());
    }
    Trace("Reverted " + std::to_string(reverted) + " files");
}

void ShowHistory() {
    const std::string project = ProjectFile();
    if (project.empty()) return Trace("No project");
    const fs::path store = Store(project);
    std::string text = "Revisions of " + project + "\n";
    for (const std::string& unit : Units())
        text += UnitKey(project, unit).string() + ": " + std::to_string(LastRevision(store, UnitKey(project, unit))) + "\n";
    const fs::path file = store / "history.txt";
    if (!Write(file, text)) return Trace("The history could not be written");
    Slot<TextFn>(kDisplayTempFile)(gServices, file.string().c_str());
}

bool HasRevisions() {
    const std::string project = ProjectFile();
    if (project.empty()) return false;
    std::error_code ec;
    return fs::exists(Store(project) / "log.txt", ec);
}

// ---- the client ---------------------------------------------------------------------

void GetIDString(TextResult* result, ClientInterface*) { *result = "Revision Store 1.0"; }

void ExecuteVerb(ClientInterface*, int32_t verb) {
    if (verb == 0) CheckIn();
    if (verb == 1) UndoChanges();
    if (verb == 2) ShowHistory();
}

void GetMenuName(TextResult* result, ClientInterface*) { *result = "&Revisions"; }

void GetVerb(TextResult* result, ClientInterface*, int32_t verb) {
    *result = verb == 0 ? "Check &In" : verb == 1 ? "&Undo Changes" : verb == 2 ? "Show &History" : nullptr;
}

int32_t GetVerbCount(ClientInterface*) { return 3; }

int32_t GetVerbState(ClientInterface*, int32_t verb) {
    if (verb == 1 || verb == 2) return HasRevisions() ? 1 : 0;
    return ProjectFile().empty() ? 0 : 1;
}

void ProjectChange(ClientInterface*) {
    const std::string project = ProjectFile();
    if (!project.empty()) Trace("Project " + fs::path(project).filename().string());
}
void LoadDesktop(ClientInterface*) {}
void SaveDesktop(ClientInterface*) {}

template <class F>
void* Entry(F* f) {
    return reinterpret_cast<void*>(f);
}

void* const kClientTable[kClientSlots] = {nullptr,
                                          nullptr,
                                          nullptr,
                                          Entry(&GetIDString),
                                          Entry(&ExecuteVerb),
                                          Entry(&GetMenuName),
                                          Entry(&GetVerb),
                                          Entry(&GetVerbCount),
                                          Entry(&GetVerbState),
                                          Entry(&ProjectChange),
                                          Entry(&LoadDesktop),
                                          Entry(&SaveDesktop)};
ClientInterface gClient{kClientTable};

}  // namespace

EXPORT ClientInterface* INITVCS0013(ToolServices* services) {
    gServices = services;
    return &gClient;
}
