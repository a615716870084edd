/*
 * Turns names into classes, packages and files, and shows or adds what it finds.
 * JoinSymbolResolution installs the path provider and the resolver callbacks in the ant hill; the
 * URL lookups made through Canonical ask the hill's factory for a canonical URL. The Browse
 * commands take a name from the cursor or a dialog, resolve it in ResolveSymbol, then select it in
 * a browser or add it to the project. The hierarchy command scans types and their supertypes into
 * a graph, then builds usage-counted nodes that the browser displays.
 */
#include "ide/app/Symbols.h"

#include <algorithm>
#include <map>
#include <set>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/JavaSettings.h"
#include "ide/ants/Url.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/app/BrowseGoto.h"
#include "ide/app/BrowserSeam.h"
#include "ide/app/MainFrame.h"
#include "ide/app/MainWindow.h"
#include "ide/app/ShellCommands.h"
#include "ide/editor/CodePage.h"
#include "ide/ants/AntFileSystem.h"
#include "ide/editor/completion/ClassListing.h"
#include "ide/editor/completion/ClassResolver.h"
#include "platform/FileHandle.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/TextConv.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/StdCtrls.h"

namespace ide::app {

namespace cp = editor::completion;

namespace {

// ASCII only and independent of the locale. Double-byte characters get into a symbol through
// IsLead, which the callers test beside this.
bool IsIdentChar(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}
bool IsLead(uint8_t c) { return editor::CodePage::Current().IsLeadByte(c); }

// Control characters count as blanks. The casts matter where char is signed: without them bytes
// from 0x80 up would compare as negative and be cut off. A string of blanks gives an empty one.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// The node of a source file for a resolver context: the cached node when
// there is one (its open buffer counts), else null.
ants::TAnt_JavaFile* JavaNodeOf(ants::TAntHill& hill, const std::string& file) {
    return dynamic_cast<ants::TAnt_JavaFile*>(hill.Factory().FindFileAnt(file));
}

// The canonical form of a name URL; empty when the name was not found (the
// factory answers such a URL unchanged).
std::string Canonical(ants::TAntFactory& f, const std::string& url) {
    std::string c = f.CanonicalURL(url);
    return c == url ? std::string() : c;
}

// The types a Java node declares: a source's parse, or a class file's
// declaration listing (the class file read as bytes).
cp::TUnitRef TypesOf(ants::TAntHill& hill, ants::TAnt_JavaFile& java) {
    // A source goes through its node, while a class file is read straight from the file system. An
    // empty reference means no declarations could be had, and callers have to test for it.
    if (!java.IsClassFile()) return java.GetCompilationUnit(cp::levelTypes);
    try {
        auto stream = hill.FileSystem().OpenStream(java.URL(), platform::file_mode::kOpenRead);
        if (!stream) return {};
        std::string text = stream->ReadAll();
        int level = cp::levelTypes;
        return cp::TUnitRef(cp::ParseClassFile(std::vector<uint8_t>(text.begin(), text.end()), level));
    } catch (const std::exception&) {
        return {};  // a class file that cannot be read declares nothing here
    }
}

}  // namespace

// ---- name resolution ----------------------------------------------------------------------

void JoinSymbolResolution(ants::TAntHill& hill) {
    // Library classes are found where the compiler finds them: the project's
    // class path with the compiler's stub archive after it.
    cp::SetResolverPathsProvider([] {
        // The paths are put together anew on each call, so a change to the project's settings
        // counts at the next lookup. Without a hill the paths stay empty.
        cp::TResolverPaths p;
        ants::TAntHill* root = ants::TAntHill::Instance();
        if (!root) return p;
        auto settings = ants::TJavaSettings::Create(*root);
        p.SourcePath = settings->GetSourcePath();
        p.ClassPath = settings->GetClassPath();
        p.OutPath = settings->GetOutPath();
        std::string stubs = ants::JdkStubArchive();
        // The shell's own stub archive is only a fallback for when the JDK offers none. Main
        // window and shell are tested because a lookup can come while either does not exist.
        if (stubs.empty()) {
            TTarnwick* w = MainWindow();
            TShellCommands* shell = w ? w->Shell() : nullptr;
            if (shell && !shell->StubArchive().empty()) stubs = ToInternalPath(shell->StubArchive());
        }
        // The path is split so that the archive is compared with whole entries, not found as part
        // of a longer name. Appended last, it leaves the project's entries ahead of it: "a.jar"
        // with "s.zip" becomes "a.jar;s.zip", and an empty path becomes "s.zip" without a
        // separator.
        std::vector<std::string> entries;
        SplitPathToStrings(p.ClassPath, false, entries, false);
        if (!stubs.empty() && std::find(entries.begin(), entries.end(), stubs) == entries.end())
            p.ClassPath += (p.ClassPath.empty() ? "" : ";") + stubs;
        return p;
    });
    auto& h = hill.Hooks();
    h.ResolvePackagePath = [](const std::string& name) { return cp::ResolvePackagePath(name); };
    h.ResolveClassName = [](const std::string& name) { return cp::ResolveClassName(name, {}, {}, nullptr); };
    // The context menu's "Class &Hierarchy" goes to the main window's symbol browser.
    h.ShowClassHierarchy = [](ants::TAnt* node) {
        TTarnwick* w = MainWindow();
        if (TShellCommands* shell = w ? w->Shell() : nullptr) shell->Symbols().ShowClassHierarchy(node);
    };
    // The hill is captured by reference, so it has to outlive this callback.
    h.ResolveClassInSource = [&hill](const std::string& name, const std::string& context) {
        // A source file gives its directory, package and imports; a directory only itself.
        std::string ext = AnsiLowerCase(ants::ExtractFileExt(context));
        if (ext != ".java" && ext != ".class") return cp::ResolveClassName(name, context, {}, nullptr);
        std::string dir = RemoveTrailingBackslash(ants::ExtractFilePath(context));
        std::string package;
        std::vector<std::string> imports;
        ants::TAnt* node = JavaNodeOf(hill, context);
        if (!node) node = hill.Factory().GetFileAnt(context);
        // The usage holds the node while its unit is read. Package and imports are copied into
        // locals, so nothing refers to the node after DecUsage. When no unit can be had, both stay
        // empty and the name is resolved from the directory alone.
        node->IncUsage();
        if (auto* java = dynamic_cast<ants::TAnt_JavaFile*>(node)) {
            if (cp::TUnitRef unit = java->IsClassFile() ? TypesOf(hill, *java) : java->GetCompilationUnit(cp::levelImports)) {
                package = unit->PackageName;
                for (const auto& i : unit->Imports) imports.push_back(i.Name);
            }
        }
        node->DecUsage();
        return cp::ResolveClassName(name, dir, package, &imports);
    };
}

// ---- the symbol at the cursor ---------------------------------------------------------------

bool TSymbolBackwardTest::operator()(uint8_t c) {
    // The scan runs right to left, so a closing bracket opens a nested part and its opening
    // partner ends it. An opening bracket without a partner falls through to the tests below and
    // is refused: from the "i" in "get(i", the scan stops at the parenthesis.
    if (c == ')') {
        ++parens_;
        return true;
    }
    if (c == '(' && parens_ > 0) {
        --parens_;
        return true;
    }
    if (c == ']') {
        ++brackets_;
        return true;
    }
    if (c == '[' && brackets_ > 0) {
        --brackets_;
        return true;
    }
    // Inside an argument list or an index everything belongs to the chain.
    if (parens_ > 0 || brackets_ > 0) return true;
    bool ident = IsIdentChar(c), joiner = c == '.' || c == '^', blank = c == ' ' || c == '\t', lead = IsLead(c);
    bool accepted;
    // Blanks are allowed around a joiner but not between two words. In "return a.b" the scan takes
    // "b", ".", "a" and the blank, then refuses the "n", because the last non-blank character was
    // part of a word. In "a . b" it was the dot, so "a" is accepted.
    if (!lastWasIdent_ && lastNonBlankWasIdent_ && (ident || joiner || lead))
        accepted = joiner;  // a word, blanks, then another word: the chain ends
    else
        accepted = ident || joiner || blank || lead;
    lastWasIdent_ = ident || lead;
    // Blanks leave this flag alone, so it still tells what stood on their far side, however many
    // there are.
    if (ident || joiner || lead) lastNonBlankWasIdent_ = ident || lead;
    return accepted;
}

// Going forward, no brackets or blanks are taken, so the symbol ends with the word under the
// cursor. The star lets an import such as "java.util.*" be picked up whole.
bool SymbolForwardChar(uint8_t c) { return IsIdentChar(c) || c == '*' || c == '.' || IsLead(c); }

std::string GetTextAtCursor(int maxLength, editor::TEditView* view) {
    if (!view) {
        editor::TEditWindow* top = editor::TopEditWindow();
        view = top ? top->View() : nullptr;
    }
    if (!view) return {};
    TSymbolBackwardTest backward;
    std::string word = editor::GetWordAtCursor(
        view, 254, [&backward](uint8_t c) { return backward(c); }, false, SymbolForwardChar);
    // The backward test accepts blanks before it knows whether the chain goes on, so the word may
    // begin with some.
    size_t b = 0;
    while (b < word.size() && (word[b] == ' ' || word[b] == '\t')) ++b;
    word.erase(0, b);
    if (word.size() > 255) word.resize(255);
    // A negative maxLength means no limit beyond the 255 characters above.
    if (maxLength >= 0 && static_cast<int>(word.size()) > maxLength) word.resize(static_cast<size_t>(maxLength));
    return word;
}

// ---- the go-to dialog -----------------------------------------------------------------------

TBrowseGotoDialog& BrowseGotoDialogHook() {
    // The default shows the real form. Callers get a reference and may replace it; an empty
    // function makes both commands that ask for a name end quietly.
    static TBrowseGotoDialog dialog = [](const std::string& caption, std::string& text) {
        TBrowserGoto form;
        form.SetCaption(caption);
        return form.Execute(text);
    };
    return dialog;
}

// ---- hierarchy nodes ------------------------------------------------------------------------

THierarchyNode::THierarchyNode(const std::string& className, bool isInterface, ants::TAntHill* hill,
                               const std::string& file)
    // A source shows read-only in the Hierarchy tab; a class file or a class
    // not found has nothing to show.
    : TAnt_Base("moxet:java//" + file, hill, nullptr,
                AnsiLowerCase(ants::ExtractFileExt(file)) == ".java" ? ants::AntKind::JavaFile : ants::AntKind::Unknown),
      interface_(isInterface),
      file_(file) {
    SetDisplayName(className);
    expandedByDefault_ = true;  // the whole hierarchy shows at once
}

THierarchyNode::~THierarchyNode() {
    // Gives back the usages AddClass took.
    for (ants::TAnt* n : supers_) n->DecUsage();
}

// Takes a usage on the supertype, so one node can stand under several classes and lives until the
// last of them lets go. The list is sorted again after each addition, by display name under the
// text comparison; equal names keep their order of arrival.
void THierarchyNode::AddClass(THierarchyNode* super) {
    super->IncUsage();
    supers_.push_back(super);
    std::stable_sort(supers_.begin(), supers_.end(), [](ants::TAnt* a, ants::TAnt* b) {
        return AnsiCompareText(a->DisplayName(), b->DisplayName()) < 0;
    });
}

THierarchyContainer::THierarchyContainer(ants::TAntHill* hill)
    : TAnt_Base("moxet:container//Class Hierarchy", hill, nullptr, ants::AntKind::Container) {
    SetDisplayName("Class Hierarchy");
}

THierarchyContainer::~THierarchyContainer() {
    for (ants::TAnt* n : children_) n->DecUsage();
}

// Children stay in the order they are added, unlike the sorted supertypes of a THierarchyNode. The
// usage taken here is returned in the destructor.
void THierarchyContainer::AddChildNode(ants::TAnt* node) {
    node->IncUsage();
    children_.push_back(node);
}

// ---- Browse Symbol ----------------------------------------------------------------------------

std::string TSymbolBrowser::ResolveSymbol(const std::string& raw) {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill) return {};
    ants::TAntFactory& f = hill->Factory();
    std::string found;
    if (raw.find('.') != std::string::npos) {
        // A dotted name is tried as a package first. One trailing dot is dropped, so "java.util."
        // asks for "java.util"; back() is valid because the string contains at least that dot.
        std::string package = raw.back() == '.' ? raw.substr(0, raw.size() - 1) : raw;
        found = Canonical(f, "moxet:java:package///" + package);
    }
    if (found.empty()) {
        // A name in the context of the browser's current Java file, else a qualified name.
        IBrowserWindow* b = frame_.CurrentBrowser();
        TNodeInfo n;
        // With a Java file current, the name is looked up as that file would see it; the plain
        // class lookup is used only when there is no such file.
        if (b && b->CurrentNode(n) && n.isJava && !n.fileName.empty())
            found = Canonical(f, "moxet:java:supertoclass//" + ToInternalPath(n.fileName) + "/" + raw);
        else
            found = Canonical(f, "moxet:java:class///" + raw);
    }
    // Reaches names without a dot, which skipped the package lookup above.
    if (found.empty()) found = Canonical(f, "moxet:java:package///" + raw);
    if (found.empty()) return {};
    ants::URLPtr u = hill->GetURL(found);
    // A class with a known file is returned as that file's URL, so callers open the file.
    // Packages, and classes without a file, keep the canonical URL.
    if (u->HasToken(ants::tkClass) && !u->GetToken(ants::tkJava).empty()) return "moxet:java//" + u->GetToken(ants::tkJava);
    return found;
}

