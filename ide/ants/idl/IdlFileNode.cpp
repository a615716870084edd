/*
 * Shows an IDL file as a tree of elements and, in a make, turns it into Java sources. A parse
 * copies the buffer, lets the Java service call the node's host object back and swaps the finished
 * unit in under unitLock_; buildStructure later makes nodes from whichever unit is current then.
 * collectBuild loads the settings, runs one of two external translators on the file on disk and
 * feeds its output line by line to a TIdlOutputParser, whose sink hands messages to the compile
 * status. After a failed or stopped run no generated file joins the sources.
 */
#include "ide/ants/idl/IdlFileNode.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/AntQueens.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/idl/ToolLine.h"
#include "ide/app/CompileStatus.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/IdlSettings.h"
#include "ide/bridge/JniVM.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditReader.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/ProcessUtil.h"
#include "ide/util/Worker.h"
#include "platform/Time.h"

namespace ide::ants {

namespace fs = std::filesystem;

namespace {

// Text of nothing but blanks gives an empty string; the test on a also keeps the substr away from
// npos.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Empty pieces are kept, so callers skip blanks themselves: "a;;b" gives "a", "" and "b", and an
// empty string gives one empty piece.
std::vector<std::string> SplitAt(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    // The <= lets a separator at the very end yield its last, empty piece: for "a;" start becomes
    // 2, the size, and "" is still added.
    while (start <= s.size()) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

// Orders by folded letters, then by length, and by exact case only as the tie-break. "abc" comes
// before "ABD" and before "ABCD", while "AB" comes before "ab"; only identical names compare
// equal.
int CompareNoCaseThenCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// The file's own path, the part of its URL the element URLs carry.
std::string ElementBase(TAnt_IDLFile* f) { return f->FilePath(); }

}  // namespace

// ---- structure nodes ----

int TAnt_IDLElement::ImageOfKind(uint8_t kind) {
    // Indexed by the parser's kind number, so the order of the entries must not change: kind 15,
    // the includes, gives 8. A kind past the table gets image 0.
    static const int kImages[] = {1, 46, 4, 44, 37, 47, 34, 9, 9, 4, 3, 37, 5, 37, 37, 8, 8, 34, 0};
    return kind < std::size(kImages) ? kImages[kind] : 0;
}

// Builds the whole subtree at once, as each child's constructor makes its own children. The
// element is only read here; its name and line go to the base class. The base gets url as a copy,
// since the body still needs it.
TAnt_IDLElement::TAnt_IDLElement(std::string url, const TElement& element, TAnt_IDLFile* file,
                                 TAnt_IDLElement* parent)
    : TAnt_JavaChild(JavaElementKind::Member, url, element.name, element.line, file, parent), kind_(element.kind),
      topLevel_(parent == nullptr) {
    // The display name is the URL's text after its last ":".
    size_t colon = url.rfind(':');
    // For "moxet:idl//base:Mod:Item" this shows "Item". The includes node has no such ending, so
    // buildStructure sets its name afterwards.
    SetDisplayName(colon == std::string::npos ? url : url.substr(colon + 1));
    SetImageIndex(ImageOfKind(kind_));
    SetExpandedByDefault(topLevel_);
    // Pointers are sorted, not the elements: the unit is shared with other readers and must keep
    // its source order. Elements with the same name stay in that order too.
    std::vector<const TElement*> kids;
    for (int i = 0; i < element.children.Count(); ++i) kids.push_back(element.children.Items(i));
    std::stable_sort(kids.begin(), kids.end(), [](const TElement* a, const TElement* b) {
        return CompareNoCaseThenCase(a->name, b->name) < 0;
    });
    // A child's URL is its parent's plus ":" and its name, so two children of the same name get
    // the same URL.
    for (const TElement* k : kids) AddChild(new TAnt_IDLElement(URL() + ":" + k->name, *k, file, this));
}

void TAnt_IDLElement::setText(const std::string&, const std::string&) {
    throw EAntError("Assertion failed: setText of an IDL element (quarry1\\src\\win32\\ants\\Ant_IDLElement)");
}
void TAnt_IDLElement::undo() {
    throw EAntError("Assertion failed: undo of an IDL element (quarry1\\src\\win32\\ants\\Ant_IDLElement)");
}
void TAnt_IDLElement::redo() {
    throw EAntError("Assertion failed: redo of an IDL element (quarry1\\src\\win32\\ants\\Ant_IDLElement)");
}

// ---- the file node ----

TAnt_IDLFile::TAnt_IDLFile(std::string url, TAntHill* hill, TAntQueen* queen)
    : TAnt_TextFile(std::move(url), hill, queen, AntKind::IDLFile), host_(platform::MakeComObject<TComIDLStructureHost>()) {
    SetImageIndex(45);
}

// The worker is told to drop this node before anything is torn down. clearStructure has to be
// called here, because a base class destructor would no longer reach this class's version, which
// detaches the element nodes.
TAnt_IDLFile::~TAnt_IDLFile() {
    WorkerCancelNode(this);
    clearStructure(true);
}

// Names TAnt_Base directly, so an override in a class between the two would be passed over.
void TAnt_IDLFile::reload() {
    TAnt_Base::reload();
    RefreshStructure(true);
}

// With schedule false, the override below adds nothing to the base class call: no parse is queued
// by it and the completion engine is not told.
void TAnt_IDLFile::viewed() {
    if (!parsedOnce_) scheduleParse(false, 0);
    updateStructure(true, false);
}

// The base class goes first. The delay is passed to it alone; the worker's queue gets just the
// node.
void TAnt_IDLFile::scheduleParse(bool schedule, uint64_t delayMs) {
    TAnt_TextFile::scheduleParse(schedule, delayMs);
    if (schedule) WorkerQueueParse(this);
    if (schedule)
        if (ICompletionEngine* engine = CompletionEngine()) engine->ParseScheduled(this);
}

// Runs one parse from start to end and returns its unit, or null when there is no service or the
// parser reports failure. The tree is filled by the parser's calls to newElement and endElement on
// host_ while parse runs.
TIDLUnitRef TAnt_IDLFile::ParseIDLStructure() {
    bridge::ComPtr<bridge::IdeIDLStructure> service = IdeIDLStructure();
    if (!service) return nullptr;
    // The node has one host with one stack of open elements; two parses at once would mix their
    // trees.
    std::lock_guard<std::mutex> g(parseLock_);
    EnsureLoaded();
    std::string text;
    if (Buffer()) {
        auto reader = Buffer()->CreateReader();
        text.assign(reader->Text().begin(), reader->Text().end());
    }
    // The buffer's text, so that edits not saved yet show; its offsets are
    // the buffer's.
    host_->Begin(this, text);
    bool ok = service->parse(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()),
                             host_.Get());
    // Must be fetched before the next Begin, which puts a fresh unit in the host. That second
    // Begin also drops the node pointer and the line table of this text.
    TIDLUnitRef unit = host_->GetUnit();
    host_->Begin(nullptr, {});
    return ok ? unit : nullptr;
}

// Returns true even when no unit came back. unitLock_ is taken just for the swap, so a caller of
// Unit() does not wait for a running parse.
bool TAnt_IDLFile::doParse() {
    lastParseStart_.store(platform::MonotonicMs());
    if (TIDLUnitRef unit = ParseIDLStructure()) {
        std::lock_guard<std::mutex> g(unitLock_);
        unit_ = std::move(unit);  // a failed parse keeps the last good unit
    }
    return true;
}

// The nodes are detached while the list still exists, before the base class clears it. The cast
// relies on structure_ holding nothing but the TAnt_IDLElement nodes that buildStructure puts
// there.
void TAnt_IDLFile::clearStructure(bool release) {
    if (release && structure_)
        for (TAnt* n : *structure_) static_cast<TAnt_JavaChild*>(n)->Detach();
    TAnt_TextFile::clearStructure(release);
}

// Replaces the whole tree; nodes are not reused. Each top-level node gets one usage count for its
// place in the list.
void TAnt_IDLFile::buildStructure() {
    lastStructureBuild_ = platform::MonotonicMs();
    clearStructure(true);
    structure_ = new std::vector<TAnt*>();
    // This reference keeps the unit alive to the end of the build, even if a parse swaps in a new
    // one meanwhile. Without a unit the structure is an empty list, not null.
    TIDLUnitRef unit = Unit();
    if (!unit) return;
    try {
        std::string base = ElementBase(this);
        for (int i = 0; i < unit->root.children.Count(); ++i) {
            const TElement& e = *unit->root.children.Items(i);
            auto* n = new TAnt_IDLElement("moxet:idl//" + base + ":" + e.name, e, this, nullptr);
            n->IncUsage();
            structure_->push_back(n);
        }
        // Sorting comes before the includes node is added, which therefore stays last whatever its
        // name.
        std::stable_sort(structure_->begin(), structure_->end(),
                         [](TAnt* a, TAnt* b) { return CompareChildren(a, b) < 0; });
        if (unit->includes && unit->includes->children.Count() > 0) {
            // This URL ends in "/Includes" and not in ":name", so the display name the constructor
            // cuts from it is replaced on the next line.
            auto* n = new TAnt_IDLElement("moxet:idl:imports//" + base + "/Includes", *unit->includes, this, nullptr);
            n->SetDisplayName("Includes");
            n->IncUsage();
            structure_->push_back(n);
        }
    } catch (...) {
        // A half-built tree is not shown: what was made so far is cleared and an empty list takes
        // its place.
        clearStructure(true);
        structure_ = new std::vector<TAnt*>();
    }
}

// The buffer comes first because it may hold unsaved lines; otherwise the file on disk is counted.
int TAnt_IDLFile::LineCount() {
    if (Buffer()) {
        auto reader = Buffer()->CreateReader();
        return reader->GetLineCount();
    }
    std::error_code ec;
    std::string native = NativeFileName();
    // The error-code form does not throw. A count of 0 for a missing file makes
    // TIdlOutputParser::Add strip the position from each message.
    if (!fs::is_regular_file(native, ec)) return 0;
    std::ifstream in(native, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A newline at the very end starts no further line: "a\nb" and "a\nb\n" both count 2, and an
    // empty file counts 0.
    int lines = text.empty() ? 0 : 1;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && i + 1 < text.size()) ++lines;
    return lines;
}

// ---- context menu and properties ----

std::function<bool(TAnt_IDLFile&)>& IdlPropertiesHook() {
    static std::function<bool(TAnt_IDLFile&)> hook;
    return hook;
}

namespace {
// The IDL wizards are Java-side programs of the product; they run when
// their classes are installed in the main VM.
void RunWizard(TAnt_IDLFile* node, const char* cls) {
    // Creates the Java object by class name and runs it with the project's URL and the file's
    // native path. No VM, an exception and an object without the callback interface all end in the
    // same error message.
    TAntHill* hill = node->Hill();
    auto& browser = hill->Hooks().BrowserProject;
    TAnt_Project* project = browser ? browser() : nullptr;
    bridge::IJniVM* vm = bridge::MainVM();
    std::string name = cls;
    bridge::ComPtr<bridge::IInterface> out;
    try {
        // The name is widened character by character, which is right for ASCII class names only.
        if (vm) vm->CreateObject(std::u16string(name.begin(), name.end()), bridge::ComMenuCallback::IID, out, 0);
    } catch (const std::exception&) {
        out = nullptr;
    }
    auto callback = out ? bridge::CastTo<bridge::ComMenuCallback>(out.Get()) : nullptr;
    if (!callback) {
        hill->ShowError("The IDL wizard is not installed (the Java class " + name + " is missing)");
        return;
    }
    // Creating the object may take a while, so the hook is asked again: the wizard starts only if
    // a project was there before and one is still there now.
    if (project && browser && browser()) callback->execute(0, project->URL(), node->NativeFileName());
}
}  // namespace

// Adds the IDL commands below the base class's entries. Without commands or an open project, the
// base class's menu and result stand. The entries capture this, so the node must still exist when
// one is chosen.
bool TAnt_IDLFile::buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) {
    bool added = TAnt_TextFile::buildContextMenu(menu, withCommands, tagNode);
    auto& browser = Hill()->Hooks().BrowserProject;
    TAnt_Project* project = browser ? browser() : nullptr;
    if (!withCommands || !project) return added;
    // The hook may be unset, and calling an empty std::function throws; unset counts as not
    // compiling.
    const bool compiling = Hill()->Hooks().IsCompiling && Hill()->Hooks().IsCompiling();
    if (added) menu.Add("-", {}, 999);
    menu.Add("&Generate Application...",
             [this] { RunWizard(this, "com/corvane/tarnwick/wizard/formlayout/CallbackAppGenFromIdl"); }, 999)
        .Enabled = !compiling;
    if (!isGenerated())
        menu.Add("&Open with Data Modeler...",
                 [this] { RunWizard(this, "com/corvane/tarnwick/wizard/businessdata/MenuCallbackDataModelerFromIdl"); },
                 999)
            .Enabled = !compiling;
    menu.Add("&Import into Interface Repository...",
             [this] { RunWizard(this, "com/corvane/orbtool/dialog/MenuCallbackImportIdl"); }, 999)
        .Enabled = !compiling;
    // A generated IDL file gets neither this dialog nor the data modeler entry.
    if (!isGenerated()) {
        menu.Add("-", {}, 999);
        menu.Add("IDL &Properties...", [this] { properties(); }, 999).Enabled = !compiling;
    }
    return true;
}

