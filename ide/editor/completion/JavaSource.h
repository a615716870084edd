// The editor's Java source model: what one parse of a Java source records
// (package, imports, types with their nesting, fields, method signatures,
// local variables and method calls with their argument slots), the queries
// on it, and the one parse entry `ParseJavaSource`.
//
// Positions: lines and columns are 1-based; offsets are 0-based byte
// offsets from the start of the whole text.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ide::editor {
class TEditReader;
}

namespace ide::editor::completion {

// Bits of TMember::Modifiers.
enum ModifierBit : uint16_t {
    modPublic = 1u << 0,
    modPrivate = 1u << 1,
    modProtected = 1u << 2,
    modStatic = 1u << 3,
    modFinal = 1u << 4,
    modSynchronized = 1u << 5,
    modVolatile = 1u << 7,
    modTransient = 1u << 8,
    modNative = 1u << 9,
    modAbstract = 1u << 11,
};

enum MemberKind : uint8_t { kindMethod = 0, kindField = 1, kindType = 2 };

bool IsPrimitiveTypeName(const std::string& text);

// A sorted, case-sensitive index of names with their elements; equal names
// are all kept, in the order they were added. Entries are appended while a
// parse fills the model and sorted once when it ends (Seal), so that filling
// costs no more than the text; a finished unit only reads its indexes.
// An entry refers to the element's own name, which must not change while
// the element is indexed.
template <class T>
class TNameIndex {
public:
    void Add(std::string_view name, T* item) {
        if (items_.empty())
            items_.reserve(8);  // fewer regrowths for the usual few
        else if (name < items_.back().first)
            sorted_ = false;
        items_.emplace_back(name, item);
    }
    // Orders the entries by name; equal names keep the order they were added.
    void Seal() {
        if (sorted_) return;
        if (items_.size() <= kSmall)
            InsertionSort();
        else
            GroupSort();
        sorted_ = true;
    }
    T* Find(std::string_view name) const {
        if (!sorted_) {
            for (const Entry& e : items_)
                if (e.first == name) return e.second;
            return nullptr;
        }
        auto at = std::lower_bound(items_.begin(), items_.end(), name,
                                   [](const Entry& e, std::string_view n) { return e.first < n; });
        return at != items_.end() && at->first == name ? at->second : nullptr;
    }
    int CountOf(std::string_view name) const {
        return static_cast<int>(std::count_if(items_.begin(), items_.end(), [&](const Entry& e) { return e.first == name; }));
    }
    int Count() const { return static_cast<int>(items_.size()); }
    // In name order once sealed.
    std::string_view Name(int i) const { return items_[static_cast<size_t>(i)].first; }
    T* Object(int i) const { return items_[static_cast<size_t>(i)].second; }

private:
    using Entry = std::pair<std::string_view, T*>;
    static constexpr size_t kSmall = 24;

    void InsertionSort() {
        for (size_t i = 1; i < items_.size(); ++i) {
            Entry e = items_[i];
            size_t j = i;
            for (; j > 0 && e.first < items_[j - 1].first; --j) items_[j] = items_[j - 1];
            items_[j] = e;
        }
    }

    // Indexes hold many entries of few names (the same locals in every
    // method): the entries are grouped by name through a small hash table,
    // only the distinct names are sorted, and the groups are laid out in
    // that order, each in the order of adding.
    void GroupSort() {
        const size_t n = items_.size();
        size_t slots = 64;
        while (slots < n * 2) slots *= 2;
        std::vector<uint32_t> table(slots, 0);  // group number + 1
        std::vector<uint32_t> groupOf(n);
        std::vector<uint32_t> firstOf;          // an entry of each group
        std::vector<uint32_t> sizeOf;
        for (size_t i = 0; i < n; ++i) {
            std::string_view name = items_[i].first;
            uint64_t h = 1469598103934665603ull;
            for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            size_t at = static_cast<size_t>(h ^ (h >> 29)) & (slots - 1);
            for (;;) {
                uint32_t g = table[at];
                if (g == 0) {
                    g = static_cast<uint32_t>(firstOf.size()) + 1;
                    table[at] = g;
                    firstOf.push_back(static_cast<uint32_t>(i));
                    sizeOf.push_back(0);
                }
                if (items_[firstOf[g - 1]].first == name) {
                    groupOf[i] = g - 1;
                    ++sizeOf[g - 1];
                    break;
                }
                at = (at + 1) & (slots - 1);
            }
        }
        std::vector<uint32_t> order(firstOf.size());
        for (size_t g = 0; g < order.size(); ++g) order[g] = static_cast<uint32_t>(g);
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return items_[firstOf[a]].first < items_[firstOf[b]].first; });
        std::vector<uint32_t> next(order.size());  // where the group's next entry goes
        uint32_t start = 0;
        for (uint32_t g : order) {
            next[g] = start;
            start += sizeOf[g];
        }
        std::vector<Entry> sorted(n);
        for (size_t i = 0; i < n; ++i) sorted[next[groupOf[i]]++] = items_[i];
        items_.swap(sorted);
    }

    std::vector<Entry> items_;
    bool sorted_ = true;
};

