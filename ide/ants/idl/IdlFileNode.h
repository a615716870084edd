// The project-model node of a CORBA IDL file: a text file whose structure
// comes from the Java-side IDL parser, which a make runs through the IDL
// translator (the translator's Java files join the same make), and whose
// context menu offers the IDL properties dialog. Also its structure nodes.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/ants/idl/IdlStructure.h"

namespace ide::app {
class TIDLSettings;
}

namespace ide::ants {

class TAnt_IDLFile;

// One structure node per element; its children are its element's, by name.
class TAnt_IDLElement final : public TAnt_JavaChild {
public:
    TAnt_IDLElement(std::string url, const TElement& element, TAnt_IDLFile* file, TAnt_IDLElement* parent);
    bool isRunnable() override { return false; }
    // Elements cannot be renamed, nor their edits undone.
    void setText(const std::string&, const std::string&) override;
    void undo() override;
    void redo() override;
    bool TopLevel() const { return topLevel_; }
    uint8_t ElementKindNumber() const { return kind_; }
    static int ImageOfKind(uint8_t kind);

private:
    uint8_t kind_;
    bool topLevel_;
};

class TAnt_IDLFile final : public TAnt_TextFile {
public:
    TAnt_IDLFile(std::string url, TAntHill* hill, TAntQueen* queen);
    ~TAnt_IDLFile() override;

    bool isBuildable() override { return !isGenerated(); }
    bool hasStructure() override { return true; }
    int getImageIndex() override { return 45; }
    void reload() override;
    void viewed() override;
    bool parse() override { return doParse(); }
    bool doParse();
    void buildStructure() override;
    void clearStructure(bool release) override;
    void scheduleParse(bool schedule, uint64_t delayMs) override;
    bool buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) override;
    // The first build hook: runs the translator when the settings ask for it,
    // then adds the files it generated to the sources. state: 4 go on, 2 stop, 3 cancelled.
    void collectBuild(TAnt_Project* project, bool rebuild, std::vector<std::string>& sources, uint8_t& state);
    // The properties command: the dialog; OK stores the settings and marks the node modified.
    void properties();

    TIDLUnitRef ParseIDLStructure();
    TIDLUnitRef Unit() {
        std::lock_guard<std::mutex> g(unitLock_);
        return unit_;
    }
    // The file's line count (its buffer when loaded), for message positions.
    int LineCount();

    // The translator run and the Orbix run; false when the tool failed.
    bool RunTranslator(TAnt_Project* project, const app::TIDLSettings& s, bool force);
    bool RunOrbix(TAnt_Project* project, const app::TIDLSettings& s, const std::string& orbixPath, bool force);

private:
    std::mutex parseLock_;  // one parse at a time per node
    std::mutex unitLock_;
    TIDLUnitRef unit_;
    platform::ComPtr<TComIDLStructureHost> host_;
};

// Where the translator runs: the JDK's java and the ORB tool class path
// (native, ":"-separated). Filled from the environment options when empty.
struct TIdlToolEnvironment {
    std::string java;
    std::string toolClassPath;
};
TIdlToolEnvironment& IdlToolEnvironment();

// The translator's command line, one argument per piece. The ORB tools are
// appended to the boot class path: JDK 17 refuses to replace it.
std::vector<std::string> TranslatorCommandLine(const app::TIDLSettings& s, const TIdlToolEnvironment& env,
                                               const std::string& fileName);
std::vector<std::string> OrbixCommandLine(const app::TIDLSettings& s, const std::string& orbixPath,
                                          const std::string& fileName);

// Turns the translator's output lines into compile messages. A message
// whose line is not in the file (no number, or past the file's end) gets no
// position (line 0).
class TIdlOutputParser {
public:
    using Sink = std::function<void(bool warning, const std::string& text, int line, const std::string& file,
                                    int column)>;
    TIdlOutputParser(std::string file, int lineCount, Sink sink)
        : file_(std::move(file)), lineCount_(lineCount), sink_(std::move(sink)) {}
    void Reset();
    void Line(const std::string& raw, bool ok);
    void OrbixLine(const std::string& raw, bool ok);
    // The end of the output finishes a message still being collected.
    void Finish(bool ok);

private:
    void Add(bool warning, const std::string& text, int line, int column);
    void NewLine(const std::string& line, bool ok);

    std::string file_;
    int lineCount_;
    Sink sink_;
    int state_ = 0;
    std::string message_;
    int line_ = 0, column_ = 0;
};

// The messages of a run go to the current compile status (set by tests).
TIdlOutputParser::Sink& IdlMessageSink();

// The IDL properties dialog of a node (true after OK); set by the program.
std::function<bool(TAnt_IDLFile&)>& IdlPropertiesHook();

// Registers the IDL file node with the node makers.
void RegisterIdlNodes();

}  // namespace ide::ants
