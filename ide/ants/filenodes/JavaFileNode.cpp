/*
 * Keeps the parse result of a Java source and turns it into the tree of nodes a browser shows.
 * Parse stores a unit and its level under unitLock_; buildStructure later copies both and has
 * BuildType make the nodes of the types, recursing into nested ones. Elements are held by usage
 * references and point back to the file without owning it, so clearStructure must detach them
 * before the list is dropped. The main and applet marks found while building decide whether the
 * file is runnable and which icon it gets.
 */
#include "ide/ants/filenodes/JavaFileNode.h"

#include <algorithm>
#include <map>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntViewer.h"
#include "ide/ants/AntQueens.h"
#include "ide/ants/WorkerActions.h"
#include "ide/ants/filenodes/HtmlNodes.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditReader.h"
#include "ide/util/Worker.h"
#include "platform/Time.h"

namespace ide::ants {

namespace cp = ide::editor::completion;

namespace {

// Compares without regard to case, then by length, then exactly, so Foo and foo get a fixed order
// (Foo first) and 0 means identical strings. BuildType relies on this to find the overloads of one
// name next to each other.
int CompareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

bool ByName(TAnt* a, TAnt* b) { return CompareNoCase(a->DisplayName(), b->DisplayName()) < 0; }

std::string ParamList(const cp::TMethod& m) {
    if (m.IsInitializer) return {};
    std::string s = "(";
    for (int i = 0; i < m.Parameters.Count(); ++i) {
        if (i) s += ", ";
        s += m.Parameters[i]->TypeName;
    }
    return s + ")";
}

// The weights become single characters of BuildType's sort key, so they must stay within 0 to 9.
// Lower ones come first: public, protected, package local, private, and within one accessibility
// types before methods before fields.
struct StructureOptions {
    bool groupAccessor = true;
    int wPrivate = 3, wPublic = 0, wProtected = 1, wPackLocal = 2;
    int wProperties = 1, wMethods = 2, wMembers = 4, wTypes = 0;
};
StructureOptions& Options() {
    static StructureOptions o;
    return o;
}

// The node comes back without a usage reference and is not yet among the parent's children; the
// caller must pass it to AddChild or call IncUsage.
TAnt_JavaChild* NewChild(JavaElementKind kind, const std::string& url, const std::string& name, int line,
                         TAnt_JavaFile* file, TAnt_JavaChild* parent, int image) {
    auto* c = new TAnt_JavaChild(kind, url, name, line, file, parent);
    c->SetImageIndex(image);
    return c;
}

// A type's node with its children (super types, then its members by kind
// and name, grouped by accessibility when the browser options ask for it).
TAnt_JavaChild* BuildType(const cp::TType& t, const std::string& classValue, const std::string& fileUrl,
                          const std::string& j, TAnt_JavaFile* file, TAnt_JavaChild* parent) {
    const StructureOptions& o = Options();
    // For a type Inner nested in Outer, classValue is Outer.Inner. The URL takes it whole, while
    // the part after the last dot is displayed.
    std::string url = fileUrl + ":class//" + classValue;
    std::string shown = classValue.substr(classValue.rfind('.') == std::string::npos ? 0 : classValue.rfind('.') + 1);
    auto* node = NewChild(t.IsInterface ? JavaElementKind::Interface : JavaElementKind::Class, url, shown,
                          t.StartLine, file, parent, t.IsInterface ? 4 : 3);
    node->isPublic = (t.Modifiers & cp::modPublic) != 0;
    node->packageLocal = (t.Modifiers & (cp::modPublic | cp::modPrivate | cp::modProtected)) == 0;
    if (!t.IsInterface) {
        auto& c = static_cast<const cp::TClass&>(t);
        // The parser records "Object" for a class without an extends clause.
        if (!c.SuperclassName.empty() && c.SuperclassName != "Object") {
            node->AddChild(NewChild(JavaElementKind::Super, "moxet:java:supertoclass//" + j + "/" + c.SuperclassName,
                                    c.SuperclassName, t.StartLine, file, node, 28));
            // The names are compared as written, so a class that reaches Applet through another
            // superclass is not marked. The mark must be set before the members are visited,
            // because it picks the icon of init.
            node->applet = c.SuperclassName == "Applet" || c.SuperclassName == "java.applet.Applet" ||
                           t.ElementName == "Applet";
        }
        for (const std::string& i : c.Interfaces)
            node->AddChild(NewChild(JavaElementKind::SuperInterface, "moxet:java:supertoclass//" + j + "/" + i, i,
                                    t.StartLine, file, node, 4));
    } else {
        for (const std::string& i : static_cast<const cp::TInterface&>(t).ExtendedInterfaces)
            node->AddChild(NewChild(JavaElementKind::SuperInterface, "moxet:java:supertoclass//" + j + "/" + i, i,
                                    t.StartLine, file, node, 4));
    }
    // Sort keys: accessibility digit, kind digit, name.
    struct Entry {
        std::string key;
        const cp::TMember* m;
        int access;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < t.Members.Count(); ++i) {
        const cp::TMember* m = t.Members[i];
        int access = 0;
        if (o.groupAccessor) {
            if (t.IsInterface || (m->Modifiers & cp::modPublic)) access = o.wPublic;
            else if (m->Modifiers & cp::modProtected) access = o.wProtected;
            else if (m->Modifiers & cp::modPrivate) access = o.wPrivate;
            else access = o.wPackLocal;
        }
        int kindWeight = m->Kind == cp::kindMethod ? o.wMethods : m->Kind == cp::kindField ? o.wMembers
                         : m->Kind == cp::kindType ? o.wTypes : o.wProperties;
        // With the default weights a public method gets "02" and a private field "34", so string
        // order sorts by accessibility first and by kind second.
        std::string key;
        key += static_cast<char>('0' + access);
        key += static_cast<char>('0' + kindWeight);
        entries.push_back({key, m, access});
    }
    // Overloads compare equal, and the stable sort leaves them in their order in the type. Members
    // of one accessibility, kind and name thus form an unbroken run, which the loop below
    // collects.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.key != b.key) return a.key < b.key;
        return CompareNoCase(a.m->ElementName, b.m->ElementName) < 0;
    });
    // The four groups, in weight order.
    std::vector<std::pair<int, TAnt_JavaChild*>> groups;
    if (o.groupAccessor) {
        const std::pair<const char*, int> names[] = {
            {"Private", o.wPrivate}, {"Public", o.wPublic}, {"Protected", o.wProtected}, {"Package local", o.wPackLocal}};
        for (auto& [n, w] : names) {
            auto* g = NewChild(JavaElementKind::Member, "moxet:java:class:accessor////" + std::string(n), n,
                               t.StartLine, file, node, 32);
            g->SetExpandedByDefault(true);
            // This reference keeps the group alive while it is filled. It is given back at the
            // end, after node has taken its own reference to a group with members; an empty group
            // is not added to the type.
            g->IncUsage();
            groups.emplace_back(w, g);
        }
        std::sort(groups.begin(), groups.end(), [](auto& a, auto& b) { return a.first < b.first; });
    }
    auto groupOf = [&](int access) -> TAnt_JavaChild* {
        for (auto& [w, g] : groups)
            if (w == access) return g;
        return node;
    };
    for (size_t i = 0; i < entries.size();) {
        const cp::TMember* m = entries[i].m;
        TAnt_JavaChild* into = o.groupAccessor ? groupOf(entries[i].access) : node;
        if (m->Kind == cp::kindMethod) {
            // The run ends at another name or another accessibility digit, so with grouping on a
            // public add(int) and a private add(String) become separate nodes. Overloads past the
            // limit get no node, but i still moves to end and skips them.
            size_t end = i + 1;
            while (end < entries.size() && entries[end].m->Kind == cp::kindMethod &&
                   entries[end].m->ElementName == m->ElementName && entries[end].key[0] == entries[i].key[0])
                ++end;
            size_t taken = std::min<size_t>(end - i, kMaxOverloads);
            auto& first = static_cast<const cp::TMethod&>(*m);
            // A single method carries its parameters, as in add(int). Several overloads share a
            // node named just add, and the parameter lists appear on its MethodPoly children.
            std::string value = m->ElementName + (taken == 1 ? ParamList(first) : std::string());
            bool isCtor = m->ElementName == t.ElementName;
            bool allVoid = true, allInit = true;
            for (size_t k = i; k < i + taken; ++k) {
                auto& mk = static_cast<const cp::TMethod&>(*entries[k].m);
                allVoid = allVoid && mk.ReturnsVoid;
                allInit = allInit && mk.IsInitializer;
            }
            bool isMain = m->ElementName == "main";
            bool appletInit = m->ElementName == "init" && node->applet;
            // The first match wins, so a main that returns void gets 11 and not 48. Among
            // overloads, 49 needs every one taken to be an initializer and 48 needs every one to
            // return void.
            int image = isMain || appletInit ? 11 : isCtor ? 27 : allInit ? 49 : allVoid ? 48 : 5;
            auto* method = NewChild(JavaElementKind::Method, url + ":method//" + value, value, m->StartLine, file,
                                    into, image);
            method->runnable = isMain;
            // The mark goes to the type that declares the method, so a main in a nested type does
            // not make the outer type or the file runnable.
            if (isMain) node->runnable = true;
            if (taken > 1) {
                std::vector<TAnt_JavaChild*> polys;
                for (size_t k = i; k < i + taken; ++k) {
                    auto& mk = static_cast<const cp::TMethod&>(*entries[k].m);
                    std::string pv = mk.ElementName + ParamList(mk);
                    polys.push_back(NewChild(JavaElementKind::MethodPoly, url + ":method//" + pv, pv, mk.StartLine,
                                             file, method, 7));
                }
                std::stable_sort(polys.begin(), polys.end(), [](TAnt_JavaChild* a, TAnt_JavaChild* b) { return ByName(a, b); });
                for (auto* p : polys) method->AddChild(p);
            }
            into->AddChild(method);
            i = end;
            continue;
        }
        if (m->Kind == cp::kindField) {
            auto& f = static_cast<const cp::TField&>(*m);
            auto* member = NewChild(JavaElementKind::Member, url + ":member//" + m->ElementName, m->ElementName,
                                    m->StartLine, file, into, f.IsPrimitive || cp::IsPrimitiveTypeName(f.TypeName) ? 37 : 9);
            member->typeText = f.TypeName;
            into->AddChild(member);
        } else if (m->Kind == cp::kindType) {
            // A nested type goes directly under its outer type even when grouping is on, and so
            // stands ahead of the groups, which are added last. The dotted name grows with the
            // depth, as in A.B.C.
            node->AddChild(BuildType(static_cast<const cp::TType&>(*m), classValue + "." + m->ElementName, fileUrl, j,
                                     file, node));
        }
        ++i;
    }
    for (auto& [w, g] : groups) {
        if (!g->Children().empty()) node->AddChild(g);
        g->DecUsage();
    }
    return node;
}

}  // namespace

