// The project file (".jpr") and its in-memory form: a tree of numbered nodes,
// each with named settings in categories, read and written under the tree's
// lock through the finder.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ide/util/Lock.h"

namespace ide::ants {

// Shared base of the tagged-file errors below, so a caller can catch this one type for a bad
// format, an unsupported version or a setting on an unknown node.
class TTaggedFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The inherited constructors let the loader give a more exact message than the default one; the
// two types after this one carry fixed text only.
class TInvalidTaggedFileFormat : public TTaggedFileException {
public:
    TInvalidTaggedFileFormat() : TTaggedFileException("Tagged file is not of a valid format") {}
    using TTaggedFileException::TTaggedFileException;
};
class TUnsupportedTagFileVersion : public TTaggedFileException {
public:
    TUnsupportedTagFileVersion() : TTaggedFileException("Tagged file version is not supported by this loader") {}
};
class TInvalidSettingOnUnknownNode : public TTaggedFileException {
public:
    TInvalidSettingOnUnknownNode() : TTaggedFileException("Tagged file contains setting on unknown node ID") {}
};

inline constexpr const char* kProjectFileHeader = ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!";

// Numbered from 0 in this order, so catUnknown is 0 and catIdl is 5. The finder calls take these
// as plain ints, so reordering would change the meaning of every number passed.
enum : int { catUnknown, catSys, catJava, catDebug, catGenerated, catIdl };
enum : uint8_t { ntUnknown, ntUrl, ntPackage, ntFolder };

int LookupSettingKey(const std::string& name);
int LookupSettingCategory(const std::string& name);
int LookupNodeType(const std::string& name);
// WriteSetting uses this to turn a key number into the name the value is stored under, so changing
// the name of a number makes later writes go to another setting.
std::string GetSettingKeyName(int number);
std::string GetSettingCategoryName(int number);
bool IsSettingCategory(const std::string& name, int number);
inline std::string BoolToSettingText(bool b) { return b ? "1" : "0"; }
// Only the exact text "1" counts as true; "true", "01" and the empty text all read as false.
// BoolToSettingText writes nothing but "1" and "0", so its output reads back unchanged.
inline bool SettingTextIsTrue(const std::string& t) { return t == "1"; }
std::string NodeTypeOfURL(const std::string& url);
std::string EscapeSettingValue(const std::string& value);
std::string UnescapeSettingValue(const std::string& value);

class TTaggedPropertyTree;

// Category is held as text here, while most finder calls take it as a number; IsSettingCategory
// takes one of each form.
struct TTaggedPropertySetting {
    std::string Name;
    std::string Category;
    uint8_t Flag = 0;
    std::string Value;
};

// One node of the tree. Children, Tree and Parent are plain pointers without ownership, so a group
// must not be used after its tree is gone.
class TTaggedPropertyGroup {
public:
    // Sets the fields only: Parent stays null and the tree's node list is untouched, so linking
    // the node in is a separate step.
    TTaggedPropertyGroup(std::string name, TTaggedPropertyTree* tree, uint8_t type, int32_t tag)
        : Name(std::move(name)), NodeType(type), Tag(tag), Tree(tree) {}
    int ChildCount() const { return int(Children.size()); }
    TTaggedPropertyGroup* Child(int i) const;
    void AddChild(TTaggedPropertyGroup* node);
    void RemoveChild(TTaggedPropertyGroup* node);
    void AddSetting(TTaggedPropertySetting s);

    std::string Name;
    std::vector<TTaggedPropertyGroup*> Children;  // owned by the tree
    std::vector<TTaggedPropertySetting> Settings;
    uint8_t NodeType;
    int32_t Tag;
    std::string URL;
    TTaggedPropertyTree* Tree;
    TTaggedPropertyGroup* Parent = nullptr;
};

// How the tree turns stored names into node URLs and back, and what it asks
// of the environment; the project node fills these.
struct TTaggedTreeContext {
    std::string ProgramDir;
    // The canonical node URL of a path or URL (empty: none).
    std::function<std::string(const std::string&)> CanonicalURL;
    // Run after reading (the project's path defaults), also after a failure.
    std::function<void(TTaggedPropertyTree&)> OnLoaded;
    // The debugger's lines ("debug[n]...") as read, with the numbered node
    // lines ("#n=name": number and name); and the writer's call before sorting.
    std::function<void(const std::vector<std::string>& debugLines,
                       const std::vector<std::pair<int, std::string>>& nodes)> ReadDebugLines;
    // Gets the list itself and may append to it. As sorting follows, where the lines are added
    // matters only among lines that compare equal, because the sort is stable.
    std::function<void(std::vector<std::string>& lines)> WriteDebugLines;
};

class TTaggedPropertyTree {
public:
    TTaggedPropertyTree(std::string baseDir, std::function<void(TTaggedPropertyTree&)> onChange, std::string projectURL);

