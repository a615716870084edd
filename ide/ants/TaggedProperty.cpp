/*
 * Keeps a project file as a tree of tagged nodes, each with a URL and a list of categorised
 * settings, and turns that tree into text and back. Loading checks the header, creates nodes from
 * the "#tag=name" lines, links them and fills in settings, then derives the node URLs and drops
 * nodes the root cannot reach. Saving walks the tree from the root and sorts the resulting lines.
 * Settings are read and stored by URL through an index that is built on demand, so a change to
 * URLs or to the tree's shape must drop it. The tree owns its nodes, and parent and child links
 * are plain pointers. Edits report through one change callback, which can run while the tree's
 * lock is held.
 */
#include "ide/ants/TaggedProperty.h"

#include <algorithm>
#include <array>
#include <set>

#include "ide/ants/AntFactory.h"
#include "ide/ants/Url.h"
#include "ide/util/HashTable.h"
#include "ide/util/Mask.h"
#include "ide/util/PathList.h"
#include "ide/util/TextConv.h"

namespace ide::ants {

namespace {

// A name's position is its number, used by LookupSettingKey and GetSettingKeyName, so inserting or
// reordering entries renumbers the later ones. The array size must match the number of names: a
// missing one would leave a null pointer that breaks the conversion to a string.
const std::array<const char*, 83> kKeys = {
    "Unknown", "Type", "Parent", "LastTag", "ProjectHtml", "DefaultDir", "Name", "OutPath", "JDK", "Libraries",
    "SourcePath", "BrowserSourcePath", "DefaultRunnablePath", "1", "0", "DebugInfo", "CheckStable", "MakeStable",
    "Deprecations", "SyncOutdir", "Etacsufbo", "ShowWarnings", "ExcludeClass", "Encoding", "RunParameters",
    "Parameters", "JavaVmParameters", "CompileFirst", "CompileOnRun", "CompileOnDebug", "UseExecutionLog",
    "CloseConsole", "UseRemoteDebugging", "RemoteDebugHost", "UseNonCorbaRemoteDebugging", "RemoteClassPath",
    "jars", "DeployServlets", "DeployClasses", "DeployHTML", "BraceStyle", "EventStyle", "EventMatch",
    "EditorUseTabs", "EditorBlockIndent", "Autosave", "GenerateSourceToOutPath", "GenerateSourceToOutDir",
    "BeansInstantiate", "ServletDirectory", "SHTMLDirectory", "ClassesDirectory", "CompilerSourcePath",
    "ClassPath", "ShowDirTab", "GenerateIDL", "GenerateIIOP", "StrictIDL", "GenerateExample", "GenerateTie",
    "GenerateComment", "GenerateRMI", "GenerateJNI", "OtherIDLOptions", "ProcessIDL", "SmartStubs",
    "DeprecatedSkeleton", "IncludeDir", "Idl2PackageIDL", "Idl2PackagePackage", "Symbols", "PackageName",
    "OrbixPath", "OrbixProtocol", "OrbixPreProcessOnly", "OrbixPerObjectFiltering", "OrbixSupportEquals",
    "OrbixClientOnly", "OrbixPackageName", "OrbixOther", "UseMeridane", "OrbixOMGOnly", "OrbixNoCommentFiltering"};
const std::array<const char*, 6> kCategories = {"unknown", "sys", "java", "debug", "generated", "idl"};
const std::array<const char*, 4> kNodeTypes = {"?", "Url", "Package", "Folder"};

// Keys, categories and node types share one table. This works because no name stands in two lists
// with different numbers; a new name must keep to that, or one list would change the other's
// numbers. The table is built on first use and deliberately stays allocated until the process
// ends.
const OrdHashtable& Names() {
    static const OrdHashtable* t = [] {
        auto* h = new OrdHashtable();
        for (size_t i = 0; i < kKeys.size(); ++i) h->Put(kKeys[i], int32_t(i));
        for (size_t i = 0; i < kCategories.size(); ++i) h->Put(kCategories[i], int32_t(i));
        for (size_t i = 0; i < kNodeTypes.size(); ++i) h->Put(kNodeTypes[i], int32_t(i));
        return h;
    }();
    return *t;
}
// Gives 0 for a name that is not in the table, the same number as the first entry of each list, so
// callers cannot tell the two apart.
int Lookup(const std::string& name) { return Names().ContainsKey(name) ? Names().Get(name) : 0; }

// Strips blanks and tabs only. Text made up of nothing else gives an empty string.
std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// Decides by the end of the name, with case respected, whether a value is stored as a path:
// "OutPath" and "ClassPath" are, "ServletDirectory" is not. Loading and saving must both use this
// test, since path values are rebased and the others are escaped.
bool IsPathKey(const std::string& key) { return key.size() >= 4 && key.ends_with("Path"); }

// Accepts CR, LF and CRLF endings, also mixed. Empty lines in the middle are kept, while a final
// line ending adds no empty line: "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Takes an optional sign and then digits up to the end, with no blanks. The range check runs after
// each digit, so the sum cannot overflow; it is made before the sign is applied, so the lowest
// value accepted is -2147483647. On failure v is left untouched.
bool ParseInt(const std::string& s, int32_t& v) {
    if (s.empty()) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    long long r = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        r = r * 10 + (s[i] - '0');
        if (r > INT32_MAX) return false;
    }
    v = int32_t(s[0] == '-' ? -r : r);
    return true;
}

// Both building the index and searching it must go through this key, or equal URLs written
// differently would not meet.
std::string Key(const std::string& url) { return TAntFactory::CacheKey(url); }

}  // namespace

