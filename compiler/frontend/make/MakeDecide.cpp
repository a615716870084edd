// Recompile decisions: the walk over roots, packages and classes, the change
// test with its reason codes, the member checks and the fingerprints.
#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "compiler/frontend/make/ClassFileHeader.h"
#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/frontend/make/MakerClassFile.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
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

uint32_t mix(uint32_t h, uint32_t v) { return h * static_cast<uint32_t>(JavaMaker::K) + v; }

uint32_t fp(Name* n) { return n != nullptr ? static_cast<uint32_t>(n->fingerprint()) : 0u; }

}  // namespace

class JavaMaker::ImportCopy {
public:
    ImportCopy(JavaMaker& maker, const std::vector<Imp*>& from) : maker_(maker) {
        open();
        list_->assign(from.begin(), from.end());
    }
    ImportCopy(JavaMaker& maker, const ImpTable& from) : maker_(maker) {
        open();
        for (const auto& [name, imp] : from.entries()) list_->push_back(imp);
    }
    ~ImportCopy() { maker_.walkDepth_--; }
    ImportCopy(const ImportCopy&) = delete;
    ImportCopy& operator=(const ImportCopy&) = delete;
    const std::vector<Imp*>& list() const { return *list_; }

private:
    void open() {
        if (maker_.walkDepth_ == maker_.walkCopies_.size()) maker_.walkCopies_.emplace_back();
        list_ = &maker_.walkCopies_[maker_.walkDepth_++];
        list_->clear();
    }
    JavaMaker& maker_;
    std::vector<Imp*>* list_ = nullptr;
};

void JavaMaker::makePackage(PackageNode* pn) {
    if (pn->stable && sw()->noCheckStable) return;
    scanPackage(pn);
    if (pn->state >= session + 1) return;
    pn->state = session + 1;
    for (SourceNode* sn : pn->sources.values()) makeSourceRefs(sn);
    for (SourceNode* sn : pn->sources.values()) makeSourceDefs(sn);
    for (ClassNode* cn : pn->classes.values()) makeClass(cn, pn);
    if (!pn->stable && !compileOccured) closePackage(pn);
}

void JavaMaker::makeSourceRefs(SourceNode* sn) {
    Basic::assertTrue(sn->valid >= startSession, "jmk954");
    if (sw()->noMakeStable) return;
    for (size_t i = sn->packageRefs.size(); i-- > 0;) {
        PackageNode* q = packageNode(sn->packageRefs[i]);
        if (q->name != sn->packageName && (q->makeAllCl || q->isNew) && q->name != UnnamedPackage()) makePackage(q);
    }
}

void JavaMaker::makeSourceDefs(SourceNode* sn) {
    Basic::assertTrue(sn->valid >= startSession, "jmk972");
    std::vector<Name*> defs = sn->classDefs;
    for (size_t i = defs.size(); i-- > 0;) makeClass(defs[i]);
}

void JavaMaker::makeClass(Name* name) {
    ClassNode* cn = classNode(name);
    if (cn->state < session + 1) makeClass(cn, packageNode(cn->packageName));
}

