// Node lookup, source validation, package scanning and the lookups of class
// files and dependency files on the class path.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <tuple>
#include <unordered_map>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/JavaMakerAST.h"
#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/interfaces/Log.h"
#include "compiler/storage/PathText.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/storage/zip/ZipDir.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Host.h"
#include "compiler/util/Report.h"
#include "compiler/util/SilentLog.h"
#include "compiler/util/TraceStreams.h"
#include "platform/FileTime.h"

namespace compiler {

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A name's text, and the name of a text. Paths and class names are mostly
// plain ASCII, whose stored bytes are the text itself; anything else takes
// the name table's conversions.
bool plainAscii(const char* p, size_t n) {
    for (size_t i = 0; i < n; i++) {
        auto c = static_cast<unsigned char>(p[i]);
        if (c == 0 || c >= 0x80) return false;
    }
    return true;
}

std::string textOf(Name* name) {
    const auto* bytes = reinterpret_cast<const char*>(name->bytes());
    auto n = static_cast<size_t>(name->len);
    if (plainAscii(bytes, n)) return std::string(bytes, n);
    return name->toString();
}

Name* nameOf(std::string_view text) {
    if (plainAscii(text.data(), text.size()))
        return Name::fromUTF(reinterpret_cast<const int8_t*>(text.data()), 0, static_cast<int32_t>(text.size()));
    return Name::fromString(text);
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

ClassNode* JavaMaker::classNode(Name* name, Name* package) {
    if (ClassNode* cn = classes.get(name)) return cn;
    ClassNode* cn = make<ClassNode>();
    cn->name = name;
    cn->sname = textOf(name);
    int32_t dot = name->lastPos('.');
    if (dot < 0) {
        cn->packageName = UnnamedPackage();
        cn->shortName = name;
    } else {
        // Names are unique by their bytes: a package name with the same
        // bytes is the one subName would look up.
        bool inPackage = package != nullptr && package->len == dot &&
                         std::memcmp(package->bytes(), name->bytes(), static_cast<size_t>(dot)) == 0;
        cn->packageName = inPackage ? package : name->subName(0, dot);
        cn->shortName = name->subName(dot + 1, name->len);
    }
    classes.put(name, cn);
    return cn;
}

SourceNode* JavaMaker::sourceNode(Name* path) {
    if (SourceNode* sn = sources.get(path)) return sn;
    SourceNode* sn = make<SourceNode>();
    sn->path = textOf(path);
    size_t slash = sn->path.find_last_of(fileSeparator);
    sn->name = slash == std::string::npos ? path : nameOf(std::string_view(sn->path).substr(slash + 1));
    sources.put(path, sn);
    return sn;
}

PackageNode* JavaMaker::packageNode(Name* name, bool reload) {
    PackageNode* pn = packages.get(name);
    if (pn != nullptr) {
        bool enough = (!reload || (pn->impsCached && pn->refsCached)) && (pn->impsCached || sw()->noCheckStable);
        if (enough) {
            if (reload) {
                pn->stable = false;
                pn->unchecked = false;
            }
            return pn;
        }
        // Loaded again in place: callers holding the node (the roots of a
        // make) keep seeing the package; whether it is a root stays.
        bool makeAll = pn->makeAllCl;
        pn->~PackageNode();
        new (pn) PackageNode();
        pn->makeAllCl = makeAll;
    } else {
        pn = make<PackageNode>();
    }
    pn->name = name;
    pn->sname = textOf(name);
    packages.put(name, pn);
    packagesEpoch_++;
    if (Storage* file = findPackageStore(pn->sname)) {
        if (loadPackage(pn, file, reload)) return pn;
    }
    pn->classes.clear();
    pn->sources.clear();
    pn->stable = false;
    pn->unchecked = false;
    pn->impsCached = true;
    pn->refsCached = true;
    pn->isNew = true;
    pn->sourceMissing = false;
    return pn;
}

SourceNode* JavaMaker::validateSource(Storage* s, PackageNode* expected, bool reload, bool reportErrors) {
    Basic::assertTrue(expected == nullptr || !expected->stable || !sw()->noCheckStable, "jmk648");
    std::optional<int64_t> knownDate;
    std::string p = canonicalPath(s, &knownDate);
    if (p.empty()) {
        Report::useSource(nullptr);
        Report::error(0, CompilerErrors::cannotReadSource, s);
        throw DeepMakeError();
    }
    p = toLowerDrive(p);
    SourceNode* sn = sourceNode(nameOf(p));
    if (sn->valid >= startSession) return sn;
    sn->store = s;
    int64_t date = knownDate ? *knownDate : s->modDate();
    noteReadTime(sn, s, date);
    SourceNode* other = nullptr;
    bool silentErrors = false;
    if (sn->date != date) {
        if (expected == nullptr) {
            // A named source that lies on the source path below its package's
            // directories takes its package's record of the same stamp, as a
            // source found by scanning does, instead of being parsed again
            // (the record read from the dependency file, not another file's).
            if (Name* guess = packageOnSourcePath(p)) {
                SourceNode* record = packageNode(guess, reload)->sources.get(sn->name);
                if (record != nullptr && record != sn && record->path.empty() && record->valid < startSession &&
                    record->date == date && record->packageName == guess) {
                    sn->packageName = record->packageName;
                    sn->packageRefs = record->packageRefs;
                    sn->classDefs = record->classDefs;
                    sn->date = record->date;
                }
            }
        } else {
            other = expected->sources.get(sn->name);
            if (other != nullptr && other->valid >= startSession) return nullptr;
            // Only the package's record of this name (read from its
            // dependency file) describes the file by its stamp; the node of
            // a file of the same name elsewhere (another source tree made
            // before by this engine) does not, whatever its stamp.
            if (other != nullptr && other->date == date && (other == sn || other->path.empty())) {
                sn->packageName = other->packageName;
                sn->packageRefs = other->packageRefs;
                sn->classDefs = other->classDefs;
                sn->date = other->date;
            } else if (other == nullptr) {
                other = sn;
            }
        }
        if (sn->date != date) {
            if (!ide->authorizeParsing(this, s)) throw DeepMakeError();
            auto* factory = make<JavaMakerAST>(UnnamedPackage());
            Log* parseLog = reportErrors ? log : make<SilentLog>();
            int32_t before = parseLog->nerrors();
            // A parse inside a running compile (its package scanned while a
            // unit is entered or attributed) gives the compile back the source
            // its messages belong to.
            Storage* reporting = Report::source;
            bool silent = Report::silent;
            jc->parse(s, factory, parseLog);
            Report::init(log);
            if (compiling) {
                Report::useSource(reporting);
                Report::silent = silent;
            }
            if (reportErrors && log->nerrors() > before) {
                sn->date = 0;
                sn->store = nullptr;
                sn->packageName = nullptr;
                sn->packageRefs.clear();
                sn->classDefs.clear();
                throw DeepMakeError();
            }
            silentErrors = !reportErrors && parseLog->nerrors() > before;
            if (factory->classDefs.empty() && parseLog->nerrors() == before) {
                Report::useSource(nullptr);
                Report::warning(0, CompilerErrors::emptySourceWarning, s);
            }
            sn->packageName = factory->packageName != nullptr ? factory->packageName : UnnamedPackage();
            sn->packageRefs = factory->packageRefs;
            sn->classDefs = factory->classDefs;
            sn->date = date;
        }
    }
    if (sn->packageName == nullptr) sn->packageName = UnnamedPackage();
    PackageNode* pkg = packageNode(sn->packageName, reload);
    if (expected != nullptr && pkg != expected && silentErrors) {
        // A parse that failed before the package clause (bytes invalid in
        // the encoding, a broken clause) tells no package: its own errors
        // are the ones to report, not a package that does not match.
        sn->date = 0;
        sn->store = nullptr;
        sn->packageName = nullptr;
        sn->packageRefs.clear();
        sn->classDefs.clear();
        int32_t before = log->nerrors();
        jc->parse(s, make<JavaMakerAST>(UnnamedPackage()), log);
        Report::init(log);
        if (log->nerrors() > before) throw DeepMakeError();
        sn->packageName = UnnamedPackage();
    }
    if (expected != nullptr && pkg != expected) {
        Report::useSource(s);
        bool caseOnly = equalsIgnoreCase(pkg->sname, expected->sname);
        Report::error(0, caseOnly ? CompilerErrors::wrongPackageCase : CompilerErrors::wrongPackage, pkg, sn, expected);
        throw DeepMakeError();
    }
    if (other == nullptr) {
        other = pkg->sources.get(sn->name);
        if (other != nullptr && other != sn && other->valid >= startSession) return nullptr;
    }
    sn->valid = session;
    pkg->sources.put(sn->name, sn);
    for (size_t i = sn->classDefs.size(); i-- > 0;) validateClass(sn->classDefs[i], pkg, sn);
    return sn;
}

std::string JavaMaker::canonicalPath(Storage* s, std::optional<int64_t>* date) {
    auto* plain = dynamic_cast<PlainFile*>(s);
    if (plain == nullptr) return s->getCanonicalPath();
    const std::string& path = plain->f;
    size_t slash = path.find_last_of(fileSeparator);
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") return s->getCanonicalPath();
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    // "./a/b" is "a/b": a package's directory reached through the source
    // path "." and through a named source is resolved once.
    size_t lead = 0;
    while (dir.size() > lead + 2 && dir[lead] == '.' && dir[lead + 1] == fileSeparator &&
           dir[lead + 2] != fileSeparator)
        lead += 2;
    if (lead > 0) dir.erase(0, lead);
    const std::string& base = canonicalDir(dir);
    if (base.empty()) return s->getCanonicalPath();
    std::string result = base.back() == fileSeparator ? base + leaf : base + fileSeparator + leaf;
    // The same entry of the same directory, reached before by another path
    // (a named source, then the scan of its package), was no link then.
    if (plainEntries_.count(result) != 0) return result;
    bool link = false, regular = false;
    int64_t seconds = 0, nanoseconds = 0;
    if (auto known = knownEntries_.find(path); known != knownEntries_.end()) {
        regular = true;
        std::tie(seconds, nanoseconds) = known->second;
        knownEntries_.erase(known);
    } else if (!platform::EntryModTime(path, link, regular, seconds, nanoseconds) || link) {
        return s->getCanonicalPath();
    }
    plainEntries_.insert(result);
    if (date != nullptr && regular) *date = Host::ticksToTimeStamp(Host::unixToLocalTicks(seconds, nanoseconds));
    return result;
}

void JavaMaker::knownSourceEntry(const std::string& path, int64_t seconds, int64_t nanoseconds) {
    knownEntries_[path] = {seconds, nanoseconds};
}

const std::string& JavaMaker::canonicalDir(const std::string& dir) {
    if (auto it = canonicalDirs_.find(dir); it != canonicalDirs_.end()) return it->second;
    std::string result;
    size_t slash = dir.find_last_of(fileSeparator);
    std::string leaf = slash == std::string::npos ? dir : dir.substr(slash + 1);
    bool link = true, regular = false;
    int64_t seconds = 0, nanoseconds = 0;
    if (!leaf.empty() && leaf != "." && leaf != ".." &&
        platform::EntryModTime(dir, link, regular, seconds, nanoseconds) && !link) {
        std::string parent = slash == std::string::npos ? std::string(".")
                             : slash == 0                ? std::string(1, fileSeparator)
                                                         : dir.substr(0, slash);
        const std::string& base = canonicalDir(parent);
        if (!base.empty()) result = base.back() == fileSeparator ? base + leaf : base + fileSeparator + leaf;
    }
    if (result.empty()) result = pathtext::canonical(dir);
    return canonicalDirs_.emplace(dir, std::move(result)).first->second;
}

Name* JavaMaker::packageOnSourcePath(const std::string& path) const {
    for (const std::string& root : sourceCanonicalPath) {
        if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
            path[root.size()] != fileSeparator)
            continue;
        std::string rel = path.substr(root.size() + 1);
        size_t slash = rel.find_last_of(fileSeparator);
        if (slash == std::string::npos) return UnnamedPackage();
        std::string dir = rel.substr(0, slash);
        std::replace(dir.begin(), dir.end(), fileSeparator, '.');
        return nameOf(dir);
    }
    return nullptr;
}

ClassNode* JavaMaker::validateClass(Name* name, PackageNode* pkg, SourceNode* sn) {
    ClassNode* cn = classNode(name);
    if (cn->valid < startSession) {
        cn->valid = session;
        cn->store = nullptr;
        pkg->classes.put(cn->name, cn);
    } else if (cn->source != nullptr && cn->source != sn) {
        Report::useSource(sn->store);
        Report::error(0, CompilerErrors::duplicateClassDefined, cn, sn->path, cn->source->path);
        throw DeepMakeError();
    }
    cn->source = sn;
    return cn;
}

ClassNode* JavaMaker::validateClass(Name* name, PackageNode* pkg, Storage* classFile) {
    ClassNode* cn = classNode(name);
    if (cn->valid < startSession) {
        cn->valid = session;
        cn->source = nullptr;
        pkg->classes.put(cn->name, cn);
    } else if (cn->store != nullptr) {
        return nullptr;
    }
    cn->store = classFile;
    return cn;
}

std::string JavaMaker::packageDir(Name* packageName) const {
    if (packageName == UnnamedPackage()) return std::string();
    std::string dir = textOf(packageName);
    std::replace(dir.begin(), dir.end(), '.', fileSeparator);
    return dir;
}

bool JavaMaker::scanPackage(PackageNode* pn) {
    if (pn->stable && sw()->noCheckStable) return true;
    if (pn->scanned >= startSession) return pn->found;
    pn->scanned = startSession;
    pn->found = false;
    std::string dir = packageDir(pn->name);
    // The storage of a plain path that an earlier scan made, else a new one
    // (unchecked, as a plain directory's openDir gives it).
    auto plainAt = [&](std::string path) -> Storage* {
        if (auto at = listedFiles_.find(path); at != listedFiles_.end()) return at->second;
        auto* file = make<PlainFile>(std::move(path));
        listedFiles_.emplace(std::string_view(file->f), file);
        return file;
    };
    auto openPackageDir = [&](Storage* entry) -> Storage* {
        if (entry == nullptr) return nullptr;
        if (dir.empty()) return entry;
        if (auto* plain = dynamic_cast<PlainFile*>(entry)) return plainAt(pathtext::join(plain->f, dir));
        return entry->openDir(dir);
    };
    // A name the directory's listing just gave: a plain directory's entry
    // needs no second look at the disk.
    auto openListed = [&](Storage* d, ArchiveListing* listing, const std::string& name) -> Storage* {
        if (auto* plain = dynamic_cast<PlainFile*>(d)) return plainAt(pathtext::join(plain->f, name));
        if (listing == nullptr) return d->open(name);
        auto at = listing->files.find(name);
        if (at == listing->files.end()) at = listing->files.emplace(name, d->open(name)).first;
        return at->second;
    };
    // An archive on both paths is one object (see makeClassPath) and cannot
    // change while it is open: its package directory is listed once for
    // both, and for every later make.
    std::vector<std::string> plainList;
    auto listPackageDir = [&](Storage* entry, Storage*& d, ArchiveListing*& listing) -> const std::vector<std::string>* {
        listing = nullptr;
        if (auto* zip = dynamic_cast<ZipDir*>(entry)) {
            if (zip->r == nullptr) return nullptr;
            auto key = std::make_pair(entry, dir);
            auto at = archiveListings_.find(key);
            if (at == archiveListings_.end()) {
                d = openPackageDir(entry);
                auto names = d != nullptr ? d->list() : std::nullopt;
                if (!names) return nullptr;
                at = archiveListings_.emplace(key, ArchiveListing{d, std::move(*names), {}}).first;
            }
            d = at->second.dir;
            listing = &at->second;
            return &listing->names;
        }
        d = openPackageDir(entry);
        if (d == nullptr) return nullptr;
        auto names = d->list();
        if (!names) return nullptr;
        plainList = std::move(*names);
        return &plainList;
    };
    for (Storage* entry : sourcePath_) {
        try {
            Storage* d = nullptr;
            ArchiveListing* listing = nullptr;
            const std::vector<std::string>* names = listPackageDir(entry, d, listing);
            if (names == nullptr) continue;
            pn->found = true;
            for (const std::string& n : *names) {
                if (!endsWith(n, ".java")) continue;
                if (Storage* f = openListed(d, listing, n)) validateSource(f, pn, false, rebuilding);
            }
        } catch (const LoadError&) {
        } catch (const IOError&) {
        }
    }
    // The first file of each name that an earlier entry's file shadows,
    // outside the output directory: the class of that name when the output
    // directory's file turns out to be no class of the build.
    std::unordered_map<Name*, Storage*> shadowed;
    for (Storage* entry : classPath_) {
        try {
            auto out = outDirEntries_.find(entry);
            if (out == outDirEntries_.end())
                out = outDirEntries_.emplace(entry, entry != nullptr && outdir != nullptr && entry->equals(outdir)).first;
            bool isOut = out->second;
            Storage* d = nullptr;
            ArchiveListing* listing = nullptr;
            const std::vector<std::string>* names = listPackageDir(entry, d, listing);
            if (names == nullptr) continue;
            pn->found = true;
            for (const std::string& n : *names) {
                if (!endsWith(n, ".class")) continue;
                Storage* f = openListed(d, listing, n);
                if (f == nullptr) continue;
                std::string base = n.substr(0, n.size() - 6);
                std::string full = pn->name == UnnamedPackage() ? base : pn->sname + "." + base;
                Name* name = nameOf(full);
                if (ClassNode* cn = validateClass(name, pn, f)) cn->inOutDir = isOut;
                else if (!isOut) shadowed.emplace(name, f);
            }
        } catch (const IOError&) {
        }
    }
    for (SourceNode* sn : pn->sources.values()) {
        if (sn->valid < startSession) pn->sources.remove(sn->name);
    }
    for (ClassNode* cn : pn->classes.values()) {
        // A class written by the compile of a source that is still there (a
        // class the compiler adds, such as the parameter class of an access
        // constructor) is no orphan, though the source does not declare it.
        SourceNode* live = cn->sourceName != nullptr ? pn->sources.get(cn->sourceName) : nullptr;
        bool fromLiveSource = live != nullptr;
        // A top-level class its source gave before and no longer declares
        // (the compiler adds only nested classes) is gone before the source
        // is compiled: like a class file no source gives, it is no class of
        // the build, but no warning is due, since its source is there.
        size_t simple = pn->name == UnnamedPackage() ? 0 : pn->sname.size() + 1;
        bool undeclared = live != nullptr && cn->sname.find('$', simple) == std::string::npos &&
                          std::find(live->classDefs.begin(), live->classDefs.end(), cn->name) == live->classDefs.end();
        if (cn->inOutDir && cn->store != nullptr && cn->source == nullptr && cn->valid >= startSession &&
            (undeclared || (!isSignatureClass(cn) && !fromLiveSource))) {
            if (undeclared) {
                if (sw()->syncOutdir) deleteOrphan(cn);
            } else if (!sw()->syncOutdir || !deleteOrphan(cn)) {
                Report::useSource(nullptr);
                Report::warning(0, CompilerErrors::classfileNoSourceWarning, cn->store);
            }
            // A class file in the output directory that no source gives is
            // no class of the build (a build into a fresh directory has
            // none), also where it stays: its users find the class gone, or
            // the class of that name further on the class path.
            auto later = shadowed.find(cn->name);
            cn->store = later != shadowed.end() ? later->second : nullptr;
            cn->inOutDir = false;
            if (undeclared) {
                cn->sourceName = nullptr;
                flushClass(cn);
            }
            if (cn->store == nullptr) pn->classes.remove(cn->name);
        } else if (cn->valid < startSession) {
            pn->classes.remove(cn->name);
        }
    }
    return pn->found;
}

// Deletes the class file of an orphaned class: only a regular file (not a
// link) whose directory lies, links resolved, in the canonical output
// directory or below it.
bool JavaMaker::deleteOrphan(ClassNode* cn) {
    namespace fs = std::filesystem;
    if (outdir == nullptr || cn->store == nullptr) return false;
    std::string root = outdir->getCanonicalPath();
    std::string path = cn->store->getPath();
    if (root.empty() || path.empty()) return false;
    std::error_code ec;
    fs::path file(path);
    auto status = fs::symlink_status(file, ec);
    if (ec || !fs::is_regular_file(status)) return false;
    fs::path dir = fs::canonical(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec);
    if (ec) return false;
    std::string d = dir.string();
    if (d != root && (d.size() <= root.size() || d.compare(0, root.size(), root) != 0 || d[root.size()] != '/'))
        return false;
    return fs::remove(dir / file.filename(), ec) && !ec;
}

void JavaMaker::syncLeftPackages() {
    namespace fs = std::filesystem;
    if (!sw()->syncOutdir || outdir == nullptr || outdir == invalidOutDir()) return;
    std::string root = outdir->getCanonicalPath();
    if (root.empty()) return;
    // Directories below the output directory (links not followed) that hold
    // class files and the dependency file of their package.
    std::vector<std::string> found;
    auto consider = [&](const fs::path& dir, const std::string& package) {
        std::error_code ec;
        std::string file = package.empty() ? std::string(UnnamedPackageFileNameString)
                                           : package + PackageFileExtString;
        if (!fs::is_regular_file(fs::symlink_status(dir / file, ec))) return;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ".class" && it->is_regular_file(ec)) {
                found.push_back(package);
                return;
            }
        }
    };
    std::error_code ec;
    consider(fs::path(root), std::string());
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
        std::string package = fs::path(it->path()).lexically_relative(root).generic_string();
        std::replace(package.begin(), package.end(), '/', '.');
        consider(it->path(), package);
    }
    for (const std::string& package : found) {
        Name* name = package.empty() ? UnnamedPackage() : nameOf(package);
        PackageNode* known = packages.get(name);
        if (known != nullptr && known->scanned >= startSession) continue;
        // A package that still has a source is left to the makes of it.
        std::string dir = packageDir(name);
        bool hasSource = false;
        for (Storage* entry : sourcePath_) {
            if (entry == nullptr) continue;
            try {
                Storage* d = dir.empty() ? entry : entry->openDir(dir);
                if (d == nullptr) continue;
                if (auto names = d->list()) {
                    hasSource = std::any_of(names->begin(), names->end(),
                                            [](const std::string& n) { return endsWith(n, ".java"); });
                }
            } catch (const LoadError&) {
            } catch (const IOError&) {
            }
            if (hasSource) break;
        }
        if (!hasSource) scanPackage(packageNode(name));
    }
}