int LookupSettingKey(const std::string& name) { return Lookup(name); }
int LookupSettingCategory(const std::string& name) { return Lookup(name); }
int LookupNodeType(const std::string& name) { return Lookup(name); }
std::string GetSettingKeyName(int n) { return n >= 0 && n < int(kKeys.size()) ? kKeys[size_t(n)] : ""; }
std::string GetSettingCategoryName(int n) { return n >= 0 && n < int(kCategories.size()) ? kCategories[size_t(n)] : ""; }
bool IsSettingCategory(const std::string& name, int n) { return AnsiSameText(name, GetSettingCategoryName(n)); }

// Looks only at the last token, so a file inside a package counts as "Url". A URL without tokens
// does too.
std::string NodeTypeOfURL(const std::string& url) {
    URLPtr u = TURL::Parse(url);
    if (!u->Tokens().empty()) {
        if (u->GetLastToken() == tkPackage) return "Package";
        if (u->GetLastToken() == tkFolder) return "Folder";
    }
    return "Url";
}

// Keeps a value on one line of the project file. The tilde itself is doubled so that a literal
// "~n" becomes "~~n" and is not read back as a line feed.
std::string EscapeSettingValue(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '\n') out += "~n";
        else if (c == '\r') out += "~r";
        else if (c == '~') out += "~~";
        else out += c;
    }
    return out;
}

// Each tilde consumes the character after it, from left to right: "~~n" gives "~" and then a plain
// "n", while "~n" gives a line feed. A tilde before another character just yields that character.
std::string UnescapeSettingValue(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '~' && i + 1 < v.size()) {
            char n = v[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += v[i];  // a final single "~" stays as it is
        }
    }
    return out;
}

// Stable, so lines that compare as equal keep their order. Used on loading as well as saving,
// which makes the result of a load independent of how the file's differing lines were ordered.
void SortProjectLines(std::vector<std::string>& lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
}

// ---- groups ----

TTaggedPropertyGroup* TTaggedPropertyGroup::Child(int i) const {
    if (i < 0 || i >= ChildCount()) throw std::out_of_range("TTaggedPropertyGroup child index");
    return Children[size_t(i)];
}

// The node must not hang under another parent, because the old parent's child list is not touched
// here. The index is dropped before the change callback runs, so a search made from the callback
// sees the new shape.
void TTaggedPropertyGroup::AddChild(TTaggedPropertyGroup* node) {
    node->Parent = this;
    Children.push_back(node);
    Tree->DropFinder();
    Tree->Changed();
}

// Only unlinks: the tree still owns the node, so pointers to it stay valid until the nodes are
// pruned or replaced. A node that is not a child here changes nothing and raises no event.
void TTaggedPropertyGroup::RemoveChild(TTaggedPropertyGroup* node) {
    auto it = std::find(Children.begin(), Children.end(), node);
    if (it == Children.end()) return;
    Children.erase(it);
    node->Parent = nullptr;
    Tree->DropFinder();
    Tree->Changed();
}

void TTaggedPropertyGroup::AddSetting(TTaggedPropertySetting s) {
    Settings.push_back(std::move(s));
    Tree->Changed();
}

// ---- tree ----