void JavaMaker::makeClass(ClassNode* cn, PackageNode* pn) {
    Basic::assertTrue(!compiling && !loading, "jmk1261");
    if (cn->state >= session + 1 || pn->unchecked) return;
    lastLoadGone_ = false;
    // Found changed earlier in this pass (the reader named it during a
    // compile that did not need its contents): it is compiled now, not read.
    bool pending = cn->state == session && cn->recompileReason >= 0 && cn->store == nullptr;
    if ((classChanged(cn, pn) || pending) && cn->recompileReason >= 0) {
        try {
            classStore(cn, pn);
        } catch (const LoadError& e) {
            incompleteClass(cn->name, e.what());
        }
        return;
    }
    cn->state = session + 1;
    if (pn->stable && sw()->noCheckStable) return;
    bool restart = remake;
    try {
        if (!cn->impsCached) {
            try {
                cacheImps(cn);
            } catch (const DeepMakeLoadError&) {
                // The old class file names a class that is gone (its last
                // compile failed for it): the source is compiled again and
                // reports the error, instead of keeping the old class file.
                // A compile that reports the error ends the make; the restart
                // the unreadable class asked for would only report it again.
                if (cn->source == nullptr || cn->sourceName == nullptr) throw;
                bool restart = remake;
                remake = false;
                cn->recompileReason = ReasonAborted;
                compileClass(cn);
                remake = remake || restart;
                return;
            }
        }
        ImportCopy imports(*this, *cn->imps);
        for (Imp* imp : imports.list()) {
            ClassNode* ic = importNode(imp);
            if (ic->state >= session + 1) continue;
            PackageNode* ip = packageNode(ic->packageName);
            // A used class that is gone with its source leaves the user to
            // be compiled against what is there now, where it gets its
            // error, instead of keeping its old class file.
            if (cn->source != nullptr && cn->sourceName != nullptr && classGone(ic, ip)) {
                cn->recompileReason = ReasonImportChange;
                compileClass(cn, imp, nullptr);
                return;
            }
            if (!sw()->noMakeStable && ip != pn && (ip->makeAllCl || ip->isNew) && ip->name != UnnamedPackage())
                makePackage(ip);
            else
                makeUsedClass(cn, ic, ip);
        }
        // A batch run for a dependency may have compiled this class as well.
        if (cn->state > session + beingMade) return;
        Basic::assertTrue(cn->impsCached && cn->imps != nullptr, "jmk1307");
        if (cn->sourceName != nullptr) {
            if (Imp* s = cn->superclass) {
                ClassNode* sc = importNode(s);
                if (s->date != sc->date || sc->writtenSession == startSession) {
                    if (!sc->defsCached) cacheDefs(sc);
                    if (s->fprint != sc->fprint) {
                        cn->recompileReason = ReasonSuperChange;
                        compileClass(cn, s, nullptr);
                        return;
                    }
                }
            }
            ImportCopy interfaces(*this, cn->interfaces ? *cn->interfaces : std::vector<Imp*>());
            for (Imp* i : interfaces.list()) {
                ClassNode* ic = importNode(i);
                if (i->date != 0 && (i->date != ic->date || ic->writtenSession == startSession)) {
                    if (!ic->defsCached) cacheDefs(ic);
                    if (i->fprint != ic->fprint) {
                        cn->recompileReason = ReasonInterfaceChange;
                        compileClass(cn, i, nullptr);
                        return;
                    }
                }
            }
        }
        // A new class named like the class's package (or a package around
        // it) makes the package an error.
        if (cn->sourceName != nullptr && cn->source != nullptr && cn->writtenSession != startSession &&
            !newClassList_.empty() && pn->name != UnnamedPackage()) {
            if (Name* taken = packageTakenByNewClass(pn->sname)) {
                Imp* clash = make<Imp>();
                clash->name = taken;
                cn->recompileReason = ReasonImportChange;
                compileClass(cn, clash, nullptr);
                return;
            }
        }
        ImportCopy checked(*this, *cn->imps);
        for (Imp* imp : checked.list()) {
            ClassNode* ic = importNode(imp);
            if (cn->sourceName != nullptr && cn->source != nullptr && cn->writtenSession != startSession &&
                (mayBeHidden(cn, ic) || hiddenSinceCompiled(cn, ic) || memberHiddenSinceCompiled(cn, ic))) {
                cn->recompileReason = ReasonImportChange;
                compileClass(cn, imp, nullptr);
                return;
            }
            // An equal date proves nothing when the class was written again
            // within one stamp, by this make or by one that did not check this
            // user: the print its record holds then tells.
            if (imp->date != 0 && imp->date == ic->date && ic->writtenSession != startSession &&
                (ic->fprint == 0 || ic->fprint == imp->fprint))
                continue;
            if (!ic->defsCached) cacheDefs(ic);
            // An equal print says that no member changed; a class without
            // members prints alike whatever its modifiers and supertypes,
            // which users rely on without a member (a user this make
            // compiled has seen them).
            if (imp->date != 0 && imp->fprint == ic->fprint &&
                (cn->writtenSession == startSession ||
                 (ic->hierarchyChanged != startSession && !modifiersChanged(ic)))) {
                imp->date = ic->date;
                continue;
            }
            if (cn->sourceName != nullptr && (cn->refsCached || cn->source != nullptr)) {
                if (!cn->refsCached) {
                    if (pn->stable && !pn->refsCached) {
                        Basic::assertTrue(!sw()->noCheckStable, "jmk1363");
                        packageNode(pn->name, true);
                        remake = true;
                        throw DeepMakeError();
                    }
                    cn->recompileReason = ReasonAborted;
                    compileClass(cn);
                    return;
                }
                if (Sym* changed = strictCheckRefs(cn, imp, ic)) {
                    cn->recompileReason = ReasonImportChange;
                    compileClass(cn, imp, changed);
                    return;
                }
                if (ic->hierarchyChanged == startSession || modifiersChanged(ic)) {
                    cn->recompileReason = ReasonImportChange;
                    compileClass(cn, imp, nullptr);
                    return;
                }
                // The print the user took is not the one the class had when
                // this make began: a make that did not check the user changed
                // the class. Its supertypes may be what changed, which users
                // rely on without a member (a conversion, a catch, a thrown
                // class), and which no record keeps: the user is compiled.
                // A print unknown when this make began (the record a failed
                // make left) tells nothing either: the user is compiled.
                int32_t before = ic->printSession == startSession ? ic->printBefore : ic->fprint;
                bool unknown = before == 0 && ic->printSession == startSession && ic->fprint != 0;
                if (imp->date != 0 && imp->fprint != 0 && (before != 0 || unknown) && imp->fprint != before) {
                    cn->recompileReason = ReasonImportChange;
                    compileClass(cn, imp, nullptr);
                    return;
                }
            } else {
                if (Sym* changed = looseCheckRefs(cn, imp, ic)) {
                    cn->recompileReason = ReasonImportChange;
                    compileClass(cn, imp, changed);
                    return;
                }
                if (cn->sourceName != nullptr) {
                    Report::useSource(nullptr);
                    Report::warning(0, CompilerErrors::missingSourceWarning, cn);
                } else if (pn->isNew && !pn->sourceMissing) {
                    pn->sourceMissing = true;
                    Report::useSource(nullptr);
                    Report::warning(0, CompilerErrors::assumingStableWarning, pn, cn);
                }
            }
            imp->fprint = ic->fprint;
            imp->date = ic->date;
        }
        updateClass(cn);
    } catch (const DeepMakeLoadError& e) {
        // A used class names a class that is gone: this class is compiled
        // against what is there now, where it gets its error if it needs it.
        // The walk marked it checked; a compile of it begun in the walk has
        // taken its class file (and one finished has written a new one).
        if (lastLoadGone_ && cn->source != nullptr && cn->sourceName != nullptr && cn->state < session + compiled &&
            cn->store != nullStore()) {
            lastLoadGone_ = false;
            remake = restart;
            cn->recompileReason = ReasonImportChange;
            compileClass(cn);
            return;
        }
        // A class without a source whose class file names a gone class
        // leaves that to the user that checks it: the user is compiled and
        // reports it where it needs it, as a build into a fresh directory
        // does, instead of the make trusting the package behind warning 910.
        if (lastLoadGone_ && cn->source == nullptr && userWaiting_) throw;
        uncheckedClass(cn, e.what());
    }
}