void TAnt_IDLFile::properties() {
    // An unset hook or a cancelled dialog leaves the node unmodified.
    if (IdlPropertiesHook() && IdlPropertiesHook()(*this)) setModified(true);
}

// ---- building ----

TIdlToolEnvironment& IdlToolEnvironment() {
    // Handed out by reference so that values can be preset; a preset value wins over the options
    // in EffectiveEnvironment.
    static TIdlToolEnvironment env;
    return env;
}

namespace {
// Works on a copy, so paths found for one run are not stored and changed options count at the
// next. For java the order is the preset value, the configured directory if the file exists there,
// then the project's JDK.
TIdlToolEnvironment EffectiveEnvironment(TAnt_Project* project) {
    TIdlToolEnvironment env = IdlToolEnvironment();
    app::TEnvOpts* o = app::EnvOpts();
    if (env.java.empty() && o && !o->JavaBinDirectory.empty()) {
        // The name is appended as is, so JavaBinDirectory has to end with a separator.
        std::string java = MakePathAbsolute(o->ProgramDirectory, o->JavaBinDirectory + "java");
        std::error_code ec;
        if (fs::is_regular_file(ToNativePath(java), ec)) env.java = ToNativePath(java);
    }
    if (env.java.empty()) env.java = GetJdkToolPath(project ? project->Paths().Jdk : std::string(), "java");
    if (env.toolClassPath.empty() && o) {
        // Turns the ";" list of the options into a ":" list of native paths. Blank entries are
        // left out, so "a; ;b" becomes "a:b" and not "a::b".
        for (const std::string& e : SplitAt(o->ToolClassPath, ';')) {
            if (Trim(e).empty()) continue;
            if (!env.toolClassPath.empty()) env.toolClassPath += ':';
            env.toolClassPath += ToNativePath(Trim(e));
        }
    }
    return env;
}
}  // namespace