// Opens a browser when a new one is asked for or none is current. The result may still be null, so
// the caller tests it.
IBrowserWindow* TSymbolBrowser::ShowingBrowser(bool newBrowser) {
    IBrowserWindow* b = newBrowser ? nullptr : frame_.CurrentBrowser();
    if (!b) b = frame_.OpenBrowser("", false);
    return b;
}

bool TSymbolBrowser::BrowseSymbol(const std::string& text, const TBrowseSymbolFlags& flags,
                                  const std::string& messageText) {
    std::string raw = text;
    std::string name = Trim(raw);
    if (raw == "." || name.empty()) {
        ui::ShowErrorMessage("Invalid Search Symbol: " + raw);
        return false;
    }
    std::string url = ResolveSymbol(name);
    if (url.empty()) {
        // Each round cuts the last part off: "a.B.run" is tried as "a.B", then as "a". The cut
        // removes at least a dot, so the recursion ends. The flags and messageText pass through
        // unchanged, so a final failure names the text first asked for, not its remainder.
        if (flags.shorten && name.find('.') != std::string::npos)
            return BrowseSymbol(Trim(name.substr(0, name.rfind('.'))), flags, messageText);
        ui::ShowErrorMessage("Java Symbol Not Found: " + messageText);
        return false;
    }
    // Needs no null test: ResolveSymbol returns an empty URL without a hill, and that case has
    // already returned.
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (flags.addToProject) {
        ants::TAnt_Project* p = hill->ProjectList().ActiveProject();
        if (!p) {
            ui::ShowErrorMessage("Error, no current project.");
            return false;
        }
        if (ants::TAnt* node = hill->Factory().GetAnt(url)) p->AddChildNode(node, false);
        return true;
    }
    IBrowserWindow* b = ShowingBrowser(flags.newBrowser);
    if (!b) return false;
    // Without directSelect the modes are tried in the order 2, 6, 4, each only after the one
    // before it returned false. The last result is not looked at, and the window is shown in any
    // case.
    if (flags.directSelect) {
        b->SelectUrl(url, 4);
    } else if (!b->SelectUrl(url, 2) && !b->SelectUrl(url, 6)) {
        b->SelectUrl(url, 4);
    }
    b->Window().Show();
    return true;
}