void JavaMaker::makeUsedClass(ClassNode* user, ClassNode* cn, PackageNode* pn) {
    bool saved = userWaiting_;
    userWaiting_ = user->source != nullptr && user->sourceName != nullptr;
    try {
        makeClass(cn, pn);
    } catch (...) {
        userWaiting_ = saved;
        throw;
    }
    userWaiting_ = saved;
}

std::string JavaMaker::simpleName(const std::string& flat) {
    size_t at = flat.find_last_of(".$");
    return at == std::string::npos ? flat : flat.substr(at + 1);
}

void JavaMaker::noteNewClass(ClassNode* cn) {
    if (!newClasses_.insert(cn->name).second) return;
    NewClass n{cn->name, cn->packageName, simpleName(cn->sname), std::string(), false, false};
    size_t dot = cn->sname.rfind('.');
    n.everywhere = dot != std::string::npos && cn->sname.compare(0, dot, "java.lang") == 0 && dot == 9;
    n.member = cn->sname.find('$', dot == std::string::npos ? 0 : dot + 1) != std::string::npos;
    if (!n.member) n.fullName = cn->sname;
    newClassList_.push_back(std::move(n));
}

Name* JavaMaker::packageTakenByNewClass(const std::string& package) const {
    for (const NewClass& n : newClassList_) {
        if (n.member || package.size() < n.fullName.size() || package.compare(0, n.fullName.size(), n.fullName) != 0)
            continue;
        if (package.size() == n.fullName.size() || package[n.fullName.size()] == '.') return n.name;
    }
    return nullptr;
}

std::vector<std::string_view> JavaMaker::simpleNamesOf(const std::string& flat) {
    std::vector<std::string_view> names;
    names.reserve(4);
    size_t dot = flat.rfind('.');
    if (dot != std::string::npos) names.push_back(std::string_view(flat).substr(0, flat.find('.')));
    for (size_t at = dot == std::string::npos ? 0 : dot + 1; at <= flat.size();) {
        size_t end = flat.find('$', at);
        if (end == std::string::npos) end = flat.size();
        names.push_back(std::string_view(flat).substr(at, end - at));
        at = end + 1;
    }
    return names;
}

bool JavaMaker::mayBeHidden(ClassNode* user, ClassNode* used) {
    if (newClassList_.empty() || newClasses_.count(used->name) != 0) return false;
    const std::string& flat = used->sname;
    size_t dot = flat.rfind('.');
    if (dot != std::string::npos && packageTakenByNewClass(flat.substr(0, dot)) != nullptr) return true;
    std::vector<std::string_view> names = simpleNamesOf(flat);
    const std::vector<Name*>* imports = user->source != nullptr ? &user->source->packageRefs : nullptr;
    for (const NewClass& n : newClassList_) {
        if (std::find(names.begin(), names.end(), n.simpleName) == names.end()) continue;
        // A member class may be inherited anywhere: every user of the name
        // is compiled. A top-level class is in scope in its own package, and
        // where its package is imported (java.lang everywhere).
        if (n.member || n.packageName == user->packageName || n.everywhere) return true;
        if (imports != nullptr && std::find(imports->begin(), imports->end(), n.packageName) != imports->end())
            return true;
    }
    return false;
}

const std::vector<PackageNode*>& JavaMaker::scopeOf(ClassNode* user) {
    UserScope& s = userScope_;
    const std::vector<Name*>& refs = user->source->packageRefs;
    if (s.epoch == packagesEpoch_ && s.packageName == user->packageName && s.refs == refs) return s.packages;
    s.packages.clear();
    auto add = [&](Name* name) {
        PackageNode* q = packages.get(name);
        if (q != nullptr && std::find(s.packages.begin(), s.packages.end(), q) == s.packages.end())
            s.packages.push_back(q);
    };
    add(user->packageName);
    for (Name* n : refs) add(n);
    static StaticName javaLang("java.lang");
    add(javaLang());
    s.epoch = packagesEpoch_;
    s.packageName = user->packageName;
    s.refs = refs;
    return s.packages;
}