// The option is shared by all Java files and read while a structure is built, so existing nodes
// keep their arrangement until the next buildStructure.
void SetStructureGrouping(bool groupAccessor) { Options().groupAccessor = groupAccessor; }

// ---- element nodes ----

TAnt_JavaChild::TAnt_JavaChild(JavaElementKind kind, std::string url, std::string name, int line,
                               TAnt_TextFile* file, TAnt_JavaChild* parent)
    : TAnt_Base(std::move(url), file->Hill(), file->Queen(), AntKind::Base), kind_(kind), line_(line), file_(file),
      parent_(parent) {
    SetDisplayName(std::move(name));
    expandedByDefault_ = parent == nullptr && kind != JavaElementKind::Method;
}

// A child can outlive this node when something else holds a reference, so its parent pointer is
// cleared first. After DecUsage the child may be gone and must not be touched.
TAnt_JavaChild::~TAnt_JavaChild() {
    for (TAnt* c : children_) {
        static_cast<TAnt_JavaChild*>(c)->parent_ = nullptr;
        c->DecUsage();
    }
}

void TAnt_JavaChild::AddChild(TAnt_JavaChild* child) {
    child->IncUsage();
    child->parent_ = this;
    children_.push_back(child);
}

void TAnt_JavaChild::Detach() {
    file_ = nullptr;
    for (TAnt* c : children_) static_cast<TAnt_JavaChild*>(c)->Detach();
}