void TSymbolBrowser::BrowseSymbolDialog() {
    IBrowserWindow* b = frame_.CurrentBrowser();
    std::string text = GetTextAtCursor(255, b ? b->EditorView() : nullptr);
    std::string atCursor = text;
    // The newest history entry is offered only when the cursor gives nothing. atCursor keeps the
    // original text, so the test below can tell the two apart.
    if (text.empty() && GetHistoryList(hiBrowseSymbol).Count() > 0) text = GetHistoryList(hiBrowseSymbol).Get(0);
    if (!BrowseGotoDialogHook() || !BrowseGotoDialogHook()("Browse Goto", text)) return;
    // The symbol at the cursor is often a member of a class ("Strings.padLeft"):
    // taken as offered, it is shortened until a class or package is found.
    TBrowseSymbolFlags flags;
    // Text that was typed, edited or taken from the history is looked up exactly as it stands;
    // only an unchanged symbol from the cursor is shortened.
    flags.shorten = !atCursor.empty() && Trim(text) == Trim(atCursor);
    BrowseSymbol(text, flags, text);
}

void TSymbolBrowser::AddClassOrPackageToProject() {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    // Opens a project browser first, to give the class a project to go into. That may not produce
    // an active project, so BrowseSymbol checks again before it adds.
    if (!hill || !hill->ProjectList().ActiveProject()) frame_.OpenBrowser("moxet:project//", false);
    std::string text;
    if (!BrowseGotoDialogHook() || !BrowseGotoDialogHook()("Add Java Class/Package to Project", text)) return;
    TBrowseSymbolFlags flags;
    flags.addToProject = true;
    BrowseSymbol(text, flags, text);
}