bool JavaMaker::hiddenSinceCompiled(ClassNode* user, ClassNode* used) {
    if (user->date == 0 || user->source == nullptr) return false;
    // A copy on the stack: a class file read below may load a package, which
    // makes the kept scope again.
    const std::vector<PackageNode*>& kept = scopeOf(user);
    constexpr size_t inPlace = 16;
    PackageNode* buffer[inPlace];
    std::vector<PackageNode*> spill;
    PackageNode** first = buffer;
    if (kept.size() <= inPlace) {
        std::copy(kept.begin(), kept.end(), buffer);
    } else {
        spill = kept;
        first = spill.data();
    }
    std::span<PackageNode* const> scope(first, kept.size());
    std::vector<std::string_view> names;
    std::string full;  // one buffer for every name tried
    for (PackageNode* q : scope) {
        auto [at, added] = newestClass_.try_emplace(q, 0);
        if (added) {
            for (ClassNode* c : q->classes.values()) at->second = std::max(at->second, c->date);
        }
        if (at->second <= user->date) continue;
        if (names.empty()) names = simpleNamesOf(used->sname);
        for (std::string_view n : names) {
            full.clear();
            if (q->name != UnnamedPackage()) full.append(q->sname).append(1, '.');
            full.append(n);
            ClassNode* c = q->classes.get(Name::fromString(full));
            if (c == nullptr || c == used || c->date <= user->date || c->sourceName == user->sourceName ||
                (q->scanned >= startSession && c->store == nullptr && c->source == nullptr))
                continue;
            if (user->imps->containsKey(c->name)) continue;
            // Written again by this make, with the same modifiers, over a
            // class file dated before the user (in an earlier stamp: within
            // one, either may be the older): in the user's scope when it was
            // compiled (a class made public may enter it now). The user's
            // record takes it as a class it uses, without members, so that a
            // later make does not take it for news either.
            if (c->writtenSession == startSession && c->modsSession == startSession && c->modsBefore >= 0 &&
                c->dateBefore != 0 && c->dateBefore < user->date && !modifiersChanged(c)) {
                if (!c->defsCached) cacheDefs(c);
                Imp* seen = make<Imp>();
                seen->name = c->name;
                seen->node = c;
                seen->date = c->date;
                seen->fprint = c->fprint;
                user->imps->put(c->name, seen);
                continue;
            }
            return true;
        }
    }
    return false;
}

namespace {

// Whether the used class is the member class `n` of the class `x`.
bool usedDeclaredIn(const ClassNode* used, std::string_view x, std::string_view n) {
    const std::string& u = used->sname;
    return u.size() == x.size() + 1 + n.size() && u.compare(0, x.size(), x) == 0 && u[x.size()] == '$' &&
           u.compare(x.size() + 1, n.size(), n) == 0;
}

}  // namespace

JavaMaker::MemberClasses& JavaMaker::memberClasses(PackageNode* pn) {
    auto [at, added] = memberClasses_.try_emplace(pn);
    if (!added) return at->second;
    for (ClassNode* c : pn->classes.values()) {
        size_t dot = c->sname.rfind('.');
        size_t dollar = c->sname.rfind('$');
        if (dollar == std::string::npos || (dot != std::string::npos && dollar < dot)) continue;
        // Local and anonymous classes have no name code can give.
        if (dollar + 1 >= c->sname.size() || (c->sname[dollar + 1] >= '0' && c->sname[dollar + 1] <= '9')) continue;
        at->second.byName[c->sname.substr(dollar + 1)].push_back(c);
        at->second.newest = std::max(at->second.newest, dateBeforeMake(c));
    }
    return at->second;
}

const std::vector<std::pair<PackageNode*, JavaMaker::MemberClasses*>>& JavaMaker::memberList() {
    if (memberListEpoch_ != memberClassesEpoch_ || memberListSize_ != packages.size()) {
        memberList_.clear();
        memberListNewest_ = 0;
        for (const auto& [name, q] : packages.entries()) {
            memberList_.emplace_back(q, &memberClasses(q));
            memberListNewest_ = std::max(memberListNewest_, memberList_.back().second->newest);
        }
        memberListEpoch_ = memberClassesEpoch_;
        memberListSize_ = packages.size();
    }
    return memberList_;
}