// Some settings give a switch when they are on, while examples, ties and comments give a "-no_"
// switch when they are off. The order is kept as built, with the file name as the last argument.
std::vector<std::string> TranslatorCommandLine(const app::TIDLSettings& s, const TIdlToolEnvironment& env,
                                               const std::string& fileName) {
    std::vector<std::string> a{env.java, "-Xbootclasspath/a:" + env.toolClassPath, "-Xmx64m", "-DORBdisableLocator",
                               "com.tessarine.kestrix.tools.idltrans", "-root_dir", TAnt_File::kTemporaryDir};
    if (s.StrictIDL) a.push_back("-strict");
    if (s.SmartStubs) a.push_back("-smart_stub");
    if (s.DeprecatedSkeleton) a.push_back("-deprecated_skel");
    if (!s.GenerateExample) a.push_back("-no_examples");
    if (!s.GenerateTie) a.push_back("-no_tie");
    if (!s.GenerateComment) a.push_back("-no_comments");
    if (!s.PackageName.empty()) a.insert(a.end(), {"-package", s.PackageName});
    if (!s.Idl2PackageIDL.empty())
        a.insert(a.end(), {"-idl2package", Trim(s.Idl2PackageIDL), Trim(s.Idl2PackagePackage)});
    if (!s.OtherIDLOptions.empty())
        for (const std::string& o : SplitCommandLine(s.OtherIDLOptions)) a.push_back(o);
    if (!s.IncludeDir.empty())
        for (const std::string& d : SplitAt(s.IncludeDir, ';'))
            if (!Trim(d).empty()) a.push_back("-I" + ToNativePath(Trim(d)));
    // Each symbol becomes one argument: "A=1;;B" gives "-DA=1" and "-DB".
    if (!s.Symbols.empty())
        for (const std::string& d : SplitAt(s.Symbols, ';'))
            if (!Trim(d).empty()) a.push_back("-D" + Trim(d));
    if (!s.PackageName.empty()) a.insert(a.end(), {"-package", s.PackageName});
    a.push_back(fileName);
    return a;
}

