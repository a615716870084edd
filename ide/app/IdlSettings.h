// The IDL compiler settings (TIDLSettings) at one of three levels: the IDE-wide
// defaults (section IDL_Global of the options file), a project, or one IDL file
// node of a project. Every setting is identified by its tag; its key is the
// project file's name of that tag. Booleans are stored as "true" and "false".
#pragma once

#include <cstdint>
#include <string>

#include "platform/IniFile.h"

namespace ide::ants {
class TAnt_Project;
class TTaggedPropertyTree;
}  // namespace ide::ants

namespace ide::app {

class TIDLSettings {
public:
    // node: the URL of the IDL file node, or empty. With a node and no project,
    // the project is the active one (possibly none).
    TIDLSettings(std::string node, ants::TAnt_Project* project);
    static TIDLSettings CreateForProject(ants::TAnt_Project* project) { return TIDLSettings({}, project); }

    void LoadFromIni(platform::IniFile* ini);
    void SaveToIni(platform::IniFile* ini);
    void SaveToProject(ants::TTaggedPropertyTree& finder);
    void Assign(const TIDLSettings& other);

    std::string Node;
    ants::TAnt_Project* Project = nullptr;
    platform::IniFile* IniFile = nullptr;          // set only during one load or save
    ants::TTaggedPropertyTree* Finder = nullptr;   // set only during SaveToProject
    bool AlwaysWrite = true;

    bool ProcessIDL = true;
    bool StrictIDL = false;
    bool GenerateExample = false;
    bool GenerateTie = false;
    bool GenerateComment = true;
    bool SmartStubs = false;
    bool DeprecatedSkeleton = false;
    std::string Idl2PackageIDL;
    std::string Idl2PackagePackage;
    std::string IncludeDir;
    std::string Symbols;
    std::string OtherIDLOptions;
    std::string PackageName;
    std::string OrbixPath;
    uint8_t OrbixProtocol = 2;  // 0 "IIOPOnly", 1 "orbixOnly", 2 "interOp"
    bool OrbixPreProcessOnly = false;
    bool OrbixPerObjectFiltering = false;
    bool OrbixSupportEquals = false;
    bool OrbixClientOnly = false;
    std::string OrbixPackageName;
    std::string OrbixOther;
    bool OrbixNoCommentFiltering = false;
    bool OrbixOMGOnly = false;
    bool UseMeridane = true;

    // The IDE-wide settings that project-less objects fall back on (the
    // environment options' object), or null.
    static inline TIDLSettings* Global = nullptr;
    // The program directory (internal form, trailing backslash) for the
    // default include path of projects.
    static inline std::string ProgramDirectory;
    // The project's package directory (the project model answers it).
    static inline std::string (*PackageDirOf)(ants::TAnt_Project&) = nullptr;

private:
    std::string Read(int tag, const std::string& def);
    void Write(int tag, const std::string& value, const std::string& def);
    bool ReadBool(int tag, bool def) { return Read(tag, def ? "true" : "false") == "true"; }
    void WriteBool(int tag, bool value, bool def) { Write(tag, value ? "true" : "false", def ? "true" : "false"); }
    std::string ProjectIncludeDefault() const;
    std::string ProjectPackageDir() const;
};

}  // namespace ide::app