bool JavaMaker::memberHiddenSinceCompiled(ClassNode* user, ClassNode* used) {
    if (user->date == 0 || user->source == nullptr) return false;
    // Nothing here adds a package or forgets member classes.
    const auto& all = memberList();
    if (memberListNewest_ <= user->date) return false;
    std::vector<std::string_view> names;
    std::vector<std::pair<PackageNode*, ClassNode*>> found;
    for (const auto& [q, list] : all) {
        MemberClasses& members = *list;
        if (members.newest <= user->date) continue;
        if (names.empty()) names = simpleNamesOf(used->sname);
        for (std::string_view n : names) {
            auto at = members.byName.find(std::string(n));
            if (at == members.byName.end()) continue;
            for (ClassNode* c : at->second) {
                if (c == used || dateBeforeMake(c) <= user->date || c->sourceName == user->sourceName ||
                    user->imps->containsKey(c->name))
                    continue;
                found.emplace_back(q, c);
            }
        }
    }
    // The package is listed only now: a class whose file and source are gone
    // hides nothing.
    for (auto [q, c] : found) {
        if (q->unchecked || (q->stable && sw()->noCheckStable)) continue;
        scanPackage(q);
        if (q->classes.get(c->name) != c || (c->store == nullptr && c->source == nullptr)) continue;
        const std::string& flat = c->sname;
        std::string_view n = std::string_view(flat).substr(flat.rfind('$') + 1);
        ClassNode* holder = classNode(Name::fromString(std::string_view(flat).substr(0, flat.rfind('$'))));
        // Inherited by the user's class or a class around it, where it comes
        // before the enclosing classes' members, the imports and the package.
        for (std::string_view x = user->sname;;) {
            // A member class the class itself declares comes first.
            if (usedDeclaredIn(used, x, n)) break;
            if (mayInherit(classNode(Name::fromString(x)), holder)) return true;
            size_t dot = x.rfind('.');
            size_t dollar = x.rfind('$');
            if (dollar == std::string_view::npos || (dot != std::string_view::npos && dollar < dot)) break;
            x = x.substr(0, dollar);
        }
        // A member of a subclass of the class that declared the one the user
        // named: the user may have named it through a subclass of that one.
        const std::string& usedFlat = used->sname;
        for (size_t at = usedFlat.find('$'); at != std::string::npos; at = usedFlat.find('$', at + 1)) {
            size_t end = usedFlat.find('$', at + 1);
            std::string_view m = std::string_view(usedFlat).substr(at + 1, end == std::string::npos ? end : end - at - 1);
            if (m != n) continue;
            ClassNode* outer = classNode(Name::fromString(std::string_view(usedFlat).substr(0, at)));
            if (outer != holder && mayInherit(holder, outer)) return true;
        }
    }
    return false;
}

bool JavaMaker::mayInherit(ClassNode* sub, ClassNode* super) {
    std::vector<ClassNode*> todo{sub};
    // A few classes at most: a list, searched, costs less than a set.
    std::vector<ClassNode*> seen;
    while (!todo.empty()) {
        ClassNode* c = todo.back();
        todo.pop_back();
        if (c == super) return true;
        if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
        seen.push_back(c);
        if (seen.size() > 256) continue;
        if (!c->impsCached) {
            PackageNode* cp = packageNode(c->packageName);
            // A package whose records this make has not read yet is read
            // now: guessing there made every class with a member class of a
            // common name (one per class of a project) news to every user.
            if (cp->unchecked || (cp->stable && sw()->noCheckStable)) return true;
            scanPackage(cp);
            // A class with no class file has no supertypes to walk.
            if (c->store == nullptr || c->store == nullStore()) continue;
            bool restart = remake;
            try {
                lastLoadGone_ = false;
                cacheImps(c);
            } catch (const DeepMakeLoadError&) {
                // Its class file names a class that is gone: its supertypes
                // are unknown. The gone class is left to the check of the
                // class itself, which compiles it, not to the user at hand.
                if (lastLoadGone_) {
                    goneClasses_.erase(lastGoneName_);
                    lastLoadGone_ = false;
                    remake = restart;
                }
                return true;
            }
        }
        if (c->superclass != nullptr) todo.push_back(importNode(c->superclass));
        if (c->interfaces) {
            for (Imp* i : *c->interfaces) todo.push_back(importNode(i));
        }
    }
    return false;
}

bool JavaMaker::classGone(ClassNode* cn, PackageNode* pn) {
    if (pn->unchecked || (pn->stable && sw()->noCheckStable)) return false;
    scanPackage(pn);
    return cn->store == nullptr && cn->source == nullptr;
}

void JavaMaker::checkStableImports(ClassNode* cn, PackageNode* pn) {
    // A class of a stable package found changed while a compile runs ends
    // that compile for a restart, and the restarted make compiles its
    // sources again. The classes the old class file used are checked before
    // its compile instead: a restart they ask for comes first.
    if (compiling || loading || rebuilding || !cn->impsCached || cn->imps == nullptr) return;
    ImportCopy imports(*this, *cn->imps);
    for (Imp* imp : imports.list()) {
        ClassNode* ic = importNode(imp);
        if (ic == cn || ic->state >= session) continue;
        PackageNode* ip = packageNode(ic->packageName);
        if (ip == pn || !ip->stable || ip->unchecked || sw()->noCheckStable) continue;
        classChanged(ic, ip);
    }
}

bool JavaMaker::classChanged(ClassNode* cn, PackageNode* pn) {
    if (cn->state >= session) return false;
    cn->state = session;
    if (pn->stable && sw()->noCheckStable) {
        cn->recompileReason = ReasonNoChange;
        return false;
    }
    scanPackage(pn);
    if (cn->store == nullptr) {
        cn->recompileReason = ReasonNoClass;
        if (cn->source != nullptr) checkStableImports(cn, pn);
        flushClass(cn);
        return true;
    }
    auto recompile = [&](int32_t reason) {
        cn->recompileReason = reason;
        noteModifiersBefore(cn);
        checkStableImports(cn, pn);
        cn->store = nullptr;
        flushClass(cn);
        return true;
    };
    if (SourceNode* sn = cn->source) {
        if (rebuilding && !pn->stable) return recompile(ReasonRebuild);
        if (cn->sourceName == nullptr) {
            if (!pn->stable) return recompile(ReasonFirstBuild);
        } else if (sn->name != cn->sourceName) {
            return recompile(ReasonSourceNameChange);
        } else if (sn->date != cn->sourceDate || writtenAfterClassFile(sn, cn)) {
            return recompile(ReasonSourceDateChange);
        }
    }
    int64_t date = classFileDate(cn);
    if (date == cn->date) {
        cn->recompileReason = ReasonNoChange;
        return false;
    }
    if (cn->source != nullptr) return recompile(cn->date == 0 ? ReasonFirstBuild : ReasonClassDateChange);
    cn->recompileReason = cn->date == 0 ? ReasonFirstBuildNoSource : ReasonClassDateChangeNoSource;
    flushClass(cn);
    cn->date = date;
    cn->sourceName = nullptr;
    cn->sourceDate = 0;
    return true;
}