// Unlike the other translator, this one gets a switch when comments are wanted, and each symbol
// takes two arguments, "-D" and the symbol.
std::vector<std::string> OrbixCommandLine(const app::TIDLSettings& s, const std::string& orbixPath,
                                          const std::string& fileName) {
    std::vector<std::string> a{orbixPath, "-jO", TAnt_File::kTemporaryDir};
    if (s.OrbixOMGOnly) a.push_back("-jOMG");
    if (s.GenerateComment) a.push_back("-C");
    if (!s.IncludeDir.empty()) a.insert(a.end(), {"-I", ToNativePath(Trim(s.IncludeDir))});
    // Any value other than 0 and 1 passes no "-m", which leaves the protocol to the tool.
    if (s.OrbixProtocol == 0) a.insert(a.end(), {"-m", "IIOPOnly"});
    else if (s.OrbixProtocol == 1) a.insert(a.end(), {"-m", "orbixOnly"});
    if (s.OrbixPreProcessOnly) a.push_back("-E");
    if (s.OrbixPerObjectFiltering) a.push_back("-F");
    if (s.OrbixSupportEquals) a.push_back("-jQ");
    if (s.OrbixClientOnly) a.push_back("-jc");
    if (!s.OrbixPackageName.empty()) a.insert(a.end(), {"-jP", Trim(s.OrbixPackageName)});
    if (!s.OrbixOther.empty())
        for (const std::string& o : SplitCommandLine(Trim(s.OrbixOther))) a.push_back(o);
    if (!s.Symbols.empty())
        for (const std::string& d : SplitAt(s.Symbols, ';'))
            if (!Trim(d).empty()) a.insert(a.end(), {"-D", Trim(d)});
    a.push_back(fileName);
    return a;
}