// These four calls are refused with an exception, while save and print are passed on to the file
// as long as the element is attached to one.
void TAnt_JavaChild::setDate(AntDate) { throw EAntError("cannot setDate a TAnt_JavaChild"); }
AntDate TAnt_JavaChild::getDate() { throw EAntError("cannot getDate a TAnt_JavaChild"); }
void TAnt_JavaChild::setModified(bool) { throw EAntError("cannot setModified a TAnt_JavaChild"); }
void TAnt_JavaChild::setReadOnly(bool) { throw EAntError("cannot setReadOnly a TAnt_JavaChild"); }
void TAnt_JavaChild::save(bool saveAs, bool flag) {
    if (file_) file_->save(saveAs, flag);
}
void TAnt_JavaChild::print() {
    if (file_) file_->print();
}
bool TAnt_JavaChild::canPrint() { return file_ && file_->canPrint(); }

// ---- the Java file node ----

bool& TAnt_JavaFile::JavaSourceEdited() {
    static bool edited = false;
    return edited;
}

TAnt_JavaFile::TAnt_JavaFile(std::string url, TAntHill* hill, TAntQueen* queen)
    : TAnt_TextFile(std::move(url), hill, queen, AntKind::JavaFile) {
    std::string ext = ExtractFileExt(FilePath());
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    classFile_ = ext == ".class";
    SetImageIndex(6);
}