    void LoadFromString(const std::string& text, const TTaggedTreeContext& context);
    std::string SaveToString(const TTaggedTreeContext& context);

    TTaggedPropertyGroup* NewRoot(const std::string& name, int32_t tag, uint8_t type);
    TTaggedPropertyGroup* NewNode(const std::string& name, uint8_t type, int32_t tag);
    int32_t NewTag();
    // The flag starts out true, so this has to be called once before change events count as on.
    void EnableChangeEvents() { changeEventsOff_ = false; }
    void Changed();
    void SetProjectURL(const std::string& url);
    // Lowers the flag and leaves index_ as it is. The old entries may point to nodes that have
    // since gone, so index_ must not be read again until it is rebuilt.
    void DropFinder() { finderValid_ = false; }

    // ---- finder (each call under the tree lock) ----
    bool ReadSetting(const std::string& url, int category, int key, std::string& value);
    bool ReadSettingByName(const std::string& url, int category, const std::string& key, std::string& value);
    bool ReadSettingByNames(const std::string& url, const std::string& category, const std::string& key, std::string& value);
    // Value comes before key here, while the read calls take key before value. Both are strings,
    // so a swapped pair compiles without complaint.
    void StoreSettingByName(const std::string& url, int category, bool overwrite, const std::string& value, const std::string& key);
    void WriteSetting(const std::string& url, int category, const std::string& value, int key) {
        StoreSettingByName(url, category, true, value, GetSettingKeyName(key));
    }
    void WriteSettingByName(const std::string& url, int category, const std::string& value, const std::string& key) {
        StoreSettingByName(url, category, true, value, key);
    }
    // Differs from WriteSettingByName only in passing false for overwrite, which asks for a value
    // already stored to be kept.
    void SetDefault(const std::string& url, int category, const std::string& value, const std::string& key) {
        StoreSettingByName(url, category, false, value, key);
    }
    bool DeleteSettingByName(const std::string& url, int category, const std::string& key);
    bool FindSettingByMask(const std::string& url, int category, const std::string& mask, int& index,
                           std::string& value, std::string& key);
    void RemoveNode(const std::string& url);
    TTaggedPropertyGroup* FindNode(const std::string& url);

    // Null until a root has been made, so callers on a fresh tree must test it.
    TTaggedPropertyGroup* Root() const { return root_; }
    int32_t LastTag() const { return lastTag_; }
    std::string BaseDir;
    std::string RootURL;
    // Handed out by reference so that a caller can hold it over several finder calls, for example
    // a read and the write that depends on it.
    Lock& TreeLock() { return lock_; }

private:
    void Prune();
    void BuildIndex();
    void WriteNode(TTaggedPropertyGroup* n, std::vector<std::string>& lines, const TTaggedTreeContext& c);
    std::string EncodeValue(const std::string& key, const std::string& value, const TTaggedTreeContext& c);

    // The sole owner of the nodes. Each node is allocated separately, so growth of the vector
    // leaves the plain pointers in root_, index_, Children and Parent valid; erasing an entry does
    // not, so those links must be cut as well.
    std::vector<std::unique_ptr<TTaggedPropertyGroup>> nodes_;
    TTaggedPropertyGroup* root_ = nullptr;
    int32_t lastTag_ = 0;
    std::function<void(TTaggedPropertyTree&)> onChange_;
    bool changeEventsOff_ = true;
    Lock lock_;
    // False from the start, so the first lookup cannot rely on the empty index_.
    bool finderValid_ = false;
    std::map<std::string, TTaggedPropertyGroup*> index_;
};

// Sorts lines as the project file does (case-insensitive, stable).
void SortProjectLines(std::vector<std::string>& lines);

}  // namespace ide::ants