TTaggedPropertyTree::TTaggedPropertyTree(std::string baseDir, std::function<void(TTaggedPropertyTree&)> onChange,
                                         std::string projectURL)
    : BaseDir(std::move(baseDir)), RootURL(std::move(projectURL)), onChange_(std::move(onChange)) {}

void TTaggedPropertyTree::Changed() {
    if (!changeEventsOff_ && onChange_) onChange_(*this);
}

// Creates a node that the tree owns but that is not linked anywhere. It must be made the root or
// be given a parent before Prune runs, or it is destroyed.
TTaggedPropertyGroup* TTaggedPropertyTree::NewNode(const std::string& name, uint8_t type, int32_t tag) {
    nodes_.push_back(std::make_unique<TTaggedPropertyGroup>(name, this, type, tag));
    return nodes_.back().get();
}

// Destroys the previous nodes, so pointers to them must not be used afterwards. The tag counter is
// not reset.
TTaggedPropertyGroup* TTaggedPropertyTree::NewRoot(const std::string& name, int32_t tag, uint8_t type) {
    LockGuard g(lock_);
    nodes_.clear();
    root_ = NewNode(name, type, tag);
    root_->URL = RootURL;
    DropFinder();
    return root_;
}

// Raises the counter first, so a file with LastTag=7 gives 8 to the next node. The counter is
// saved with the project, which is why handing out a tag counts as a change.
int32_t TTaggedPropertyTree::NewTag() {
    ++lastTag_;
    DropFinder();
    Changed();
    return lastTag_;
}

// The root's URL is part of the index, so the index has to go with the old URL. An unchanged URL
// leaves it in place.
void TTaggedPropertyTree::SetProjectURL(const std::string& url) {
    LockGuard g(lock_);
    if (url == RootURL) return;
    RootURL = url;
    if (root_) root_->URL = url;
    DropFinder();
}

// Collects what can be reached from the root through the child lists and destroys the rest, such
// as nodes that never got a parent. Without a root nothing is reachable and the tree ends up
// empty.
void TTaggedPropertyTree::Prune() {
    std::set<TTaggedPropertyGroup*> reachable;
    std::vector<TTaggedPropertyGroup*> stack;
    if (root_) stack.push_back(root_);
    while (!stack.empty()) {
        auto* n = stack.back();
        stack.pop_back();
        if (!reachable.insert(n).second) continue;
        for (auto* c : n->Children) stack.push_back(c);
    }
    std::erase_if(nodes_, [&](const auto& n) { return !reachable.count(n.get()); });
}