TAnt_JavaFile::~TAnt_JavaFile() {
    // Worker requests for the node are cancelled before the state they would use is torn down.
    // clearStructure has to be called here too: in the base destructor a virtual call no longer
    // reaches this class's version, and elements held elsewhere would keep a pointer to the freed
    // file.
    WorkerCancelNode(this);
    clearStructure(true);
}

// The lock covers reading the old level and storing the result but not the parse itself, so the
// other thread can use the current unit meanwhile. When no unit comes out, the previous one and
// its level stay, and the result is still true.
bool TAnt_JavaFile::Parse(int level) {
    EnsureLoaded();
    lastParseStart_.store(platform::MonotonicMs());
    {
        // The main thread (completion) and the worker may parse at once.
        std::lock_guard<std::mutex> g(unitLock_);
        // A request below the level already reached is raised to it, so asking for the package
        // alone does not replace a unit that has its members.
        level = std::max(level, parsedLevel_);
    }
    int asked = level;
    auto reader = Buffer()->CreateReader();
    cp::TCompilationUnit* unit = cp::ParseJavaSource(*reader, level, classFile_);
    if (unit) {
        std::lock_guard<std::mutex> g(unitLock_);
        unit_ = cp::TUnitRef(unit);
        // Records that the parse left level below what was asked. EnsureParsed then does not parse
        // again for the missing levels unless it is forced.
        partial_ = level < asked;
        parsedLevel_ = level;
    }
    return true;
}

void TAnt_JavaFile::EnsureParsed(int level, bool force) {
    bool need;
    {
        std::lock_guard<std::mutex> g(unitLock_);
        // Parses when there is no unit, when forced, or when a unit that is not partial is too
        // shallow. The lock ends with this block because Parse takes the same mutex, which one
        // thread cannot lock twice.
        need = !unit_ || force || (!partial_ && parsedLevel_ < level);
    }
    if (need) Parse(level);
}

std::string TAnt_JavaFile::GetPackageName() {
    cp::TUnitRef u = GetCompilationUnit(cp::levelPackage);
    return u ? u->PackageName : std::string();
}

// Appends to the list without clearing it; with no unit the list stays as it was.
void TAnt_JavaFile::GetImports(std::vector<std::string>& list) {
    cp::TUnitRef u = GetCompilationUnit(cp::levelImports);
    if (u)
        for (const auto& i : u->Imports) list.push_back(i.Name);
}

cp::TUnitRef TAnt_JavaFile::GetCompilationUnit(int level, bool force) {
    EnsureParsed(level, force);
    // Locked after EnsureParsed, which takes the same mutex itself. The caller gets its own
    // reference to the unit, separate from unit_, which a later parse replaces.
    std::lock_guard<std::mutex> g(unitLock_);
    return unit_;
}

void TAnt_JavaFile::viewed() {
    EnsureParsed(cp::levelMembers);
    updateStructure(true, false);
}

void TAnt_JavaFile::textEdited() {
    JavaSourceEdited() = true;
    TAnt_TextFile::textEdited();
}

void TAnt_JavaFile::scheduleParse(bool schedule, uint64_t delayMs) {
    TAnt_TextFile::scheduleParse(schedule, delayMs);
    // The worker waits until the parse is due; one request serves a burst of edits.
    if (schedule) WorkerQueueParse(this);
    // A list that waited for this parse waits no more: the text changed again.
    if (schedule)
        if (ICompletionEngine* engine = CompletionEngine()) engine->ParseScheduled(this);
}

// Printing is the viewer's: the file prints as its browser pane shows it.
std::function<bool(TAnt_JavaFile&)>& JavaSourcePropertiesHook() {
    static std::function<bool(TAnt_JavaFile&)> hook;
    return hook;
}

