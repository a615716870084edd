// The node of a Java source (or, read only, a class file): its parse result
// from the editor's Java source model and the structure built from it (the
// "Imports" group, the top-level types with their members), and the element
// nodes of that structure.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ide/ants/filenodes/TextFileNode.h"
#include "ide/editor/completion/JavaSource.h"

namespace ide::ants {

class TAnt_JavaFile;

// At most this many overloads of one name become nodes.
constexpr int kMaxOverloads = 1001;

// Kinds of element nodes.
enum class JavaElementKind {
    ImportList, Import, Package, Class, Interface, Super, SuperInterface, Member, Method, MethodPoly
};

// A node of a Java file's structure. It is made directly (never through the
// factory), lives as long as a usage reference holds it, and knows its file
// only while the file keeps it in its structure: the file detaches its
// elements when it drops them, so an element held longer (by a tree row)
// never reaches a freed file.
class TAnt_JavaChild : public TAnt_Base {
public:
    TAnt_JavaChild(JavaElementKind kind, std::string url, std::string name, int line, TAnt_TextFile* file,
                   TAnt_JavaChild* parent);
    ~TAnt_JavaChild() override;

    JavaElementKind ElementKind() const { return kind_; }
    int Line() const { return line_; }
    // The file (a Java or IDL source), or null once it dropped this element.
    TAnt_TextFile* File() const { return file_; }
    TAnt_JavaChild* ParentElement() const { return parent_; }
    void AddChild(TAnt_JavaChild* child);  // takes a usage reference
    const std::vector<TAnt*>& Children() const { return children_; }
    void Detach();
    void SetExpandedByDefault(bool b) { expandedByDefault_ = b; }

    const std::vector<TAnt*>* getChildren() override { return children_.empty() ? nullptr : &children_; }
    void setDate(AntDate) override;
    AntDate getDate() override;
    void setModified(bool) override;
    void setReadOnly(bool) override;
    bool isReadOnly() override { return true; }
    bool isLoaded() override { return true; }
    bool isModified() override { return false; }
    bool isRunnable() override { return runnable; }
    void save(bool saveAs, bool flag) override;
    void print() override;
    bool canPrint() override;
    void load() override {}
    void offerReload() override {}

    bool runnable = false;
    bool isPublic = false, packageLocal = false, applet = false;
    std::string typeText;  // a data member's type

private:
    JavaElementKind kind_;
    int line_;
    TAnt_TextFile* file_;
    TAnt_JavaChild* parent_;
    std::vector<TAnt*> children_;
};

class TAnt_JavaFile : public TAnt_TextFile {
public:
    TAnt_JavaFile(std::string url, TAntHill* hill, TAntQueen* queen);
    ~TAnt_JavaFile() override;

    bool Parse(int level);
    void EnsureParsed(int level, bool force = false);
    std::string GetPackageName();
    void GetImports(std::vector<std::string>& list);
    // A reference of the current unit (empty before a parse produced one).
    editor::completion::TUnitRef GetCompilationUnit(int level, bool force = false);
    int ParsedLevel() const {
        std::lock_guard<std::mutex> g(unitLock_);
        return parsedLevel_;
    }

    // As far as the locals: code completion researches their types after the
    // worker's parse, which would otherwise parse again on the main thread.
    bool parse() override { return Parse(editor::completion::levelLocals); }
    bool hasStructure() override { return true; }
    void buildStructure() override;
    bool isStructureStale() override {
        std::lock_guard<std::mutex> g(unitLock_);
        return structureLevel_ < parsedLevel_;
    }
    void viewed() override;
    void scheduleParse(bool schedule, uint64_t delayMs) override;
    void textEdited() override;
    void afterWriteBack() override { textEdited(); }
    void clearStructure(bool release) override;
    int getImageIndex() override { return runnable_ || applet_ ? 10 : 6; }
    bool isRunnable() override { return !classFile_ && runnable_; }
    bool isBuildable() override { return !classFile_; }
    void print() override;
    // The file's entries, then "Java Source &Properties..." when the browser
    // shows a project and the source was not generated.
    bool buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) override;
    bool IsClassFile() const { return classFile_; }

    // Set by every edit of a Java source; the debugger front end clears it.
    static bool& JavaSourceEdited();

private:
    mutable std::mutex unitLock_;  // the unit and the levels: the worker and the main thread parse
    editor::completion::TUnitRef unit_;
    int parsedLevel_ = 0, structureLevel_ = 0;
    bool partial_ = false, classFile_ = false, runnable_ = false, applet_ = false;
};

// Registers the text, Java, HTML, image and deployable node classes with the
// node makers and the worker's parse requests.
void RegisterFileNodes();

// The Java source properties dialog of a file (true after OK); set by the
// program (empty: the menu entry is not offered).
std::function<bool(TAnt_JavaFile&)>& JavaSourcePropertiesHook();

}  // namespace ide::ants