// Replaces the tree's content. The old nodes go first, so a bad header leaves an empty tree. An
// error in the body is held back until the nodes read so far have been finished and OnLoaded has
// run, and is then thrown to the caller. Nodes and settings are linked directly, so no change
// event comes from here.
void TTaggedPropertyTree::LoadFromString(const std::string& text, const TTaggedTreeContext& context) {
    LockGuard g(lock_);
    nodes_.clear();
    root_ = nullptr;
    lastTag_ = 0;
    DropFinder();
    std::vector<std::string> lines = SplitLines(text);
    size_t first = 0;
    while (first < lines.size() && Trim(lines[first]).empty()) ++first;
    if (first == lines.size()) throw TInvalidTaggedFileFormat();
    const std::string& header = lines[first];
    const std::string marker = " -- PROJECT FILE VERSION {";
    size_t m = header.find(marker);
    if (!header.starts_with(";Tarnwick") || m == std::string::npos) throw TInvalidTaggedFileFormat();
    std::string rest = header.substr(m + marker.size());
    // The version must have the shape "2.00}", with the point second and the brace fifth. A
    // well-formed but different number, such as "1.50}", gets the separate error for an
    // unsupported version.
    if (rest.size() < 5 || rest[1] != '.' || rest[4] != '}') throw TInvalidTaggedFileFormat();
    if (rest.substr(0, 4) != "2.00") throw TUnsupportedTagFileVersion();

    std::vector<std::string> body;
    for (size_t i = first; i < lines.size(); ++i) {
        // The trimmed copy only decides whether to skip the line; the line itself is kept as
        // written. The header starts with a semicolon and is passed over here as a comment.
        std::string t = Trim(lines[i]);
        if (t.empty() || t[0] == ';') continue;
        body.push_back(lines[i]);
    }
    SortProjectLines(body);

    // Holds the first error. A later one from the finishing step does not replace it.
    std::exception_ptr failure;
    std::map<std::string, TTaggedPropertyGroup*> byTag;
    std::vector<std::string> debugLines;
    std::vector<std::pair<int, std::string>> numberedNodes;
    try {
        // Node lines.
        for (size_t i = body.size(); i-- > 0;) {
            const std::string& l = body[i];
            if (l.empty() || l[0] != '#') continue;
            if (l.size() < 3) throw TInvalidTaggedFileFormat();
            size_t eq = l.find('=');
            std::string tagText = Trim(l.substr(1, eq == std::string::npos ? std::string::npos : eq - 1));
            std::string name = eq == std::string::npos ? std::string() : Trim(l.substr(eq + 1));
            // Nodes are created before any setting is read, because a setting or Parent line may
            // name a node from anywhere in the file. The walk goes from the end so that erasing a
            // line does not shift those still to come.
            int32_t tag;
            if (tagText.empty() || !ParseInt(tagText, tag)) throw TInvalidTaggedFileFormat();
            auto* n = NewNode(name, ntUnknown, tag);
            // Tag 0 marks the root, which takes its URL from the project instead of from its name.
            if (tag == 0) {
                root_ = n;
                n->URL = RootURL;
            }
            // Keyed by the tag as text, so a setting must write the tag exactly as the node line
            // does: "01" does not find "1".
            byTag[tagText] = n;
            // Inserted at the front, since the walk runs backwards; the debugger gets the nodes in
            // sorted order.
            numberedNodes.emplace(numberedNodes.begin(), tag, name);
            body.erase(body.begin() + long(i));
        }
        // Settings.
        for (const std::string& l : body) {
            // Splits at the first equals sign, so a value may contain more of them.
            // "sys[3].Parent=0" gives category "sys", tag "3", key "Parent" and raw value "0".
            size_t eq = l.find('=');
            if (eq == std::string::npos) throw TInvalidTaggedFileFormat();
            std::string left = Trim(l.substr(0, eq));
            std::string raw = Trim(l.substr(eq + 1));
            if (left.empty()) throw TInvalidTaggedFileFormat();
            size_t ob = left.find('['), cb = ob == std::string::npos ? ob : left.find(']', ob);
            if (ob == std::string::npos || cb == std::string::npos) throw TInvalidTaggedFileFormat();
            std::string cat = left.substr(0, ob), tagText = left.substr(ob + 1, cb - ob - 1);
            std::string key = left.substr(cb + 1);
            if (!key.empty() && key[0] == '.') key.erase(0, 1);
            auto it = byTag.find(tagText);
            if (it == byTag.end()) throw TInvalidSettingOnUnknownNode();
            TTaggedPropertyGroup* node = it->second;
            bool sys = cat == "sys";
            if (sys && key == "Type") {
                node->NodeType = uint8_t(LookupNodeType(raw));
            } else if (sys && key == "Parent") {
                auto p = byTag.find(raw);
                if (p == byTag.end()) throw TInvalidSettingOnUnknownNode();
                // The nodes must stay a tree: no node becomes its own ancestor.
                for (auto* a = p->second; a; a = a->Parent)
                    if (a == node)
                        throw TInvalidTaggedFileFormat("Tagged file contains a parent cycle at node ID " + tagText);
                // The root has no place under another node, whether or not that closes a loop.
                // With this test and the walk up the ancestors, the recursive writer and the walks
                // up the parents are sure to end.
                if (node == root_)
                    throw TInvalidTaggedFileFormat("Tagged file contains a parent cycle at node ID " + tagText);
                // A second Parent line moves the node, so it must leave the first parent's list or
                // it would appear twice.
                if (node->Parent) std::erase(node->Parent->Children, node);
                node->Parent = p->second;
                p->second->Children.push_back(node);
            } else if (sys && key == "LastTag") {
                int32_t v;
                lastTag_ = ParseInt(raw, v) ? v : 0;
            } else if (cat == "debug") {
                // the debugger front end keeps these itself
                debugLines.push_back(l);
            } else {
                // Path values are kept absolute in memory, resolved against the project's
                // directory, and are not unescaped because EncodeValue does not escape them.
                std::string value = IsPathKey(key) ? MakePathStringAbsolute(BaseDir, raw) : UnescapeSettingValue(raw);
                node->Settings.push_back({key, cat, 0, value});
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Finishing, also after a failure.
    try {
        // Runs after the links are set, because a package that cannot be resolved is taken out of
        // its parent here. An error stops the loop, and the remaining nodes keep the URL they had.
        for (auto& [t, n] : byTag) {
            if (n == root_) continue;
            // The type came from the shared name table, so a setting name in a Type line can give
            // a number beyond the node types: "ProjectHtml" gives 4.
            if (n->NodeType > ntFolder) throw TInvalidTaggedFileFormat();
            // Covers nodes without a Type line too, since WriteNode writes the type for packages
            // and folders only. If no canonical URL comes back, the absolute path serves as the
            // URL.
            if (n->NodeType <= ntUrl) {
                std::string path = MakePathAbsolute(BaseDir, n->Name);
                std::string url = context.CanonicalURL ? context.CanonicalURL(path) : std::string();
                n->URL = url.empty() ? path : url;
            } else if (n->NodeType == ntPackage) {
                std::string url = context.CanonicalURL ? context.CanonicalURL("moxet:java:package///" + n->Name) : "";
                if (url.empty()) {
                    // Once unlinked, the package and the nodes under it are out of the root's
                    // reach, and Prune destroys them. This also happens when the context has no
                    // CanonicalURL function.
                    if (n->Parent) std::erase(n->Parent->Children, n);
                    n->Parent = nullptr;
                } else {
                    n->URL = url;
                }
            } else {
                URLPtr pu = TURL::Parse(RootURL);
                n->URL = "moxet:project:folder//" + pu->GetToken(tkProject) + "/" + n->Name;
            }
        }
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // From here on the pointers in byTag may refer to destroyed nodes.
    Prune();
    DropFinder();
    if (context.OnLoaded) context.OnLoaded(*this);
    // The debugger's lines are passed on only after a clean load, and an error in reading them
    // does not fail the project.
    if (context.ReadDebugLines && !failure) {
        try {
            context.ReadDebugLines(debugLines, numberedNodes);
        } catch (...) {
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// The reverse of what loading does to a value. A relative path is first resolved against the
// program's directory and then written relative to the project's directory.
std::string TTaggedPropertyTree::EncodeValue(const std::string& key, const std::string& value,
                                             const TTaggedTreeContext& c) {
    if (!IsPathKey(key)) return EscapeSettingValue(value);
    return MakePathStringRelative(BaseDir, MakePathStringAbsolute(c.ProgramDir, value));
}

// Adds the lines for a node and its subtree. Their order does not matter, because SaveToString
// sorts them; the order of children is therefore not saved, and after a load it follows the sorted
// Parent lines.
void TTaggedPropertyTree::WriteNode(TTaggedPropertyGroup* n, std::vector<std::string>& lines,
                                    const TTaggedTreeContext& c) {
    std::string tag = std::to_string(n->Tag);
    if (n->NodeType == ntPackage || n->NodeType == ntFolder)
        lines.push_back("sys[" + tag + "].Type=" + kNodeTypes[n->NodeType]);
    std::string name;
    if (n == root_ || n->NodeType == ntPackage || n->NodeType == ntFolder) {
        name = n->Name;
    } else {
        // File nodes are written by their URL and not by Name. A URL that cannot be parsed, such
        // as a plain path set by the loader, is used as the path itself.
        std::string path = n->URL;
        try {
            path = TURL::Parse(n->URL)->GetLastTokenValue();
        } catch (const std::exception&) {
        }
        name = MakePathRelative(BaseDir, path);
    }
    lines.push_back("#" + tag + "=" + name);
    for (auto* child : n->Children) {
        lines.push_back("sys[" + std::to_string(child->Tag) + "].Parent=" + tag);
        WriteNode(child, lines, c);
    }
    for (auto& s : n->Settings) lines.push_back(s.Category + "[" + tag + "]." + s.Name + "=" + EncodeValue(s.Name, s.Value, c));
}

std::string TTaggedPropertyTree::SaveToString(const TTaggedTreeContext& context) {
    LockGuard g(lock_);
    std::vector<std::string> lines;
    if (root_) WriteNode(root_, lines, context);
    // Must come before the sort, so that the debugger's lines take their place among the others.
    if (context.WriteDebugLines) context.WriteDebugLines(lines);
    // Loading rejects a setting whose node is unknown, so reading this line back needs a root with
    // tag 0.
    lines.push_back("sys[0].LastTag=" + std::to_string(lastTag_));
    SortProjectLines(lines);
    std::string out = std::string(kProjectFileHeader) + "\r\n";
    for (auto& l : lines) out += l + "\r\n";
    return out;
}

// ---- finder ----

void TTaggedPropertyTree::BuildIndex() {
    if (finderValid_) return;
    index_.clear();
    std::vector<TTaggedPropertyGroup*> stack;
    if (root_) stack.push_back(root_);
    while (!stack.empty()) {
        auto* n = stack.back();
        stack.pop_back();
        index_.emplace(Key(n->URL), n);
        // Pushed in reverse so that children come off the stack in their own order. Of several
        // nodes with the same key, the first in tree order is the one found.
        for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it) stack.push_back(*it);
    }
    finderValid_ = true;
}

// Finds only nodes reachable from the root. Other methods call this with lock_ already held, so
// the lock must allow the same thread to take it again.
TTaggedPropertyGroup* TTaggedPropertyTree::FindNode(const std::string& url) {
    LockGuard g(lock_);
    BuildIndex();
    auto it = index_.find(Key(url));
    return it == index_.end() ? nullptr : it->second;
}

// The first matching setting wins. The value is emptied at the start, so a caller never keeps an
// old one after a false result.
bool TTaggedPropertyTree::ReadSettingByNames(const std::string& url, const std::string& category,
                                             const std::string& key, std::string& value) {
    LockGuard g(lock_);
    value.clear();
    auto* n = FindNode(url);
    if (!n) return false;
    for (auto& s : n->Settings)
        if (AnsiSameText(s.Category, category) && AnsiSameText(s.Name, key)) {
            value = s.Value;
            return true;
        }
    return false;
}

bool TTaggedPropertyTree::ReadSettingByName(const std::string& url, int category, const std::string& key,
                                            std::string& value) {
    return ReadSettingByNames(url, GetSettingCategoryName(category), key, value);
}

bool TTaggedPropertyTree::ReadSetting(const std::string& url, int category, int key, std::string& value) {
    return ReadSettingByNames(url, GetSettingCategoryName(category), GetSettingKeyName(key), value);
}

// A URL without a node is ignored. Storing the value that is already there raises no event, and a
// new setting is appended to the node's list.
void TTaggedPropertyTree::StoreSettingByName(const std::string& url, int category, bool overwrite,
                                             const std::string& value, const std::string& key) {
    LockGuard g(lock_);
    auto* n = FindNode(url);
    if (!n) return;
    std::string cat = GetSettingCategoryName(category);
    for (auto& s : n->Settings)
        if (AnsiSameText(s.Category, cat) && AnsiSameText(s.Name, key)) {
            if (s.Value != value) {
                if (overwrite) s.Value = value;
                Changed();
            }
            return;
        }
    n->AddSetting({key, cat, 0, value});
}

bool TTaggedPropertyTree::DeleteSettingByName(const std::string& url, int category, const std::string& key) {
    LockGuard g(lock_);
    auto* n = FindNode(url);
    if (!n) return false;
    std::string cat = GetSettingCategoryName(category);
    for (auto it = n->Settings.begin(); it != n->Settings.end(); ++it)
        if (AnsiSameText(it->Category, cat) && AnsiSameText(it->Name, key)) {
            // Erasing invalidates the iterator, so the method returns at once and removes only the
            // first match.
            n->Settings.erase(it);
            Changed();
            return true;
        }
    return false;
}

// Steps through matches: pass -1 in index to begin, then pass back the index received. With
// matches at positions 0 and 2, the calls give 0, then 2, then false. On false the three outputs
// are unchanged. Deleting a setting between calls shifts the positions.
bool TTaggedPropertyTree::FindSettingByMask(const std::string& url, int category, const std::string& mask,
                                            int& index, std::string& value, std::string& key) {
    LockGuard g(lock_);
    auto* n = FindNode(url);
    if (!n) return false;
    std::string cat = GetSettingCategoryName(category);
    FileMask m(mask);
    for (int i = index + 1; i < int(n->Settings.size()); ++i) {
        auto& s = n->Settings[size_t(i)];
        if (AnsiSameText(s.Category, cat) && m.Matches(s.Name)) {
            index = i;
            value = s.Value;
            key = s.Name;
            return true;
        }
    }
    return false;
}

void TTaggedPropertyTree::RemoveNode(const std::string& url) {
    LockGuard g(lock_);
    auto* n = FindNode(url);
    // The root has no parent and cannot be removed this way. For another node the whole subtree
    // goes out of reach of searches and saving.
    if (!n || !n->Parent) return;
    n->Parent->RemoveChild(n);
}

}  // namespace ide::ants