class TElement {
public:
    virtual ~TElement() = default;
    int32_t StartOffset = 0;
    int32_t StartLine = 0;
    int32_t EndOffset = 0;
    int32_t EndLine = 0;
};

class TMember : public TElement {
public:
    std::string ElementName;
    std::string TypeName;
    uint8_t Kind = kindField;
    uint16_t Modifiers = 0;
};

// A field of a type, a parameter or a local variable.
class TField : public TMember {
public:
    TField() { Kind = kindField; }
    int32_t EndColumn = 0;
    uint8_t IsPrimitive = 0;
};

// An owned list of fields; adding one also indexes it in the owner's index.
class TFields {
public:
    explicit TFields(TNameIndex<TField>* index) : index_(index) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;
    void Add(std::unique_ptr<TField> field);
    int Count() const { return static_cast<int>(items_.size()); }
    TField* Get(int i) const { return items_[static_cast<size_t>(i)].get(); }
    TField* operator[](int i) const { return Get(i); }

private:
    TNameIndex<TField>* index_;
    std::vector<std::unique_ptr<TField>> items_;
};

class TMethod : public TMember {
public:
    TMethod() { Kind = kindMethod; }
    TNameIndex<TField> Variables;  // before the lists that index into it
    TFields Parameters{&Variables};
    TFields Locals{&Variables};
    uint8_t ReturnsVoid = 0;
    uint8_t IsInitializer = 0;
    TField* FindVariable(const std::string& name) const { return Variables.Find(name); }
};

class TType;

// A type's owned members, with its owner.
class TMembers {
public:
    explicit TMembers(TType* owner) : owner_(owner) {}
    TMembers(const TMembers&) = delete;
    TMembers& operator=(const TMembers&) = delete;
    TMember* Add(std::unique_ptr<TMember> member);
    int Count() const { return static_cast<int>(items_.size()); }
    TMember* Get(int i) const { return items_[static_cast<size_t>(i)].get(); }
    TMember* operator[](int i) const { return Get(i); }
    TType* Owner() const { return owner_; }

private:
    TType* owner_;
    std::vector<std::unique_ptr<TMember>> items_;
};

class TType : public TMember {
public:
    TType() { Kind = kindType; }
    // Passes a nested type's path on towards the compilation unit.
    virtual void RegisterNestedType(const std::string& path, TType* type);

    uint8_t IsInterface = 0;
    TNameIndex<TMember> MemberIndex;
    TMembers Members{this};
    std::string QualifiedName;
    TType* Enclosing = nullptr;
    int32_t HeaderStartColumn = 0, HeaderStartLine = 0;
    int32_t HeaderEndColumn = 0, HeaderEndLine = 0;

    TMethod* FindMethodAtLine(int32_t line) const;
    TMember* FindMember(const std::string& name) const { return MemberIndex.Find(name); }
};

class TClass : public TType {
public:
    std::string SuperclassName;
    std::vector<std::string> Interfaces;
};

class TInterface : public TType {
public:
    TInterface() { IsInterface = 1; }
    std::vector<std::string> ExtendedInterfaces;
};

struct TMethodCallParamPos {
    int32_t StartColumn = 0, StartLine = 0;
    int32_t EndColumn = 0, EndLine = 0;
};