bool JavaMaker::isSignatureClass(ClassNode* cn) {
    return cn != nullptr && cn->name != nullptr && cn->sname.find("$$") != std::string::npos;
}

void JavaMaker::verifySourcePath(SourceNode* sn, PackageNode* pkg, const StorageList& projectSources) {
    if (projectSources) {
        for (Storage* s : *projectSources) {
            if (s == sn->store) return;
        }
    }
    std::string suffix(1, fileSeparator);
    if (pkg->name != UnnamedPackage()) suffix += packageDir(pkg->name) + fileSeparator;
    suffix += sn->name->toString();
    for (const std::string& root : sourceCanonicalPath) {
        if (!root.empty() && root + suffix == sn->path) return;
    }
    Report::useSource(nullptr);
    Report::warning(0, CompilerErrors::badSourcePathWarning, sn, suffix);
}

std::string JavaMaker::toLowerDrive(const std::string& s) {
    if (s.size() > 1 && s[1] == ':') {
        std::string r = s;
        r[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(r[0])));
        return r;
    }
    return s;
}

// The first class-path entry that holds the relative path; the storage is
// only a handle and is closed.
Storage* JavaMaker::searchClassPath(const std::string& what, const std::string& rel) {
    bool trace = sw()->printSearch;
    if (trace) TraceOut() << "looking for " << what << rel << std::endl;
    for (Storage* entry : classPath_) {
        if (entry == nullptr) continue;
        if (trace) TraceOut() << " in " << entry->toString() << std::endl;
        if (Storage* s = entry->open(rel)) {
            s->close();
            return s;
        }
    }
    return nullptr;
}