// ---- the translator's output ----

TIdlOutputParser::Sink& IdlMessageSink() {
    // Empty unless set; CurrentSink then falls back to the compile status.
    static TIdlOutputParser::Sink sink;
    return sink;
}

// File, line count and sink stay, so the parser can take the output of another run on the same
// file.
void TIdlOutputParser::Reset() {
    state_ = 0;
    message_.clear();
    line_ = column_ = 0;
}

void TIdlOutputParser::Add(bool warning, const std::string& text, int line, int column) {
    // A line the file does not have is no position: the message stands alone.
    if (line < 1 || line > lineCount_) line = 0, column = 0;
    // MatchToolLine gives a negative number when the text names no column; that becomes 0.
    if (column < 0) column = 0;
    if (sink_) sink_(warning, text, line, file_, column);
}

// A small state machine fed one line at a time. State 0 is between messages, state 1 collects
// until a blank line, and state 2 collects until a line that starts something new. Errors are
// dropped while ok is true; warnings, which only state 2 knows, are reported either way.
void TIdlOutputParser::Line(const std::string& raw, bool ok) {
    std::string line = Trim(raw);
    if (state_ == 1) {
        if (!line.empty()) {
            message_ += " " + line;
            return;
        }
        state_ = 0;
        if (!ok) Add(false, message_, line_ + 1, column_);
        message_.clear();
        return;
    }
    if (state_ == 2) {
        // Only another message, a count such as "2 errors" or the internal error line ends this
        // state; a blank line does not.
        bool next = MatchToolLine(line, "\"*\":#: *") >= 0 || MatchToolLine(line, "# error*") >= 0 ||
                    MatchToolLine(line, "# warning*") >= 0 || line == "idltrans: internal error";
        if (!next) {
            message_ += " " + line;
            return;
        }
        state_ = 0;
        if (message_.find("(warning)") != std::string::npos) Add(true, message_, line_, 1);
        else if (!ok) Add(false, message_, line_, 1);
        message_.clear();
    }
    // The line that ended a state 2 message is not used up: it may itself begin the next one.
    NewLine(line, ok);
}