bool TAnt_JavaFile::buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode) {
    bool added = TAnt_TextFile::buildContextMenu(menu, withCommands, tagNode);
    auto& browser = Hill()->Hooks().BrowserProject;
    TAnt_Project* project = browser ? browser() : nullptr;
    if (!withCommands || !project || isGenerated() || classFile_ || !JavaSourcePropertiesHook()) return added;
    const bool compiling = Hill()->Hooks().IsCompiling && Hill()->Hooks().IsCompiling();
    if (added) menu.Add("-", {}, 999);
    menu.Add("Java Source &Properties...", [this] { JavaSourcePropertiesHook()(*this); }, 999).Enabled = !compiling;
    return true;
}

void TAnt_JavaFile::print() {
    if (!Hill()->ViewList().PrintNode(this)) throw EAntError("Show the file in a browser to print it");
}

void TAnt_JavaFile::clearStructure(bool release) {
    // Must come before the base call, because an element that a tree row still holds would
    // otherwise keep its pointer to this file. With release false the elements stay attached.
    if (release && structure_)
        for (TAnt* n : *structure_) static_cast<TAnt_JavaChild*>(n)->Detach();
    TAnt_TextFile::clearStructure(release);
}

void TAnt_JavaFile::buildStructure() {
    lastStructureBuild_ = platform::MonotonicMs();
    cp::TUnitRef unit;
    {
        // Unit and level are copied under one lock so that they belong together. If a deeper parse
        // finishes during the build, parsedLevel_ exceeds structureLevel_ and isStructureStale
        // reports it.
        std::lock_guard<std::mutex> g(unitLock_);
        unit = unit_;
        structureLevel_ = parsedLevel_;
    }
    // Reset before the early return, so a file without a unit does not keep the marks of its last
    // structure.
    runnable_ = applet_ = false;
    clearStructure(true);
    if (!unit) return;
    structure_ = new std::vector<TAnt*>();
    std::string j = FilePath();
    std::vector<TAnt_JavaChild*> imports, types;
    // The package clause is listed with the imports and sorted among them by name, so package b.c
    // comes after an import of a.X.
    if (!unit->PackageName.empty())
        imports.push_back(NewChild(JavaElementKind::Package, "moxet:java:importtopackage//" + j + "/" + unit->PackageName,
                                   unit->PackageName, unit->PackageLine, this, nullptr, 16));
    for (const auto& i : unit->Imports)
        imports.push_back(NewChild(JavaElementKind::Import, "moxet:java:importtopackage//" + j + "/" + i.Name, i.Name,
                                   i.Line, this, nullptr, 8));
    for (int i = 0; i < unit->MemberCount(); ++i) {
        cp::TType* t = unit->GetMember(i);
        if (!t) continue;
        TAnt_JavaChild* node = BuildType(*t, t->ElementName, URL(), j, this, nullptr);
        if (node->runnable) runnable_ = true;
        if (node->applet) applet_ = true;
        types.push_back(node);
    }
    std::stable_sort(types.begin(), types.end(), [](TAnt_JavaChild* a, TAnt_JavaChild* b) { return ByName(a, b); });
    for (auto* t : types) {
        // This is the structure's own reference; BuildType returns the node without one.
        t->IncUsage();
        structure_->push_back(t);
    }
    if (!imports.empty()) {
        std::stable_sort(imports.begin(), imports.end(), [](TAnt_JavaChild* a, TAnt_JavaChild* b) { return ByName(a, b); });
        // The group follows the types and is made when there is a package clause or an import.
        // AddChild takes the references to its entries.
        auto* list = NewChild(JavaElementKind::ImportList, "moxet:java:imports//" + j + "/Imports", "Imports", 0, this,
                              nullptr, 8);
        for (auto* i : imports) list->AddChild(i);
        list->IncUsage();
        structure_->push_back(list);
    }
}

// ---- registration ----

void RegisterFileNodes() {
    RegisterAntClass(AntKind::TextFile, [](const std::string& url, TAntHill* hill, TAntQueen* queen) -> TAnt* {
        return new TAnt_TextFile(url, hill, queen);
    });
    RegisterAntClass(AntKind::JavaFile, [](const std::string& url, TAntHill* hill, TAntQueen* queen) -> TAnt* {
        return new TAnt_JavaFile(url, hill, queen);
    });
    RegisterHtmlNodes();
    RegisterParseRequests();
}

}  // namespace ide::ants