// ---- the class hierarchy ----------------------------------------------------------------------

ants::TAnt* TSymbolBrowser::BuildClassHierarchy(ants::TAnt* node, std::string& error) {
    ants::TAntHill* hill = node ? node->Hill() : nullptr;
    if (!hill) return nullptr;
    std::vector<ants::TAnt*> scan;
    if (node->Kind() == ants::AntKind::JavaFile)
        scan.push_back(node);
    else
        cp::CollectSourceNodes(node, scan, false, 1, 99);
    for (ants::TAnt* n : scan) n->IncUsage();

    std::set<std::string> seen;
    std::map<std::string, std::string> classes;  // qualified name -> file
    std::set<std::string> interfaces;
    std::set<std::pair<std::string, std::string>> edges;  // class, super
    std::set<std::string> missing;                        // supers whose class was not found
    // The list grows while it is scanned: each supertype's file is scanned too.
    for (size_t i = 0; i < scan.size(); ++i) {
        // An index is used because push_back inside the loop may move the vector's storage, which
        // would invalidate an iterator.
        auto* java = dynamic_cast<ants::TAnt_JavaFile*>(scan[i]);
        if (!java) continue;
        std::string file = java->ParsedURL()->GetLastTokenValue();
        // Supertypes are appended without a check for duplicates, so this test keeps a common one
        // such as java.lang.Object from being parsed again and ends the scan for circular
        // references.
        if (!seen.insert(file).second) continue;
        cp::TUnitRef unit = TypesOf(*hill, *java);
        if (!unit) continue;
        std::string package = unit->PackageName;
        for (int t = 0; t < unit->MemberCount(); ++t) {
            const cp::TType* type = unit->GetMember(t);
            if (!type) continue;
            std::string qualified = package.empty() ? type->ElementName : package + "." + type->ElementName;
            // emplace keeps the first entry, so when two files declare the same qualified name,
            // the node shows the file scanned first.
            classes.emplace(qualified, file);
            if (type->IsInterface) interfaces.insert(qualified);
            std::vector<std::pair<std::string, bool>> supers;  // name as written, implemented interface
            if (type->IsInterface) {
                for (auto& s : static_cast<const cp::TInterface*>(type)->ExtendedInterfaces) supers.emplace_back(s, true);
            } else {
                auto* c = static_cast<const cp::TClass*>(type);
                if (!c->SuperclassName.empty()) supers.emplace_back(c->SuperclassName, false);
                for (auto& s : c->Interfaces) supers.emplace_back(s, true);
            }
            for (auto& [written, isInterface] : supers) {
                std::string superName = written;
                // The written name is resolved from the declaring file, so its package and imports
                // count. When found, the qualified name replaces the written one, and two
                // spellings of one class then meet in one node.
                std::string canonical = Canonical(hill->Factory(), "moxet:java:supertoclass//" + file + "/" + written);
                ants::URLPtr u = canonical.empty() ? nullptr : hill->GetURL(canonical);
                if (u && u->HasToken(ants::tkClass)) {
                    superName = u->GetToken(ants::tkClass);
                    std::string superFile = u->GetToken(ants::tkJava);
                    if (ants::TAnt* s = superFile.empty() ? nullptr : hill->Factory().GetFileAnt(superFile)) {
                        // Pairs with the release after the scan, which runs once per list entry,
                        // duplicates included.
                        s->IncUsage();
                        scan.push_back(s);
                    }
                } else {
                    missing.insert(superName);
                }
                if (superName == qualified) continue;  // java.lang.Object names itself
                // Recorded from the way the supertype is used, so one whose file was not found is
                // still marked as an interface.
                if (isInterface || type->IsInterface) interfaces.insert(superName);
                edges.emplace(qualified, superName);
            }
        }
    }
    // The scanned nodes go back; those nobody shows are unloaded.
    for (ants::TAnt* n : scan) {
        // DecUsage comes last, because the node must not be touched once this usage is given up.
        n->UnloadIfIdle();
        n->DecUsage();
    }

    std::map<std::string, THierarchyNode*> made;
    // Returns the one node for a name and makes it on first request. The map holds a usage on each
    // node until the end, so unlinked nodes stay alive while the tree is built. A name without a
    // scanned file gets an empty path.
    auto nodeOf = [&](const std::string& name) {
        auto it = made.find(name);
        if (it != made.end()) return it->second;
        auto c = classes.find(name);
        auto* h = new THierarchyNode(name, interfaces.count(name) != 0, hill, c == classes.end() ? "" : c->second);
        h->IncUsage();
        made.emplace(name, h);
        return h;
    };
    for (auto& [name, file] : classes) nodeOf(name);
    // A supertype whose class was not found shows under its name as written.
    for (const std::string& m : missing)
        if (!classes.count(m)) nodeOf(m);
    std::set<std::string> hasSubtype;
    // Whether `to` is reached from `from` through the supertypes added so far.
    std::map<std::string, std::vector<std::string>> added;
    std::function<bool(const std::string&, const std::string&, std::set<std::string>&)> reaches =
        [&](const std::string& from, const std::string& to, std::set<std::string>& visited) {
            if (from == to) return true;
            if (!visited.insert(from).second) return false;
            // added[from] may insert an empty entry, and the recursion may insert more. References
            // into a std::map survive insertions, so the loop over this list stays valid.
            for (const std::string& next : added[from])
                if (reaches(next, to, visited)) return true;
            return false;
        };
    for (auto& [cls, super] : edges) {
        std::set<std::string> visited;
        // A circular reference is not followed round: the tree stays finite.
        if (!reaches(super, cls, visited)) {
            nodeOf(cls)->AddClass(nodeOf(super));
            added[cls].push_back(super);
        }
        // Recorded even when the edge was left out. With A extends B and B extends A, the first
        // edge is linked and the second refused, yet both names land here; neither becomes a root,
        // and the error below is reported.
        hasSubtype.insert(super);
    }
    std::vector<THierarchyNode*> roots;
    for (auto& [name, h] : made) {
        // A root is a name that no scanned type has as its supertype, so the most derived classes
        // stand at the top.
        h->root = !hasSubtype.count(name);
        if (h->root) roots.push_back(h);
    }
    ants::TAnt* result = nullptr;
    if (roots.size() == 1) {
        result = roots.front();
        // A single root is returned without a container. The extra usage is the caller's and keeps
        // the node alive through the release loop below.
        result->IncUsage();
    } else if (roots.size() > 1) {
        auto* container = new THierarchyContainer(hill);
        container->IncUsage();
        for (THierarchyNode* r : roots) container->AddChildNode(r);
        result = container;
    } else {
        // Also reached when the scan found no types at all.
        error = "No root classes found (may be caused by circular class references).";
    }
    // The tree holds its nodes now: the references of the making go.
    for (auto& [name, h] : made) h->DecUsage();
    return result;
}

void TSymbolBrowser::ShowClassHierarchy(ants::TAnt* node) {
    IBrowserWindow* b = frame_.CurrentBrowser();
    if (!node || !b) return;
    std::string error;
    ants::TAnt* root = nullptr;
    {
        // The inner block ends the busy cursor before an error message can open.
        ui::BusyCursor busy;  // every class of a package or project is read
        root = BuildClassHierarchy(node, error);
    }
    if (!root) {
        ui::ShowErrorMessage(error);
        return;
    }
    b->ShowHierarchy(root);
    // Releases the usage BuildClassHierarchy handed over, once the browser has been given the
    // tree.
    root->DecUsage();
}

}  // namespace ide::app