// The first matching pattern wins, so the order matters. A quoted path with a drive letter, as in
// "C:\a.idl":12: text, would also fit the later "*:*:#:*" and be reported one line too far down. A
// line that fits no pattern is ignored.
void TIdlOutputParser::NewLine(const std::string& line, bool ok) {
    int n;
    if ((n = MatchToolLine(line, "\"*\":#: *")) >= 0) {
        state_ = 2;
        message_ = line;
        line_ = n;
    } else if ((n = MatchToolLine(line, "*: #:*")) >= 0) {
        line_ = n;
        column_ = MatchToolLine(line, "* at column #*");
        message_ = line;
        state_ = 1;
    } else if ((n = MatchToolLine(line, "*:*:#:*")) >= 0) {
        // A complete message in one line is reported at once and the state stays 0. This form's
        // number is raised by one too, unlike the two "Error:" forms below.
        if (!ok) Add(false, line, n + 1, 1);
    } else if ((n = MatchToolLine(line, "*, line: # Error:*")) >= 0) {
        if (!ok) Add(false, line, n, 1);
    } else if ((n = MatchToolLine(line, "*at line #, column *")) >= 0) {
        line_ = n;
        // One match yields one number, so the column needs a second match with the line number
        // covered by a "*".
        column_ = MatchToolLine(line, "*at line *, column #*");
        message_ = line;
        state_ = 1;
    } else if ((n = MatchToolLine(line, "*, line #: Error: *")) >= 0) {
        if (!ok) Add(false, line, n, 0);
    }
}

void TIdlOutputParser::Finish(bool ok) {
    // Output that ends inside a message: the message is not lost.
    if (state_ == 1 && !ok) Add(false, message_, line_ + 1, column_);
    // A state 2 message has no closing line of its own, so the last one of a run is often still
    // open here.
    if (state_ == 2) {
        if (message_.find("(warning)") != std::string::npos) Add(true, message_, line_, 1);
        else if (!ok) Add(false, message_, line_, 1);
    }
    Reset();
}

void TIdlOutputParser::OrbixLine(const std::string& raw, bool ok) {
    if (ok) return;
    std::string line = Trim(raw);
    int n = MatchToolLine(line, "#:*");
    if (n >= 0) Add(false, line, n, 1);
}