Storage* JavaMaker::findClassStore(const std::string& className) {
    std::string rel = className;
    std::replace(rel.begin(), rel.end(), '.', fileSeparator);
    return searchClassPath("class ", rel + ".class");
}

Storage* JavaMaker::findPackageStore(const std::string& packageName) {
    if (packageName == ".") return searchClassPath("package dependency file ", UnnamedPackageFileNameString);
    std::string rel = packageName;
    std::replace(rel.begin(), rel.end(), '.', fileSeparator);
    return searchClassPath("package dependency file ", rel + fileSeparator + packageName + PackageFileExtString);
}

bool JavaMaker::classListChanged(Name* packageName) {
    PackageNode* pn = packageNode(packageName);
    scanPackage(pn);
    return pn->listed < pn->scanned;
}

std::vector<Name*> JavaMaker::listClasses(Name* packageName, bool& found) {
    PackageNode* pn = packageNode(packageName);
    found = scanPackage(pn);
    std::vector<Name*> names;
    names.reserve(pn->classes.size());
    for (ClassNode* cn : pn->classes.values()) names.push_back(cn->shortName);
    pn->listed = startSession;
    return names;
}

void JavaMaker::sourcePath(const std::vector<Storage*>& entries) {
    sourcePath_ = entries;
    sourceCanonicalPath.clear();
    for (Storage* s : entries) {
        std::string p = s != nullptr ? s->getCanonicalPath() : std::string();
        if (!p.empty() && p.back() == fileSeparator) p.pop_back();
        sourceCanonicalPath.push_back(p);
    }
}

bool JavaMaker::writableDir(const std::string& path) { return !platform::IsFileReadOnly(path); }

void JavaMaker::outDir(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(name, ec)) {
        if (fs::create_directory(name, ec) && !ec) outdir = make<PlainFile>(name);
        else outdir = invalidOutDir();
        return;
    }
    bool writable = fs::is_directory(name, ec) && writableDir(name);
    outdir = writable ? static_cast<Storage*>(make<PlainFile>(name)) : invalidOutDir();
}

}  // namespace compiler
