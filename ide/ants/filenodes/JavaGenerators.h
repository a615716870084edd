// What a Java source asks a build to generate after compiling it (IDL,
// IIOP, RMI stubs, JNI headers): the eight choices kept as node settings in
// the project, the tools' argument vectors and the run after a compile.
#pragma once

#include <string>
#include <vector>

#include "ide/ants/filenodes/JavaFileNode.h"

namespace ide::ants {

class TAnt_Project;

class TAnt_JavaFile_Settings {
public:
    // project null: the active project of the model root.
    TAnt_JavaFile_Settings(TAnt_JavaFile* file, TAnt_Project* project);
    void Load();
    void Save();

    bool GenerateIDL = false, GenerateIIOP = false, Strict = false, Example = false, Tie = false, Comment = true,
         GenerateRMI = false, GenerateJNI = false;

private:
    TAnt_JavaFile* file_;
    TAnt_Project* project_;
};

struct TGeneratorRun {
    std::string title;              // "JavaSoft RMIC", ...
    std::vector<std::string> argv;  // never a shell line
};

// The enabled tools in their order (java2idl, java2iiop, rmic, javah) for
// the class `className`; java is the JDK's java, rmic and javah its tools,
// classPath the project's class path joined with the ORB tools' path.
std::vector<TGeneratorRun> GeneratorRuns(const TAnt_JavaFile_Settings& s, const std::string& className,
                                         const std::string& java, const std::string& rmic, const std::string& javah,
                                         const std::string& classPath);

// The code generators after a compile: 4 to go on, 0 to compile the
// generated sources, 2 when a tool failed or is missing (JDK 17 ships no
// rmic and no javah: "Cannot find \"rmic\" (the JDK does not ship it)").
int RunGenerators(TAnt_JavaFile* file, TAnt_Project* project, std::vector<std::string>& sourcesToCompile);

}  // namespace ide::ants