namespace {
// The fallback looks the compile status up for each message, not once per run. With no current
// status the message is dropped.
TIdlOutputParser::Sink CurrentSink() {
    if (IdlMessageSink()) return IdlMessageSink();
    return [](bool warning, const std::string& text, int line, const std::string& file, int column) {
        if (std::shared_ptr<app::TCompileStatus> s = app::CurrentCompileStatus()) {
            if (warning) s->AddWarning(text, line, file, column);
            else s->AddError(text, line, file, column);
        }
    };
}
}  // namespace

// The tool reads the file from disk, so edits are saved first; a read-only file is translated as
// it is on disk. The lines are counted after the save, so that positions are checked against the
// text the tool sees.
bool TAnt_IDLFile::RunTranslator(TAnt_Project* project, const app::TIDLSettings& s, bool force) {
    if (!isReadOnly() && isModified()) save(false, false);
    std::string file = NativeFileName();
    TIdlOutputParser parser(file, LineCount(), CurrentSink());
    TIdlToolEnvironment env = EffectiveEnvironment(project);
    // Remembers the flag that came with the last line. It starts as true, so a run without output
    // is judged by the result of runTool alone.
    bool last = true;
    bool ran = runTool(project, "Meridane IDLTRANS",
                       [&](const std::string& line, int, bool ok) {
                           last = ok;
                           parser.Line(line, ok);
                       },
                       TranslatorCommandLine(s, env, file), force);
    parser.Finish(last && ran);
    return ran;
}

// Needs no Finish at the end, since OrbixLine never holds a message back.
bool TAnt_IDLFile::RunOrbix(TAnt_Project* project, const app::TIDLSettings& s, const std::string& orbixPath,
                            bool force) {
    if (!isReadOnly() && isModified()) save(false, false);
    std::string file = NativeFileName();
    TIdlOutputParser parser(file, LineCount(), CurrentSink());
    return runTool(project, "ORBIX IDL Compiler",
                   [&](const std::string& line, int, bool ok) { parser.OrbixLine(line, ok); },
                   OrbixCommandLine(s, ToNativePath(orbixPath), file), force);
}

void TAnt_IDLFile::collectBuild(TAnt_Project* project, bool rebuild, std::vector<std::string>& sources,
                                uint8_t& state) {
    // Set before the first return, so a call without a project lets the make go on and adds
    // nothing.
    state = 4;
    if (!project) return;
    app::TIDLSettings s(URL(), project);
    s.LoadFromIni(nullptr);
    // With this setting off no tool runs, but children the node already has still join the sources
    // below.
    if (s.ProcessIDL) {
        std::string orbix;
        project->Tree().ReadSettingByName(project->URL(), catIdl, "OrbixPath", orbix);
        // The Orbix compiler runs only when the other translator is switched off and a path is set
        // for it.
        bool ok = s.UseMeridane || orbix.empty() ? RunTranslator(project, s, rebuild)
                                                 : RunOrbix(project, s, orbix, rebuild);
        if (!ok) {
            state = 2;
            return;
        }
    }
    // Asked after the tool has run, so a stop during a successful run adds no sources. A failed
    // run has already returned 2 by then.
    if (std::shared_ptr<app::TCompileStatus> st = app::CurrentCompileStatus(); st && st->IsStopped()) {
        state = 3;
        return;
    }
    // The list may be null. The URLs are appended to what the make has collected so far.
    if (const auto* generated = getChildren())
        for (TAnt* n : *generated) sources.push_back(n->URL());
}

// ---- registration ----

void RegisterIdlNodes() {
    // Must run before the first IDL file node is asked for by URL.
    RegisterAntClass(AntKind::IDLFile, [](const std::string& url, TAntHill* hill, TAntQueen* queen) -> TAnt* {
        return new TAnt_IDLFile(url, hill, queen);
    });
}

}  // namespace ide::ants