bool JavaMaker::classChanged(Name* className) {
    ClassNode* cn = classNode(className);
    if (cn->state >= session) return false;
    PackageNode* pn = packageNode(cn->packageName);
    if (pn->stable && sw()->noCheckStable) {
        cn->state = session;
        cn->recompileReason = ReasonNoCheckStable;
        return false;
    }
    if (classChanged(cn, pn)) return true;
    if (cn->store != nullStore() && compiling && cn->impsCached && cn->imps != nullptr) {
        for (Imp* imp : cn->imps->values()) {
            if (classChanged(imp->name)) makerClassFile->redoClass(imp->name);
        }
    }
    return false;
}

Storage* JavaMaker::classStore(Name* className) {
    ClassNode* cn = classNode(className);
    PackageNode* pn = packageNode(cn->packageName);
    classChanged(cn, pn);
    // A compile reads a class the walk has not checked yet. Its class file
    // names the direct supertypes its record lists, and one of them gone (no
    // class file, no source) would leave the class unreadable: its source
    // is compiled with the batch instead, as a build into a fresh directory
    // compiles it.
    if (compiling && cn->recompileReason < 0 && cn->store != nullptr && cn->store != nullStore() &&
        cn->state < session + compiled && cn->source != nullptr && cn->sourceName != nullptr) {
        if (Imp* gone = goneSupertype(cn)) {
            noteModifiersBefore(cn);
            cn->recompileReason = ReasonImportChange;
            return compileClass(cn, gone, nullptr);
        }
    }
    return classStore(cn, pn);
}

namespace {
// The direct supertypes a class file names (flat names), read from its
// header alone; empty when the bytes are no class file.
std::vector<std::string> classFileSupertypes(const ByteArray& b) {
    ClassFileHeader head;
    if (!head.read(b)) return {};
    std::vector<std::string> supers;
    auto add = [&](uint32_t index) {
        std::string n(head.className(index));
        if (n.empty()) return;
        std::replace(n.begin(), n.end(), '/', '.');
        supers.push_back(std::move(n));
    };
    add(head.superClass);
    for (uint32_t i : head.interfaces) add(i);
    return supers;
}
}  // namespace

Imp* JavaMaker::goneSupertype(ClassNode* cn) {
    if (!cn->impsCached) {
        // A record a failed make left names no supertypes: the class file
        // tells them.
        ByteArray bytes;
        try {
            bytes = cn->store->read();
        } catch (const IOError&) {
            return nullptr;
        }
        for (const std::string& flat : classFileSupertypes(bytes)) {
            ClassNode* s = classNode(Name::fromString(std::string_view(flat)));
            if (s != cn && classGone(s, packageNode(s->packageName))) {
                Imp* gone = make<Imp>();
                gone->name = s->name;
                return gone;
            }
        }
        return nullptr;
    }
    auto gone = [&](Imp* i) {
        ClassNode* s = importNode(i);
        return s != cn && classGone(s, packageNode(s->packageName));
    };
    if (cn->superclass != nullptr && gone(cn->superclass)) return cn->superclass;
    if (cn->interfaces) {
        for (Imp* i : *cn->interfaces) {
            if (gone(i)) return i;
        }
    }
    return nullptr;
}

int64_t JavaMaker::classFileDate(ClassNode* cn) {
    if (cn->datedStore == cn->store && cn->datedSession == startSession) return cn->storeDate;
    cn->storeDate = cn->store->modDate();
    cn->datedStore = cn->store;
    cn->datedSession = startSession;
    return cn->storeDate;
}

Storage* JavaMaker::classStore(ClassNode* cn, PackageNode* pn) {
    Basic::assertTrue(cn->state >= session, "jmk1206");
    if (cn->store == nullStore()) return nullStore();
    // Written in this pass: the new class file is the one to read.
    if (cn->state >= session + compiled && cn->store != nullptr) return cn->store;
    if (cn->recompileReason < 0) {
        if (cn->store != nullptr) return cn->store;
        if (pn->stable && sw()->noCheckStable) {
            if (Storage* s = findClassStore(cn->sname)) return s;
            throw LoadError(CompilerErrors::substitute(CompilerErrors::notFoundInStablePackage, cn->sname));
        }
        cn->recompileReason = ReasonNoClass;
    }
    if (cn->source != nullptr) return compileClass(cn);
    if (cn->store != nullptr) throw LoadError(CompilerErrors::substitute(CompilerErrors::needToRecompile, cn->sname));
    throw LoadError(CompilerErrors::substitute(CompilerErrors::classOrSourceNotFound, cn->sname));
}

