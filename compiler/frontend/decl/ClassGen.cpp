// Class declarations into class files: normalise the body, generate every
// member, and write the class file (beside the source or below the output
// directory) only when no new error was reported meanwhile.
#include <exception>

#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/jni/IncludeFile.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/interfaces/Log.h"
#include "compiler/interfaces/Storage.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Forwardable.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

const char* const notCreatedText = "cannot create output file";

void reportWriteError(int32_t pos, Storage* out, ClassObj* c, const std::string& text) {
    if (out != nullptr && !out->isDirectory()) Report::error(pos, CompilerErrors::missingDirectory, out);
    else Report::error(pos, CompilerErrors::writeError, c, text);
}

// A source named like the class file it compiles to (X.class holding the
// text of class X) would be replaced by its own output.
bool replacesSource(Storage* o, Storage* source) {
    if (source == nullptr) return false;
    std::string name = source->getName();
    if (name.size() < 6 || name.compare(name.size() - 6, 6, ".class") != 0 || o->getName() != name) return false;
    return o->getCanonicalPath() == source->getCanonicalPath();
}

}  // namespace

Item* ClassDef::gen(Storage* out) {
    auto* c = dynamic_cast<ClassObj*>(obj);
    if (tag == ASTTags::ERROR || c == nullptr || body == nullptr) return Item::voidItem();
    Proj* proj = Proj::cur;
    // A write error of earlier classes that the background writer met is
    // reported as soon as it is known: it stops the output of later units.
    PlainFile::reportBackgroundFailures();
    // The class's code objects go with the class, so that a compile holds
    // them for one class at a time. The cross-reference listing reads the
    // pool after the class: then the pool and its entries stay in the
    // current zone.
    Gen::ClassScope scope;
    bool keepPool = proj->switches->genXref;
    // The writer's name-and-type entries go with the pool; whatever way
    // this ends, none stays registered for forwarding once the zone goes.
    struct PoolZone {
        ClassFile* writer;
        Zone* previous;
        int unwinding = std::uncaught_exceptions();
        PoolZone(ClassFile* writer, bool keepPool) : writer(writer), previous(writer->poolZone) {
            writer->poolZone = keepPool ? nullptr : Gen::classZone;
        }
        ~PoolZone() {
            // A written class has already been cleaned up; an escaping error has not.
            if (writer->poolZone != nullptr && std::uncaught_exceptions() > unwinding) Forwardable::cleanup();
            writer->poolZone = previous;
        }
        PoolZone(const PoolZone&) = delete;
        PoolZone& operator=(const PoolZone&) = delete;
    } poolZone(proj->classfile, keepPool);
    c->pool = Gen::newPool(keepPool);
    Gen::localTypeRefs.clear();
    int32_t before = Report::errorCount();
    normalize();
    for (AST* m : body->stats) {
        m->genDrop();
        Item::release();
    }
    if (Report::errorCount() == before) {
        try {
            if (Switches::genInclude) IncludeFile::write(c);
            Storage* o = nullptr;
            {
                // During background writes nothing keeps an output file once
                // it is closed (the writer has copied its path and bytes), so
                // the file and its directories go with the class.
                ZoneScope files(!keepPool && PlainFile::backgroundWrites() ? Gen::classZone : nullptr);
                o = outStore(out, c);
            }
            if (o == nullptr) throw IOError(notCreatedText);
            if (replacesSource(o, localEnv != nullptr && localEnv->toplevel ? localEnv->toplevel->source : nullptr)) {
                o->close();
                throw IOError("the class file would replace its source");
            }
            if (auto* file = dynamic_cast<PlainFile*>(o)) {
                // During background writes the file is written later; its
                // failure is reported then, with the source of now. The
                // classes of one unit form a group: a failure stops the
                // output of later units, as a failure here at once would.
                int32_t at = pos;
                Storage* source = Report::source;
                const void* unit = localEnv != nullptr ? static_cast<const void*>(localEnv->toplevel) : nullptr;
                file->writeInBackground(
                    [at, out, c, source](bool notCreated, const IOError& e) {
                        Storage* previous = Report::useSource(source);
                        reportWriteError(at, out, c, notCreated ? std::string(notCreatedText) : std::string(e.what()));
                        Report::useSource(previous);
                    },
                    unit);
            }
            proj->classfile->writeClass(c, mods & ~SymTags::STRICTFP, o);
            proj->classfile->outClassNotify(o, c, localEnv != nullptr && localEnv->toplevel ? localEnv->toplevel->source : nullptr);
            o->close();
            Forwardable::cleanup();
        } catch (const IOError& e) {
            // Pool indices handed out by a failed write must not leak into the next class.
            Forwardable::cleanup();
            reportWriteError(pos, out, c, e.what());
        }
    }
    if (proj->switches->genXref) {
        for (const auto& [t, at] : Gen::localTypeRefs) Gen::mkref(t, at);
        Gen::localTypeRefs.clear();
        for (ScopeEntry* e = c->locals != nullptr ? c->locals->elems : nullptr; e != nullptr; e = e->sibling) {
            if (e->obj->typ != nullptr) Gen::mkref(e->obj->typ, e->obj->pos);
        }
        if (extending != nullptr && c->superclass != nullptr) Gen::mkref(c->superclass->typ, pos);
        for (ClassObj* i : c->interfaces) {
            if (i != nullptr) Gen::mkref(i->typ, pos);
        }
    } else {
        c->pool = nullptr;
    }
    // A method whose class was not written still holds its code.
    for (ScopeEntry* e = c->locals != nullptr ? c->locals->elems : nullptr; e != nullptr; e = e->sibling) {
        if (e->obj->kind == SymTags::FUN) static_cast<FunObj*>(e->obj)->code = nullptr;
    }
    return Item::voidItem();
}

Storage* ClassDef::outStore(Storage* out, ClassObj* c) {
    std::string flat = c->flatname->toString();
    if (out != nullptr) return openFull(out, flat);
    std::string file = flat.substr(flat.rfind('.') + 1) + ".class";
    Storage* source = localEnv != nullptr && localEnv->toplevel != nullptr ? localEnv->toplevel->source : nullptr;
    std::string parent = source != nullptr ? source->getParent() : std::string();
    return make<PlainFile>(parent.empty() ? std::string(".") : parent)->create(file);
}

Storage* ClassDef::openFull(Storage* dir, const std::string& name) {
    size_t start = 0;
    for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', start)) {
        if (dot > start) {
            dir = dir->createDir(name.substr(start, dot - start));
            if (dir == nullptr) return nullptr;
        }
        start = dot + 1;
    }
    return dir->create(name.substr(start) + ".class");
}

}  // namespace compiler
