/*
 * Carries out code completion's background work as small queued actions that post one another. A
 * parse request waits until its node is due, parses it and passes the result to the main thread,
 * which informs the completion engine. The refresh of a file gives the engine its imports and own
 * classes, queues one resolver per distinct name and then the finishing action behind them. The
 * engine is a single shared pointer that may be null, so actions that use it fetch and test it
 * first. Nodes that must outlive a wait in the queue are held by a usage reference.
 */
#include "ide/ants/WorkerActions.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/util/PathList.h"
#include "platform/Time.h"

namespace ide::ants {

namespace {

// Read on the worker and on the main thread. The atomic protects the pointer value only, not the
// life of the engine behind it.
std::atomic<ICompletionEngine*> gEngine{nullptr};

bool IsPrimitive(const std::string& t) {
    static const std::set<std::string> kPrimitive = {"int", "short", "float", "boolean", "long", "char", "byte", "double"};
    return kPrimitive.count(t) != 0;
}

// The canonical form of a reference URL through the program's node makers;
// empty when it resolves to nothing (the factory then answers the URL itself).
std::string Canonical(const std::string& url) {
    TAntHill* hill = TAntHill::Instance();
    if (!hill) return {};
    try {
        std::string c = hill->Factory().CanonicalURL(url);
        return c == url ? std::string() : c;
    } catch (const std::exception&) {
        // A failed lookup counts as unresolved, so the resolver can still record the name.
        return {};
    }
}

}  // namespace

ICompletionEngine* CompletionEngine() { return gEngine.load(); }
void SetCompletionEngine(ICompletionEngine* engine) { gEngine.store(engine); }

std::string StripImport(const std::string& import) {
    // Keeps ".*" and "." from being cut to an empty name. Longer texts lose the ending:
    // "java.util.*" and "java.util." both become "java.util".
    if (import.size() < 3) return import;
    if (import.ends_with(".*")) return import.substr(0, import.size() - 2);
    if (import.ends_with(".")) return import.substr(0, import.size() - 1);
    return import;
}

// ---- TAntActionLink ----

TAntActionLink::TAntActionLink(TAnt* node) : linked_(node) {
    if (linked_) linked_->AddListener(this);
}

TAntActionLink::~TAntActionLink() {
    LockGuard g(linkLock_);
    Forget();
}

void TAntActionLink::Forget() {
    // Must come before the pointer is cleared, since the node is needed to unregister from it.
    if (linked_) linked_->RemoveListener(this);
    linked_ = nullptr;
}

// Clears the pointer without unregistering, because the node itself is going away.
void TAntActionLink::AntGone(TAnt*) {
    LockGuard g(linkLock_);
    linked_ = nullptr;
}

// ---- TWorkerAntParser ----

TWorkerAntParser::TWorkerAntParser(TAnt* node) : WorkerParseRequest(node), TAntActionLink(node) {}

bool TWorkerAntParser::IsReady() {
    LockGuard g(linkLock_);
    // With the node gone the request reports ready, so that it leaves the queue; Execute then
    // returns at once.
    if (!linked_) return true;
    auto* target = dynamic_cast<IParseTarget*>(linked_);
    uint64_t due = target ? target->ParseDueTime() : 0;
    // A node that is no parse target has due 0, so the first test also keeps the null target from
    // being used in the second.
    if (due == 0 || !target->AutoStructure()) {
        Forget();  // ready at once, to do nothing
        return true;
    }
    // 64-bit milliseconds: no wrap to misjudge.
    return platform::MonotonicMs() >= due;
}

void TWorkerAntParser::Execute() {
    TAnt* node = nullptr;
    {
        // The lock covers the test and the taking of the reference, so AntGone cannot clear
        // linked_ in between. It is released before the parse, which may be long.
        LockGuard g(linkLock_);
        if (!linked_) return;
        // The request holds the node for the parse, so it cannot be freed meanwhile.
        try {
            linked_->IncUsage();
        } catch (const EAntError&) {
            return;  // the node is being freed
        }
        node = linked_;
    }
    // Gives the reference back on every return below. Exceptions are swallowed because one leaving
    // a destructor would end the program.
    struct Release {
        TAnt* n;
        ~Release() {
            try {
                n->DecUsage();
            } catch (...) {
            }
        }
    } release{node};
    auto* target = dynamic_cast<IParseTarget*>(node);
    if (!target) return;
    try {
        target->parseAndUpdate(false);
    } catch (...) {
        // A failed parse still announces the structure and checks the popup.
    }
    node->IncUsage();  // for the main-thread call, released there
    WorkerSetMainThreadCall([node, target] {
        // Releases the node after the calls below, even when one of them throws.
        struct Done {
            TAnt* n;
            ~Done() { n->DecUsage(); }
        } done{node};
        target->structureChanged();
        // Code completion researches the parsed text (its research ends by
        // re-opening a waiting list); the check below serves the lists when
        // no research is queued.
        if (ICompletionEngine* engine = CompletionEngine()) engine->FileChanged(node);
        WorkerPost(new TWorkerCheckRePop(), kQueue1Front, false);
    });
}

// The void pointer must have been made from a TAnt*; one made from a derived type could have
// another address, and the cast back would not correct it.
void RegisterParseRequests() {
    SetWorkerParseRequestFactory([](const void* node) -> WorkerParseRequest* {
        return new TWorkerAntParser(const_cast<TAnt*>(static_cast<const TAnt*>(node)));
    });
}

// ---- TWorkerKenwise ----

TWorkerKenwise::TWorkerKenwise(TKwUnit unit, TAnt* javaFile, bool startPause)
    : unit_(std::move(unit)), node_(javaFile), startPause_(startPause) {
    // Taken when the action is created, so the node survives the time in the queue. The destructor
    // gives it back whether or not the action ever ran.
    node_->IncUsage();
}

TWorkerKenwise::~TWorkerKenwise() {
    try {
        node_->DecUsage();
    } catch (...) {
    }
}

void TWorkerKenwise::Execute() {
    ICompletionEngine* engine = CompletionEngine();
    if (!engine) return;
    std::string path = node_->ParsedURL()->GetLastTokenValue();
    std::set<std::string> handed;
    // Appended ahead of the resolvers, so the pause comes before their work.
    if (startPause_) WorkerPost(new TWorkerStartPause(), kQueue1Append, false);

    // A type A in package p is registered as "p.A", and without a package as plain "A".
    std::string prefix = unit_.Package.empty() ? std::string() : unit_.Package + ".";
    std::vector<std::string> imports;
    for (const auto& i : unit_.Imports) {
        std::string stripped = StripImport(i);
        // Duplicates are found by the stripped name, but the resolver gets the import as written,
        // because its URL is built from that form.
        if (handed.insert(stripped).second) WorkerPost(new TWorkerImportResolver(i, path), kQueue1Append, false);
        imports.push_back(stripped);
    }
    // Has to be compared before SetImports, which replaces the list it is compared with.
    bool changed = imports != engine->Imports();
    engine->SetImports(imports);

    // TypeNames carry no positions, so 0 is passed; walk below registers the parsed classes with
    // their own.
    for (const auto& name : unit_.TypeNames) engine->AddOwnClass(name, "moxet:java:class//" + path + "/" + prefix + name, 0);

    // Imports and types go to different resolvers, so a name seen as an import must not keep the
    // same name from being resolved as a type.
    handed.clear();
    auto handOut = [&](const std::string& type) {
        // These have no class to look up: void, the markers for constructors and static
        // initializers, and primitive types.
        if (type.empty() || type == "void" || type == "<static initializer>" || type == "<constructor>" || IsPrimitive(type))
            return;
        if (handed.insert(type).second) WorkerPost(new TWorkerClassResolver(type, path, false), kQueue1Append, false);
    };
    // A std::function because the lambda calls itself for inner classes, which a lambda held in an
    // auto variable cannot do by name.
    std::function<void(const TKwClass&)> walk = [&](const TKwClass& c) {
        engine->AddOwnClass(c.Name, "moxet:java:class//" + path + "/" + c.NestedName, c.Position);
        if (!c.IsInterface && !c.SuperClass.empty() && handed.insert(c.SuperClass).second)
            WorkerPost(new TWorkerClassResolver(c.SuperClass, path, false), kQueue1Append, false);
        for (const auto& i : c.Interfaces)
            if (handed.insert(i).second) WorkerPost(new TWorkerClassResolver(i, path, false), kQueue1Append, false);
        for (const auto& m : c.Members) handOut(m.Type);
        for (const auto& inner : c.Inner) walk(inner);
    };
    for (const auto& c : unit_.Classes) walk(c);
    // Cuts off array brackets, so "String[][]" is looked up as "String"; without a bracket the
    // whole text is kept.
    for (const auto& f : unit_.FieldTypes) handOut(f.substr(0, f.find('[')));

    // With other imports the same short name can mean another class, so earlier results are
    // dropped only when the list differs.
    if (changed) engine->ClearReferencedClasses();
    engine->DropStale();
    // Appended last, so it comes behind the resolvers queued above.
    WorkerPost(new TWorkerFinallyDone(), kQueue1Append, false);
}

// ---- resolvers ----

void TWorkerClassResolver::Execute() {
    ICompletionEngine* engine = CompletionEngine();
    if (!engine) return;
    // A known name is only touched, which saves the lookup through the node factory.
    if (engine->KnowsSymbol(name_)) {
        engine->TouchSymbol(name_);
        return;
    }
    std::string url = Canonical("moxet:java:supertoclass//" + path_ + "/" + name_);
    if (!url.empty()) {
        engine->AddReferencedClass(name_, true, url);
        TAntHill* hill = TAntHill::Instance();
        URLPtr u = hill->GetURL(url);
        // From a URL like "moxet:java:class//C:\s\B.java/p.B" this looks for the node
        // "moxet:java//C:\s\B.java" and, if that file is loaded, registers "p.B" with it.
        if (TAnt* file = hill->Factory().FindAnt("moxet:java//" + u->GetToken(tkJava)); file && file->isLoaded())
            engine->AddLoadedFileClass(u->GetToken(tkClass), file);
        return;
    }
    // Unresolved names are recorded as well, with false and no URL; a name that came from an
    // import is entered as a package.
    if (fromImport_) engine->AddPackage(name_, false, {});
    else engine->AddReferencedClass(name_, false, {});
}

void TWorkerImportResolver::Execute() {
    ICompletionEngine* engine = CompletionEngine();
    if (!engine) return;
    std::string stripped = StripImport(import_);
    if (engine->KnowsSymbol(stripped)) {
        engine->TouchSymbol(stripped);
        return;
    }
    std::string url = Canonical("moxet:java:importtopackage//" + path_ + "/" + import_);
    // The follow-up goes to the front of the queue, ahead of the finishing action that was
    // appended earlier.
    if (!url.empty()) engine->AddPackage(stripped, true, url);
    else WorkerPost(new TWorkerClassResolver(stripped, path_, true), kQueue1Front, false);  // a single class
}

// ---- finishing and small actions ----

void TWorkerFinallyDone::Execute() {
    ICompletionEngine* engine = CompletionEngine();
    if (!engine) return;
    try {
        engine->RefreshEnded();
        engine->UpdateListView();
        // The engine is asked for again on the main thread: it may be gone by then.
        WorkerSetMainThreadCall([] {
            if (ICompletionEngine* e = CompletionEngine()) e->PopupCheck();
        });
    } catch (...) {
    }
}

void TWorkerCheckRePop::Execute() {
    // This early test only avoids a needless main-thread call; the engine is fetched again there
    // because it can change in between.
    if (CompletionEngine())
        WorkerSetMainThreadCall([] {
            if (ICompletionEngine* e = CompletionEngine()) e->PopupCheck();
        });
}

// The action carries no data, so any two of them are equal.
bool TWorkerEditorLineChange::SameAs(const WorkerAction* other) const {
    return dynamic_cast<const TWorkerEditorLineChange*>(other) != nullptr;
}

void TWorkerEditorLineChange::Execute() {
    try {
        if (ICompletionEngine* engine = CompletionEngine()) engine->UpdateListViewForLine();
    } catch (...) {
    }
}

// Blocks the worker itself for 100 ms, which delays everything queued behind it.
void TWorkerStartPause::Execute() { platform::SleepMs(100); }

TWorkerPreLoad::TWorkerPreLoad(TAnt_Project* project) : project_(project) {
    // The reference is taken before the paths are read and is returned in the destructor.
    project_->IncUsage();
    TJavaPaths& paths = project_->Paths();
    SplitPathToStrings(paths.GetClassPath(), false, entries_, false);
    entries_.push_back(paths.OutPath);
    SplitPathToStrings(paths.GetSourcePath(), false, entries_, false);
}

TWorkerPreLoad::~TWorkerPreLoad() {
    try {
        project_->DecUsage();
    } catch (...) {
    }
}

// Compares the project only, so two requests count as equal even if its paths changed between
// them. Another kind of action fails the cast and is unequal.
bool TWorkerPreLoad::SameAs(const WorkerAction* other) const {
    auto* o = dynamic_cast<const TWorkerPreLoad*>(other);
    return o && o->project_ == project_;
}

void TWorkerPreLoad::Execute() {
    TDirectoryManager* dirs = TDirectoryManager::Instance();
    if (!dirs) return;
    // Empty entries, such as an unset output path, are skipped, as are those for which no
    // directory object is returned.
    for (const auto& e : entries_)
        if (auto d = e.empty() ? nullptr : dirs->GetDirectory(e)) d->Refresh(false);
}

}  // namespace ide::ants