Sym* JavaMaker::strictCheckRefs(ClassNode* c, Imp* i, ClassNode* ic) {
    Basic::assertTrue(c->refsCached, "jmk1449");
    if (!ic->defsCached) cacheDefs(ic);
    // A reference records the member as the user saw it through the class:
    // with what the class inherits of that name (see memberView).
    if (i->varrefs) {
        for (Sym* r : i->varrefs->values()) {
            if (memberView(ic, true, r->name) != r->fprint) return r;
        }
    }
    if (i->funrefs) {
        for (Sym* r : i->funrefs->values()) {
            if (memberView(ic, false, r->name) != r->fprint) return r;
        }
    }
    return nullptr;
}

int32_t JavaMaker::memberView(ClassNode* c, bool field, Name* name) {
    ViewKey key{c, field, name};
    if (auto at = memberViews_.find(key); at != memberViews_.end()) return at->second;
    // Constructors are not inherited: the class's own are the view.
    bool constructor = name == Basic::initS();
    uint32_t view = 0;
    std::vector<ClassNode*> todo{c};
    std::unordered_set<ClassNode*> seen;
    while (!todo.empty()) {
        ClassNode* k = todo.back();
        todo.pop_back();
        if (!seen.insert(k).second) continue;
        uint32_t self = fp(k->name);
        // A class being compiled, or one whose file is gone, tells nothing
        // of its members: the view takes a mark of it that no definition
        // gives, so that a user recorded against it is checked again.
        if (!k->defsCached && (k->store == nullptr || k->store == nullStore())) {
            view ^= mix(self, static_cast<uint32_t>(UndefinedPrint));
            continue;
        }
        if (!k->defsCached) cacheDefs(k);
        const SymTable* defs = field ? k->vardefs.get() : k->fundefs.get();
        if (Sym* d = defs != nullptr ? defs->get(name) : nullptr) view ^= mix(self, static_cast<uint32_t>(d->fprint));
        if (constructor || seen.size() > 256) break;
        if (!k->impsCached) {
            view ^= mix(self, static_cast<uint32_t>(UndefinedPrint));
            continue;
        }
        if (k->superclass != nullptr) todo.push_back(importNode(k->superclass));
        if (k->interfaces) {
            for (Imp* i : *k->interfaces) todo.push_back(importNode(i));
        }
    }
    auto result = static_cast<int32_t>(view);
    if (result == UndefinedPrint) result ^= 1;
    memberViews_[key] = result;
    return result;
}

Sym* JavaMaker::looseCheckRefs(ClassNode* c, Imp* i, ClassNode* ic) {
    if (!c->refsCached) cacheLooseRefs(c);
    if (!ic->defsCached) cacheDefs(ic);
    if (i->varrefs) {
        for (Sym* r : i->varrefs->values()) {
            if (ic->vardefs == nullptr || !ic->vardefs->containsKey(r->name)) return r;
        }
    }
    if (i->funrefs) {
        for (Sym* r : i->funrefs->values()) {
            if (ic->fundefs == nullptr || !ic->fundefs->containsKey(r->name)) return r;
        }
    }
    return nullptr;
}

std::string JavaMaker::recompileReason(ClassNode* cn, Imp* imp, Sym* sym) {
    int32_t r = cn->recompileReason;
    Basic::assertTrue(r >= ReasonClassDateChangeNoSource && r <= ReasonAborted && r != ReasonNoChange, "jmk1583");
    try {
        switch (r) {
            case ReasonClassDateChangeNoSource:
                return CompilerErrors::substitute(CompilerErrors::reasonClassDateChangeNoSource, cn);
            case ReasonFirstBuildNoSource: return CompilerErrors::substitute(CompilerErrors::reasonFirstBuildNoSource, cn);
            case ReasonRebuild: return CompilerErrors::substitute(CompilerErrors::reasonRebuild, cn);
            case ReasonFirstBuild: return CompilerErrors::substitute(CompilerErrors::reasonFirstBuild, cn);
            case ReasonNoClass: return CompilerErrors::substitute(CompilerErrors::reasonNoClass, cn);
            case ReasonSourceNameChange:
                if (cn->source == nullptr) throw CompilerError("no source");
                return CompilerErrors::substitute(CompilerErrors::reasonSourceNameChange, cn->source->path);
            case ReasonSourceDateChange:
                if (cn->source == nullptr) throw CompilerError("no source");
                return CompilerErrors::substitute(CompilerErrors::reasonSourceDateChange, cn->source->path);
            case ReasonClassDateChange: return CompilerErrors::substitute(CompilerErrors::reasonClassDateChange, cn);
            case ReasonSuperChange: return CompilerErrors::substitute(CompilerErrors::reasonSuperChange, imp, cn);
            case ReasonInterfaceChange:
                return CompilerErrors::substitute(CompilerErrors::reasonInterfaceChange, imp, cn);
            case ReasonImportChange:
                if (sym == nullptr && imp != nullptr)
                    return CompilerErrors::substitute(CompilerErrors::reasonClassDateChange, imp);
                return CompilerErrors::substitute(CompilerErrors::reasonImportChange, imp,
                                                  sym != nullptr ? MessageArg(sym->name) : MessageArg(nullptr), cn);
            default: return CompilerErrors::substitute(CompilerErrors::reasonAborted, cn);
        }
    } catch (const std::exception&) {
        return CompilerErrors::substitute(CompilerErrors::reasonClassDateChange, cn);
    }
}

