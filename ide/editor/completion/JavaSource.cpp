// The source model's lists and queries, and the parse entry with its lock.
#include "ide/editor/completion/JavaSource.h"

#include <mutex>

#include "ide/editor/completion/JavaParser.h"
#include "ide/editor/completion/JavaScanner.h"
#include "ide/util/Lock.h"

namespace ide::editor::completion {

// Builds and queries the model of one Java source. While a parse runs, a type added to a member
// list is passed up its enclosing types to the compilation unit, which names and indexes it. Seal
// sorts the indexes before the unit is handed out. One lock lets a single parse run at a time, and
// a mutex guards the creation and deletion of that lock together with the scanner's tables.
bool IsPrimitiveTypeName(const std::string& t) {
    std::string_view v(t);
    switch (v.size()) {
    case 3: return v == "int";
    // "void" has four letters too, but yields false.
    case 4: return v == "long" || v == "char" || v == "byte";
    case 5: return v == "short" || v == "float";
    case 6: return v == "double";
    case 7: return v == "boolean";
    default: return false;
    }
}

void TFields::Add(std::unique_ptr<TField> field) {
    TField* f = field.get();
    if (items_.empty()) items_.reserve(4);  // fewer regrowths for the usual few
    items_.push_back(std::move(field));
    // The index keeps a view of ElementName, so the name must be set before the field is added.
    if (index_) index_->Add(f->ElementName, f);
}

TMember* TMembers::Add(std::unique_ptr<TMember> member) {
    TMember* m = member.get();
    if (m->Kind == kindType) {
        auto* t = static_cast<TType*>(m);
        // A type must be added to its owner before nested types are added to it: while Enclosing
        // is null, the walk up stops there and they never reach the unit's index.
        t->Enclosing = owner_;
        owner_->RegisterNestedType({}, t);
    }
    items_.push_back(std::move(member));
    owner_->MemberIndex.Add(m->ElementName, m);
    return m;
}

// Each level puts its own name in front. For C added to B inside A, B passes "B", A passes "A$B",
// and the unit stores "A$B$C".
void TType::RegisterNestedType(const std::string& path, TType* type) {
    std::string own = path.empty() ? ElementName : ElementName + "$" + path;
    if (Enclosing) Enclosing->RegisterNestedType(own, type);
}

// Looks at direct members only; both end lines count, and the first match wins when methods share
// a line.
TMethod* TType::FindMethodAtLine(int32_t line) const {
    for (int i = 0; i < Members.Count(); ++i) {
        TMember* m = Members[i];
        if (m->Kind == kindMethod && m->StartLine <= line && line <= m->EndLine) return static_cast<TMethod*>(m);
    }
    return nullptr;
}

TCompilationUnit::TCompilationUnit(bool stripNestedPrefix) {
    StripNestedPrefix = stripNestedPrefix ? 1 : 0;
}

void TCompilationUnit::RegisterNestedType(const std::string& path, TType* type) {
    type->QualifiedName = path.empty() ? type->ElementName : path + "$" + type->ElementName;
    TypeIndex.Add(type->QualifiedName, type);
}

TType* TCompilationUnit::GetMember(int i) const {
    return static_cast<TType*>(Members[i]);
}

namespace {

TType* TypeHolding(const TType& in, int32_t line) {
    for (int i = 0; i < in.Members.Count(); ++i) {
        TMember* m = in.Members[i];
        if (m->Kind == kindType && m->StartLine <= line && line <= m->EndLine) return static_cast<TType*>(m);
    }
    return nullptr;
}

bool InHeader(const TType& t, int32_t line, int32_t column) {
    // Lines are 1-based, so 0 means no header was recorded.
    if (t.HeaderStartLine == 0) return false;
    if (line < t.HeaderStartLine || line > t.HeaderEndLine) return false;
    if (line > t.HeaderStartLine && line < t.HeaderEndLine) return true;
    if (line == t.HeaderStartLine && column < t.HeaderStartColumn) return false;
    if (line == t.HeaderEndLine && column > t.HeaderEndColumn) return false;
    return true;
}

}  // namespace

void TCompilationUnit::Seal() {
    auto sealType = [](TType& t) {
        t.MemberIndex.Seal();
        for (int i = 0; i < t.Members.Count(); ++i)
            if (t.Members[i]->Kind == kindMethod) static_cast<TMethod*>(t.Members[i])->Variables.Seal();
    };
    // The unit is not in its own TypeIndex, so the loop below would miss it.
    sealType(*this);
    for (int i = 0; i < TypeIndex.Count(); ++i) sealType(*TypeIndex.Object(i));
    TypeIndex.Seal();
    VariableIndex.Seal();
}

// Descends one nesting level per round and returns the innermost type, or null when no top-level
// type spans the line.
TType* TCompilationUnit::FindTypeAtLine(int32_t line) const {
    TType* found = TypeHolding(*this, line);
    while (found) {
        TType* inner = TypeHolding(*found, line);
        if (!inner) break;
        found = inner;
    }
    return found;
}

bool TCompilationUnit::IsInTypeHeader(int32_t line, int32_t column) const {
    for (int i = 0; i < TypeIndex.Count(); ++i)
        if (InHeader(*TypeIndex.Object(i), line, column)) return true;
    return false;
}

// ---- the module: parse lock, scanner tables, current unit ----

namespace {

std::mutex g_moduleMutex;
Lock* g_parseLock = nullptr;
// Atomic because CurrentParseUnit reads it without taking a lock.
std::atomic<TCompilationUnit*> g_current{nullptr};

Lock& ParseLock() {
    std::lock_guard<std::mutex> g(g_moduleMutex);
    if (!g_parseLock) {
        ScannerStartup();
        g_parseLock = new Lock;
    }
    return *g_parseLock;
}

}  // namespace

void JavaSourceStartup() {
    ParseLock();
}

void JavaSourceShutdown() {
    std::lock_guard<std::mutex> g(g_moduleMutex);
    delete g_parseLock;  // waits for a parse that still holds it
    g_parseLock = nullptr;
    ScannerShutdown();
}

TCompilationUnit* CurrentParseUnit() {
    return g_current.load();
}

TCompilationUnit* ParseJavaSource(TEditReader& reader, int& level, bool stripNestedPrefix) {
    // Declared first, so released last: Cleanup still runs under the lock.
    LockGuard hold(ParseLock());
    TJavaScanner scanner;
    struct Cleanup {
        TJavaScanner& scanner;
        TCompilationUnit* unit;
        ~Cleanup() {
            g_current.store(nullptr);
            scanner.Finish();
            if (unit) unit->Release();  // a parse that raised frees its unit
        }
    } cleanup{scanner, new TCompilationUnit(stripNestedPrefix)};
    g_current.store(cleanup.unit);
    scanner.Start(&reader);
    int reached = ParseCompilationUnit(scanner, *cleanup.unit, level);
    cleanup.unit->Seal();
    // Written only on success; after an exception the caller's level is unchanged.
    level = reached;
    TCompilationUnit* done = cleanup.unit;
    // Hands the unit's one reference to the caller; otherwise Cleanup would release it.
    cleanup.unit = nullptr;
    return done;
}

}  // namespace ide::editor::completion