// The argument slots of a call, in order (a call always has one).
using TMethodCallParams = std::vector<TMethodCallParamPos>;

struct TMethodCall {
    std::string CallName;
    int32_t StartColumn = 0, StartLine = 0;
    int32_t EndColumn = 0, EndLine = 0;
    TMethodCallParams Params;
    uint8_t IsNew = 0;
};

using TMethodCalls = std::vector<std::unique_ptr<TMethodCall>>;

struct TImport {
    std::string Name;  // dotted, ".*" appended for an import on demand
    int32_t Line = 0;  // of the import keyword
};

// The result of one parse. Counted: ParseJavaSource hands out one
// reference; Release frees the unit with everything in it. A finished unit
// never changes, so any thread that holds a reference may read it.
class TCompilationUnit : public TType {
public:
    explicit TCompilationUnit(bool stripNestedPrefix);
    TCompilationUnit(const TCompilationUnit&) = delete;
    TCompilationUnit& operator=(const TCompilationUnit&) = delete;

    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    void RegisterNestedType(const std::string& path, TType* type) override;

    int MemberCount() const { return Members.Count(); }
    TType* GetMember(int i) const;
    TType* FindTypeAtLine(int32_t line) const;
    TType* FindType(const std::string& qualifiedName) const { return TypeIndex.Find(qualifiedName); }
    bool IsInTypeHeader(int32_t line, int32_t column) const;
    // Sorts every index of the unit (the parse's last step).
    void Seal();

    TNameIndex<TType> TypeIndex;
    TNameIndex<TField> VariableIndex;
    std::string PackageName;
    int32_t PackageLine = 0;
    std::vector<TImport> Imports;
    std::vector<std::string> Errors;
    TFields AllVariables{&VariableIndex};
    TMethodCalls MethodCalls;
    uint8_t StripNestedPrefix = 0;
    std::vector<std::string> SkippedTypeNames;

private:
    ~TCompilationUnit() override = default;
    std::atomic<int> refs_{1};
};

// Holds one reference of a unit (for callers and tests).
class TUnitRef {
public:
    TUnitRef() = default;
    explicit TUnitRef(TCompilationUnit* adopted) : unit_(adopted) {}
    TUnitRef(const TUnitRef& o) : unit_(o.unit_) {
        if (unit_) unit_->AddRef();
    }
    TUnitRef& operator=(const TUnitRef& o) {
        if (o.unit_) o.unit_->AddRef();
        Reset();
        unit_ = o.unit_;
        return *this;
    }
    ~TUnitRef() { Reset(); }
    void Reset() {
        if (unit_) unit_->Release();
        unit_ = nullptr;
    }
    TCompilationUnit* get() const { return unit_; }
    TCompilationUnit* operator->() const { return unit_; }
    TCompilationUnit& operator*() const { return *unit_; }
    explicit operator bool() const { return unit_ != nullptr; }

private:
    TCompilationUnit* unit_ = nullptr;
};

// Parse levels.
enum ParseLevel : int {
    levelPackage = 1,
    levelImports = 2,
    levelTypes = 3,
    levelMembers = 4,
    levelLocals = 5,
    levelCalls = 6,
};

// Parses the text the reader delivers (a snapshot: a copy reader of an
// editor buffer). `level` holds the requested level on entry and the level
// reached on return. With `stripNestedPrefix` (for the text that stands for
// a class file) the first identifier of every dotted name loses everything
// up to its last "$". One parse runs at a time in the program; the reader
// is the only thing called while the parse lock is held. The new unit holds
// one reference, which the caller releases.
TCompilationUnit* ParseJavaSource(TEditReader& reader, int& level, bool stripNestedPrefix);

// The unit under construction while a parse runs on this or another
// thread (null otherwise).
TCompilationUnit* CurrentParseUnit();

// The module's start-up (the parse lock and the scanner's keyword table)
// and shutdown. ParseJavaSource starts the module itself when needed.
void JavaSourceStartup();
void JavaSourceShutdown();

// The deepest nesting of brackets, blocks, calls and types the parser
// follows by recursion; deeper text is stepped over by counting brackets,
// with one message.
constexpr int kMaxParseNesting = 200;

}  // namespace ide::editor::completion