uint32_t JavaMaker::typePrint(const Typ* t) {
    // Types are shared objects, and most members of the classes a make looks
    // at have one of a few types: each signature is made once per make.
    if (t == nullptr) return fp(Typ::typeSig(t));
    auto [at, added] = typePrints_.try_emplace(t, 0u);
    if (added) at->second = fp(Typ::typeSig(t));
    return at->second;
}

int32_t JavaMaker::memberPrint(Object* member, int32_t classMods) {
    auto* o = static_cast<Obj*>(member);
    // The class's modifiers as its class file gives them, however the class
    // was made: an interface is abstract, strictfp belongs to the methods.
    if ((classMods & Obj::INTERFACE) != 0) classMods |= Obj::ABSTRACT;
    classMods &= ~Obj::STRICTFP;
    uint32_t h = mix(fp(o->name), typePrint(o->typ));
    h = mix(h, static_cast<uint32_t>(o->modifiers & MOD_MASK));
    h = mix(h, static_cast<uint32_t>(classMods & MOD_MASK));
    if (o->kind == Obj::VAR && o->typ != nullptr && o->typ->isConstant()) {
        auto* k = static_cast<ConstTyp*>(o->typ);
        int64_t c = 0;
        switch (k->tag) {
            case Obj::BYTE:
            case Obj::CHAR:
            case Obj::SHORT:
            case Obj::INT:
            case Obj::BOOLEAN: c = k->intValue(); break;
            case Obj::LONG: c = k->longValue(); break;
            case Obj::FLOAT: {
                float f = k->floatValue();
                int32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                c = bits;
                break;
            }
            case Obj::DOUBLE: {
                double d = k->doubleValue();
                std::memcpy(&c, &d, sizeof c);
                break;
            }
            case Obj::CLASS:
                if (auto* s = dynamic_cast<StringConst*>(k)) c = static_cast<int32_t>(fp(Name::fromString(s->value)));
                break;
            default: break;
        }
        auto u = static_cast<uint64_t>(c);
        h = mix(mix(h, static_cast<uint32_t>(u)), static_cast<uint32_t>(u >> 32));
    }
    if (o->kind == Obj::FUN) {
        uint32_t t = 0;
        if (o->typ != nullptr) {
            for (TypSet* s = o->typ->thrownExcs(); s != nullptr; s = s->next) {
                if (s->typ != nullptr && s->typ->obj != nullptr) t ^= fp(s->typ->obj->flatname);
            }
        }
        h = mix(h, t);
    }
    return static_cast<int32_t>(h);
}

void JavaMaker::cacheDefs(ClassNode* cn) {
    memberViews_.clear();
    uint32_t superPrint = 0;
    bool compute = false;
    PackageNode* pn = packageNode(cn->packageName);
    if (!pn->unchecked && !(pn->stable && sw()->noCheckStable) && cn->store != nullStore()) {
        compute = true;
        if (!cn->impsCached) cacheImps(cn);
        if (cn->superclass != nullptr) {
            ClassNode* s = importNode(cn->superclass);
            if (s->store == nullStore()) {
                compute = false;
            } else {
                if (!s->defsCached) cacheDefs(s);
                superPrint = static_cast<uint32_t>(s->fprint);
            }
        }
        if (cn->interfaces) {
            for (Imp* i : *cn->interfaces) {
                ClassNode* ic = importNode(i);
                if (ic->store == nullStore()) {
                    compute = false;
                } else {
                    if (!ic->defsCached) cacheDefs(ic);
                    superPrint ^= static_cast<uint32_t>(ic->fprint);
                }
            }
        }
    }
    ClassObj* c = loadClass(cn, false);
    auto vardefs = std::make_unique<SymTable>(31);
    auto fundefs = std::make_unique<SymTable>(31);
    uint32_t classPrint = 0;
    for (ScopeEntry* e = c->locals != nullptr ? c->locals->elems : nullptr; e != nullptr; e = e->sibling) {
        Obj* m = e->obj;
        if (m == nullptr || (m->kind != Obj::VAR && m->kind != Obj::FUN)) continue;
        auto h = static_cast<uint32_t>(memberPrint(m, c->modifiers));
        classPrint ^= h;
        SymTable& table = m->kind == Obj::VAR ? *vardefs : *fundefs;
        if (Sym* s = table.get(m->name)) {
            s->fprint = static_cast<int32_t>(static_cast<uint32_t>(s->fprint) ^ h);
        } else {
            Sym* y = make<Sym>();
            y->name = m->name;
            y->fprint = static_cast<int32_t>(h);
            table.put(m->name, y);
        }
    }
    for (SymTable* t : {vardefs.get(), fundefs.get()}) {
        for (Sym* y : t->values()) {
            if (y->fprint == UndefinedPrint) y->fprint ^= 1;
        }
    }
    if (compute) cn->fprint = static_cast<int32_t>(mix(superPrint, classPrint));
    cn->vardefs = std::move(vardefs);
    cn->fundefs = std::move(fundefs);
    cn->defsCached = true;
    dropClassObjIfDone(cn);
}

}  // namespace compiler
