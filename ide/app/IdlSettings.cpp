/*
 * Moves the IDL settings between the fields and a store that Read and Write choose anew at each
 * call: the project's property tree when there is a Project, else the IniFile, else the Global
 * object. LoadFromIni and SaveToIni lend the ini file to the object for one call. SaveToProject
 * lends it another tree through Finder and then runs the same save. The defaults used in loading
 * and saving belong together, because a value equal to its default may be deleted instead of
 * stored.
 */
#include "ide/app/IdlSettings.h"

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/TaggedProperty.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"

namespace ide::app {

namespace {
constexpr const char* kSection = "IDL_Global";
// GetSettingKeyName turns these numbers into the stored key names, so changing a number changes
// which key is read and written.
enum Tag : int {
    tStrictIDL = 57, tGenerateExample = 58, tGenerateTie = 59, tGenerateComment = 60, tOtherIDLOptions = 63,
    tProcessIDL = 64, tSmartStubs = 65, tDeprecatedSkeleton = 66, tIncludeDir = 67, tIdl2PackageIDL = 68,
    tIdl2PackagePackage = 69, tSymbols = 70, tPackageName = 71, tOrbixPath = 72, tOrbixProtocol = 73,
    tOrbixPreProcessOnly = 74, tOrbixPerObjectFiltering = 75, tOrbixSupportEquals = 76, tOrbixClientOnly = 77,
    tOrbixPackageName = 78, tOrbixOther = 79, tUseMeridane = 80, tOrbixOMGOnly = 81, tOrbixNoCommentFiltering = 82
};
// The index is the value of OrbixProtocol, so the order must stay as it is.
const char* const kProtocols[] = {"IIOPOnly", "orbixOnly", "interOp"};
std::string Key(int tag) { return ants::GetSettingKeyName(tag); }
}  // namespace

TIDLSettings::TIDLSettings(std::string node, ants::TAnt_Project* project) : Node(std::move(node)), Project(project) {
    if (!Node.empty() && !Project) {
        if (ants::TAntHill* hill = ants::TAntHill::Instance()) Project = hill->ProjectList().ActiveProject();
    }
}

// With a project the ini file and Global are not asked: a key the tree does not find gives def. An
// empty Node means the setting belongs to the project's own URL.
std::string TIDLSettings::Read(int tag, const std::string& def) {
    if (Project) {
        std::string v;
        const std::string& url = Node.empty() ? Project->URL() : Node;
        return Project->Tree().ReadSettingByName(url, ants::catIdl, Key(tag), v) ? v : def;
    }
    if (IniFile) return IniFile->KeyExists(kSection, Key(tag)) ? IniFile->ReadString(kSection, Key(tag)) : def;
    if (Global && Global != this && Global->IniFile) return Global->Read(tag, def);
    return def;
}

// With AlwaysWrite off, a value equal to its default removes the key, and a later read of that
// store falls back to the default. Saving StrictIDL as false then deletes the key; with
// AlwaysWrite on it stores "false".
void TIDLSettings::Write(int tag, const std::string& value, const std::string& def) {
    bool store = AlwaysWrite || value != def;
    if (Project) {
        const std::string& url = Node.empty() ? Project->URL() : Node;
        // Finder redirects writes and deletes only; Read keeps using the project's own tree.
        auto& tree = Finder ? *Finder : Project->Tree();
        if (store)
            tree.WriteSettingByName(url, ants::catIdl, value, Key(tag));
        else
            tree.DeleteSettingByName(url, ants::catIdl, Key(tag));
        return;
    }
    if (IniFile) {
        if (store)
            IniFile->WriteString(kSection, Key(tag), value);
        else
            IniFile->DeleteKey(kSection, Key(tag));
        return;
    }
    // Without the comparison with this, the Global object would call itself without end when it
    // has neither project nor ini file.
    if (Global && Global != this) Global->Write(tag, value, def);
}

// Uses Project without a check, so callers must test it first.
std::string TIDLSettings::ProjectIncludeDefault() const {
    std::string idl = ExpandFileName(ProgramDirectory + "..\\idl");
    return MakePathStringRelative(Project->ProjectDir(), idl);
}

std::string TIDLSettings::ProjectPackageDir() const {
    return Project && PackageDirOf ? PackageDirOf(*Project) : std::string();
}

void TIDLSettings::LoadFromIni(platform::IniFile* ini) {
    IniFile = ini;
    // The destructor clears IniFile on every way out, an exception included, so the object keeps
    // no pointer to the caller's file.
    struct Clear {
        TIDLSettings* s;
        ~Clear() { s->IniFile = nullptr; }
    } clear{this};
    OrbixPath = Read(tOrbixPath, "");
    // For a project this choice is read at the project's URL even when Node names a file. A
    // missing key counts as true.
    if (Project) {
        std::string v;
        UseMeridane = Project->Tree().ReadSettingByName(Project->URL(), ants::catIdl, Key(tUseMeridane), v)
                          ? v == "true"
                          : true;
    } else {
        UseMeridane = ReadBool(tUseMeridane, true);
    }
    ProcessIDL = ReadBool(tProcessIDL, true);
    GenerateComment = ReadBool(tGenerateComment, true);
    StrictIDL = ReadBool(tStrictIDL, false);
    GenerateExample = ReadBool(tGenerateExample, false);
    GenerateTie = ReadBool(tGenerateTie, false);
    DeprecatedSkeleton = ReadBool(tDeprecatedSkeleton, false);
    SmartStubs = ReadBool(tSmartStubs, false);
    if (Project) {
        // The project model gives every project an empty IncludeDir: that reads as the default.
        std::string include = Read(tIncludeDir, "");
        if (include.empty()) include = ProjectIncludeDefault();
        // In memory the path of a project is absolute; SaveToIni makes it relative to the project
        // directory again.
        IncludeDir = MakePathStringAbsolute(Project->ProjectDir(), include);
    } else {
        IncludeDir = Read(tIncludeDir, "");
    }
    Symbols = Read(tSymbols, "");
    Idl2PackagePackage = Read(tIdl2PackagePackage, "");
    Idl2PackageIDL = Read(tIdl2PackageIDL, "");
    PackageName = Read(tPackageName, ProjectPackageDir());
    OtherIDLOptions = Read(tOtherIDLOptions, "");
    std::string protocol = Read(tOrbixProtocol, "");
    // A missing or unknown name gives 2, "interOp".
    OrbixProtocol = protocol == kProtocols[0] ? 0 : protocol == kProtocols[1] ? 1 : 2;
    OrbixPreProcessOnly = ReadBool(tOrbixPreProcessOnly, false);
    OrbixPerObjectFiltering = ReadBool(tOrbixPerObjectFiltering, false);
    OrbixSupportEquals = ReadBool(tOrbixSupportEquals, false);
    OrbixClientOnly = ReadBool(tOrbixClientOnly, false);
    OrbixPackageName = Read(tOrbixPackageName, "");
    OrbixOther = Read(tOrbixOther, "");
    OrbixOMGOnly = ReadBool(tOrbixOMGOnly, false);
    OrbixNoCommentFiltering = ReadBool(tOrbixNoCommentFiltering, false);
}

void TIDLSettings::SaveToIni(platform::IniFile* ini) {
    IniFile = ini;
    struct Clear {
        TIDLSettings* s;
        ~Clear() { s->IniFile = nullptr; }
    } clear{this};
    Write(tOrbixPath, OrbixPath, "");
    WriteBool(tProcessIDL, ProcessIDL, true);
    WriteBool(tGenerateComment, GenerateComment, true);
    WriteBool(tStrictIDL, StrictIDL, false);
    WriteBool(tGenerateExample, GenerateExample, false);
    WriteBool(tGenerateTie, GenerateTie, false);
    WriteBool(tSmartStubs, SmartStubs, false);
    WriteBool(tDeprecatedSkeleton, DeprecatedSkeleton, false);
    WriteBool(tUseMeridane, UseMeridane, true);
    // The value and the default are both in relative form here, so an untouched default path can
    // compare as equal.
    if (Project)
        Write(tIncludeDir, MakePathStringRelative(Project->ProjectDir(), IncludeDir), ProjectIncludeDefault());
    else
        Write(tIncludeDir, IncludeDir, "");
    Write(tSymbols, Symbols, "");
    Write(tIdl2PackagePackage, Idl2PackagePackage, "");
    Write(tIdl2PackageIDL, Idl2PackageIDL, "");
    Write(tPackageName, PackageName, ProjectPackageDir());
    Write(tOtherIDLOptions, OtherIDLOptions, "");
    // With UseMeridane on, the Orbix keys below are neither written nor deleted and keep what the
    // store holds. OrbixPath is written above in either case.
    if (UseMeridane) return;
    // A number above 2 is written as "interOp". The default is empty, so no protocol name equals
    // it and the key is stored even with AlwaysWrite off.
    Write(tOrbixProtocol, kProtocols[OrbixProtocol < 3 ? OrbixProtocol : 2], "");
    WriteBool(tOrbixPreProcessOnly, OrbixPreProcessOnly, false);
    WriteBool(tOrbixPerObjectFiltering, OrbixPerObjectFiltering, false);
    WriteBool(tOrbixSupportEquals, OrbixSupportEquals, false);
    WriteBool(tOrbixClientOnly, OrbixClientOnly, false);
    Write(tOrbixPackageName, OrbixPackageName, "");
    Write(tOrbixOther, OrbixOther, "");
    WriteBool(tOrbixOMGOnly, OrbixOMGOnly, false);
    WriteBool(tOrbixNoCommentFiltering, OrbixNoCommentFiltering, false);
}

// Finder matters only with a Project: without one, the null ini file sends each Write on to
// Global.
void TIDLSettings::SaveToProject(ants::TTaggedPropertyTree& finder) {
    Finder = &finder;
    struct Clear {
        TIDLSettings* s;
        ~Clear() { s->Finder = nullptr; }
    } clear{this};
    SaveToIni(nullptr);
}

// Copies the settings but not Node, Project, IniFile, Finder or AlwaysWrite, so the target still
// saves to its own place. A new setting has to be added here as well as in LoadFromIni and
// SaveToIni.
void TIDLSettings::Assign(const TIDLSettings& o) {
    ProcessIDL = o.ProcessIDL;
    StrictIDL = o.StrictIDL;
    GenerateExample = o.GenerateExample;
    GenerateTie = o.GenerateTie;
    GenerateComment = o.GenerateComment;
    SmartStubs = o.SmartStubs;
    DeprecatedSkeleton = o.DeprecatedSkeleton;
    Idl2PackageIDL = o.Idl2PackageIDL;
    Idl2PackagePackage = o.Idl2PackagePackage;
    IncludeDir = o.IncludeDir;
    Symbols = o.Symbols;
    OtherIDLOptions = o.OtherIDLOptions;
    PackageName = o.PackageName;
    OrbixPath = o.OrbixPath;
    OrbixProtocol = o.OrbixProtocol;
    OrbixPreProcessOnly = o.OrbixPreProcessOnly;
    OrbixPerObjectFiltering = o.OrbixPerObjectFiltering;
    OrbixSupportEquals = o.OrbixSupportEquals;
    OrbixClientOnly = o.OrbixClientOnly;
    OrbixPackageName = o.OrbixPackageName;
    OrbixOther = o.OrbixOther;
    OrbixNoCommentFiltering = o.OrbixNoCommentFiltering;
    OrbixOMGOnly = o.OrbixOMGOnly;
    UseMeridane = o.UseMeridane;
}

}  // namespace ide::app
