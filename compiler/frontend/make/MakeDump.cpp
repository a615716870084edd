// Trace lines and the text dumps of the make graph (the make tool's
// "-printdependency" shows a package this way).
#include <cstdio>
#include <iostream>

#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/storage/memory/NullStore.h"
#include "compiler/symtab/Name.h"
#include "compiler/util/TraceStreams.h"

namespace compiler {

namespace {

// Null gives "null", so the dumps can pass fields that were never filled in, such as a missing
// superclass or store.
std::string text(const Object* o) { return o != nullptr ? o->toString() : "null"; }
std::string flag(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string Sym::toString() const { return text(name) + " (fprint: " + std::to_string(fprint) + ")"; }

std::string Imp::toString() const { return text(name); }

void JavaMaker::print(const std::string& line) { TraceOut() << line << std::endl; }
// Asks excluded() first, so a line about an excluded class or package is dropped; the plain
// overload above filters nothing.
void JavaMaker::print(Name* name, const std::string& line) {
    if (!excluded(name)) print(line);
}
void JavaMaker::print(ClassNode* node, const std::string& line) {
    if (!excluded(node->sname)) print(line);
}
void JavaMaker::print(PackageNode* node, const std::string& line) {
    if (!excluded(node->sname)) print(line);
}

// The flush makes the prompt visible before getchar blocks. The character read is discarded, so
// end of input simply lets the make go on.
void JavaMaker::prompt(const std::string& line) {
    std::cout << line << " >" << std::flush;
    std::getchar();
    std::cout << std::endl;
}

std::vector<Object*> JavaMaker::nodes() {
    // values() hands out a copy, so the walk stays valid even if classNode changes the table. The
    // result holds what classNode returns for each name, not the entry itself.
    std::vector<Object*> r;
    for (ClassNode* cn : classes.values()) r.push_back(classNode(cn->name));
    return r;
}

// The cast is unchecked here and in the two methods below: the caller must pass a ClassNode, such
// as an element of nodes().
std::string JavaMaker::nodeName(Object* node) { return static_cast<ClassNode*>(node)->sname; }
int32_t JavaMaker::nodeState(Object* node) { return static_cast<ClassNode*>(node)->state; }
// The threshold moves with session: a state that reached it under one session falls short again
// once session has risen far enough.
bool JavaMaker::isUpToDate(Object* node) { return static_cast<ClassNode*>(node)->state >= session + upToDate; }

void JavaMaker::dumpPackage(const std::string& name) { dumpPackage(Name::fromString(std::string_view(name))); }

void JavaMaker::dumpPackage(Name* name) { dumpPackage(packageNode(name)); }

void JavaMaker::dumpPackage(PackageNode* p) {
    // Printed before the possible reload below, so the stable flag is that of the node passed in.
    print("package: " + text(p->name) + (p->stable ? " stable" : " not stable"));
    // The class dumps skip import and reference sections that are not cached, so the package is
    // fetched again with them; everything after this line comes from the returned node.
    if (!p->impsCached || !p->refsCached) p = packageNode(p->name, true);
    print("p.dateOffset: " + std::to_string(p->dateOffset));
    print("sources:");
    for (SourceNode* s : p->sources.values()) {
        dumpSourceInfo(s);
        print("");
    }
    print("classes:");
    for (ClassNode* c : p->classes.values()) {
        dumpClassInfo(c);
        print("");
    }
    std::cout.flush();
}

void JavaMaker::dumpSourceInfo(SourceNode* s) {
    print("  name: " + text(s->name));
    print("  date: " + std::to_string(s->date));
    if (!s->classDefs.empty()) {
        print("  classDefs:");
        // The test runs before the decrement, so the unsigned index cannot wrap: three entries are
        // visited as 2, 1, 0, last one first.
        for (size_t i = s->classDefs.size(); i-- > 0;) print("    " + text(s->classDefs[i]));
    } else {
        print("  no classDefs");
    }
    if (!s->packageRefs.empty()) {
        print("  packageRefs:");
        for (size_t i = s->packageRefs.size(); i-- > 0;) print("    " + text(s->packageRefs[i]));
    } else {
        print("  no packageRefs");
    }
}

void JavaMaker::dumpSymInfo(const SymTable* table, const std::string& indent) {
    // A table that was never made and one without members look the same in the dump.
    if (table == nullptr || table->empty()) {
        print(indent + "<none>");
        return;
    }
    for (Sym* s : table->values()) {
        print(indent + "name: " + text(s->name));
        print(indent + "fprint: " + std::to_string(s->fprint));
    }
}

void JavaMaker::dumpClassInfo(ClassNode* c) {
    print("  name: " + text(c->name));
    print("  date (+offset): " + std::to_string(c->date));
    print("  fprint: " + std::to_string(c->fprint));
    print("  sourceName: " + text(c->sourceName));
    print("  sourceDate (+offset): " + std::to_string(c->sourceDate));
    if (c->defsCached) {
        print("  vardefs:");
        dumpSymInfo(c->vardefs.get(), "    ");
        print("  fundefs:");
        dumpSymInfo(c->fundefs.get(), "    ");
    }
    if (c->impsCached) {
        print("  superclass:\n    " + text(c->superclass));
        print("  interfaces: ");
        if (c->interfaces) {
            for (Imp* i : *c->interfaces) print("    " + text(i));
        }
        print("  imps:");
        if (c->imps) {
            for (Imp* i : c->imps->values()) {
                print("    name: " + text(i->name));
                print("    date: " + std::to_string(i->date));
                print("    fprint: " + std::to_string(i->fprint));
                if (c->refsCached) {
                    print("    varrefs:");
                    if (i->varrefs) dumpSymInfo(i->varrefs.get(), "      ");
                    print("    funrefs:");
                    if (i->funrefs) dumpSymInfo(i->funrefs.get(), "      ");
                }
                print("");
            }
        }
    }
}

void JavaMaker::dumpClassNode(const std::string& name) { dumpClassNode(Name::fromString(std::string_view(name))); }

void JavaMaker::dumpClassNode(Name* name) {
    // Looks in the table directly so that absence can be reported; classNode then supplies the
    // node to dump.
    ClassNode* c = classes.get(name);
    if (c == nullptr) {
        print(text(name) + " not in graph");
        c = classNode(name);
    }
    dumpClassNode(c);
}

void JavaMaker::dumpClassNode(ClassNode* c) {
    // The raw number, session base included; compare it with session + upToDate as isUpToDate
    // does.
    print("  state: " + std::to_string(c->state));
    print("  store: " + text(c->store));
    print("  source: " + text(c->source));
    print("  defsCached: " + flag(c->defsCached));
    print("  impsCached: " + flag(c->impsCached));
    print("  refsCached: " + flag(c->refsCached));
    dumpClassInfo(c);
    std::cout.flush();
}

}  // namespace compiler
