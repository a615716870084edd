/*
 * Chooses which classes of the extracted modules get a stub and writes them to an archive. The
 * constructor indexes the class files by name without parsing the classes; find parses one on
 * first use and keeps it. select starts from the exported API and adds the supertypes and
 * enclosing classes it needs, filling kept_, on which the later steps rely. writeArchive calls
 * select first, then passes each kept class, with the default methods it newly inherits, to the
 * stub writer and the zip writer.
 */
#include "stubgen/StubLibrary.h"

#include "stubgen/StubWriter.h"
#include "stubgen/ZipWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace stubgen {

namespace fs = std::filesystem;

std::vector<uint8_t> readFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    // The error flag has to be read before fclose, after which the stream may not be touched.
    // fread returns 0 both at the end of the file and on an error.
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) throw std::runtime_error("cannot read " + path);
    return data;
}

namespace {

// Names are in the class file form with slashes: "java/util/Map$Entry" gives "java/util", and a
// name without a slash gives the empty package.
std::string packageOf(const std::string& cls) {
    size_t slash = cls.rfind('/');
    return slash == std::string::npos ? std::string() : cls.substr(0, slash);
}

bool isPackageOrModuleInfo(const std::string& cls) {
    size_t slash = cls.rfind('/');
    std::string simple = slash == std::string::npos ? cls : cls.substr(slash + 1);
    return simple == "module-info" || simple == "package-info";
}

}  // namespace

// Of each module only the descriptor is parsed here. Every other class is just entered with its
// path and whether its package is exported, so classes that nothing asks for cost no parsing.
StubLibrary::StubLibrary(const std::string& dir, const std::vector<std::string>& modules) {
    for (const std::string& module : modules) {
        fs::path root = fs::path(dir) / module;
        std::string info = (root / "module-info.class").string();
        if (!fs::is_regular_file(info)) throw std::runtime_error("module " + module + ": no module-info.class under " + dir);
        ClassInfo mi;
        try {
            mi = parseClass(readFile(info));
        } catch (const FormatError& e) {
            throw FormatError(info + ": " + e.what());
        }
        std::set<std::string> exported;
        // A qualified export opens the package to named modules only, so it does not make the
        // package's classes API.
        for (const ModuleExport& ex : mi.exports)
            if (!ex.qualified) exported.insert(ex.package);

        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            if (!it->is_regular_file()) continue;
            fs::path rel = it->path().lexically_relative(root);
            std::string name = rel.generic_string();
            // 6 is the length of ".class". `<=` also drops a file called just ".class", whose
            // class name would be empty.
            if (name.size() <= 6 || name.compare(name.size() - 6, 6, ".class") != 0) continue;
            name.resize(name.size() - 6);
            if (isPackageOrModuleInfo(name)) continue;
            Entry e;
            e.module = module;
            e.file = it->path().string();
            e.exportedPackage = exported.count(packageOf(name)) != 0;
            // emplace keeps the first entry: if two modules hold a class of the same name, the one
            // earlier in `modules` wins.
            index_.emplace(name, std::move(e));
        }
    }
}

// Returns null for a class outside the index, but throws if its file is malformed. Callers hold
// the returned pointer across further calls, and defaults_ keeps pointers to methods inside, so
// loaded_ must leave its elements in place when it grows.
const ClassInfo* StubLibrary::find(const std::string& name) {
    auto done = loaded_.find(name);
    if (done != loaded_.end()) return &done->second;
    auto it = index_.find(name);
    if (it == index_.end()) return nullptr;
    ClassInfo c;
    try {
        c = parseClass(readFile(it->second.file));
    } catch (const FormatError& e) {
        throw FormatError(it->second.file + ": " + e.what());
    }
    // The index trusts the path, so the name inside the file must agree with it; otherwise a class
    // would be cached under a name not its own.
    if (c.name != name) throw FormatError(it->second.file + ": holds class " + c.name);
    return &loaded_.emplace(name, std::move(c)).first->second;
}

// A top-level class is API if it is public and its package is exported. A nested class must be
// public or protected in its own inner-class entry, and its enclosing class must be API too: a
// public class inside a package-private one is not. The depth limit stops a chain of enclosing
// classes that leads back to itself.
bool StubLibrary::isApi(const std::string& name, int depth) {
    auto memo = api_.find(name);
    if (memo != api_.end()) return memo->second != 0;
    bool api = false;
    auto it = index_.find(name);
    if (it != index_.end() && it->second.exportedPackage && depth < 64) {
        // Not null here, since the name was found in the index.
        const ClassInfo* c = find(name);
        if (!(c->flags & (acc::SYNTHETIC | acc::MODULE)) && !c->syntheticAttr) {
            const InnerEntry* self = c->selfEntry();
            // With no entry for itself the class is top-level and its own flags decide. For a
            // nested class they would not do, as the class file format has no protected flag at
            // class level; only the inner-class entry tells.
            if (!self)
                api = (c->flags & acc::PUBLIC) != 0;
            else if (!self->outer.empty() && !self->simpleName.empty())  // not local or anonymous
                api = (self->flags & (acc::PUBLIC | acc::PROTECTED)) && !(self->flags & acc::SYNTHETIC) &&
                      isApi(self->outer, depth + 1);
        }
    }
    api_[name] = api;
    return api;
}

// Takes in a class that a selected class needs (a supertype or an enclosing
// class), with the enclosing classes it needs in turn.
void StubLibrary::require(const std::string& name, const std::string& by) {
    if (kept_.count(name)) return;
    const ClassInfo* c = find(name);
    if (!c) {
        // Not fatal: the stubs are still written. The name stays out of kept_, so each class that
        // needs it adds its own warning.
        warnings_.push_back("class " + name + ", needed by " + by + ", is not in the stubbed modules");
        return;
    }
    // Inserted before the recursion, so a circle of enclosing classes ends at the test above.
    // added_ therefore counts enclosing classes as well as supertypes.
    kept_.insert(name);
    ++added_;
    if (const InnerEntry* self = c->selfEntry(); self && !self->outer.empty()) require(self->outer, name);
}

// Works in three steps: take the API classes, add what they need until nothing new turns up, then
// trim the interface lists. A non-empty result is kept, so a second call returns at once.
const std::vector<std::string>& StubLibrary::select() {
    if (!selected_.empty()) return selected_;
    for (const auto& [name, entry] : index_)
        if (entry.exportedPackage && isApi(name)) kept_.insert(name);

    // Supertypes must resolve: a 45.3 reader loads them with the class.
    std::deque<std::string> work(kept_.begin(), kept_.end());
    std::set<std::string> seen;
    while (!work.empty()) {
        std::string name = work.front();
        work.pop_front();
        // A name can be queued by several classes before its turn comes; only the first turn does
        // the work.
        if (!seen.insert(name).second) continue;
        const ClassInfo* c = find(name);
        if (!c) continue;
        // These classes are needed even if they are not API themselves: StringBuilder brings in
        // its package-private superclass AbstractStringBuilder.
        std::vector<std::string> needs;
        if (!c->superName.empty()) needs.push_back(c->superName);
        needs.insert(needs.end(), c->interfaces.begin(), c->interfaces.end());
        if (const InnerEntry* self = c->selfEntry(); self && !self->outer.empty()) needs.push_back(self->outer);
        for (const std::string& n : needs) {
            require(n, name);
            // Enclosing classes that require took in along with n are not queued here. They follow
            // when n has its turn, as its enclosing class is among its own needs.
            if (kept_.count(n) && !seen.count(n)) work.push_back(n);
        }
    }
    // An interface that is nowhere to be found is left out of the list; a
    // missing superclass stays named (the warning says so).
    for (const std::string& name : kept_) {
        // at() cannot fail, since each kept class went through find before. The cached class
        // itself is changed, so stubs and later lookups see the shortened list.
        ClassInfo& c = loaded_.at(name);
        c.interfaces.erase(std::remove_if(c.interfaces.begin(), c.interfaces.end(),
                                          [&](const std::string& i) { return !index_.count(i); }),
                           c.interfaces.end());
    }
    selected_.assign(kept_.begin(), kept_.end());
    return selected_;
}

// Whether `super` is a direct or indirect superinterface of `sub`. An interface does not count as
// extending itself, and a class missing from the index extends nothing. The depth limit ends a
// circular hierarchy.
bool StubLibrary::extendsInterface(const std::string& sub, const std::string& super, int depth) {
    const ClassInfo* c = find(sub);
    if (!c || depth > 64) return false;
    for (const std::string& i : c->interfaces)
        if (i == super || extendsInterface(i, super, depth + 1)) return true;
    return false;
}

// The JVM's choice for a call of a method the class does not define: a class
// method first, else the one most specific interface method. A 45.3 reader
// knows no default methods, so a default the class gets this way (such as
// CRC32's update(byte[]), which once was the class's own) becomes a method of
// the class's stub; calls through the class then compile as they do for javac.
const StubLibrary::Defaults& StubLibrary::allInheritedDefaults(const std::string& name, int depth) {
    auto memo = defaults_.find(name);
    if (memo != defaults_.end()) return memo->second;
    Defaults result;
    const ClassInfo* c = find(name);
    // Interfaces and unknown classes get an empty list, which is remembered like any other.
    if (c && !(c->flags & acc::INTERFACE) && depth < 64) {
        std::set<std::string> defined;  // name + descriptor of the class methods
        std::vector<std::string> interfaces;
        std::set<std::string> seen;
        // Goes up from the class itself through its superclasses. Abstract methods count as
        // defined too, because a class method wins over a default even without a body. Private
        // methods are not inherited and so do not count.
        for (const ClassInfo* k = c; k; k = k->superName.empty() ? nullptr : find(k->superName)) {
            for (const MemberInfo& m : k->methods)
                if (!(m.flags & acc::PRIVATE)) defined.insert(m.name + m.descriptor);
            for (const std::string& i : k->interfaces) interfaces.push_back(i);
            if (defined.size() > 100000) break;
        }
        // Every superinterface, nearest first.
        for (size_t at = 0; at < interfaces.size() && at < 4096; ++at) {
            // The loop goes by index because its body appends to the vector it walks. Interfaces
            // reached by several paths are expanded once.
            if (!seen.insert(interfaces[at]).second) continue;
            if (const ClassInfo* i = find(interfaces[at]))
                for (const std::string& s : i->interfaces) interfaces.push_back(s);
        }
        std::set<std::string> taken;
        for (const std::string& iname : seen) {
            const ClassInfo* i = find(iname);
            if (!i) continue;
            for (const MemberInfo& m : i->methods) {
                std::string key = m.name + m.descriptor;
                // The key includes the result type, as the JVM tells methods apart by the full
                // descriptor. `seen` is walked in name order, so if two unrelated interfaces offer
                // the same default, the first by name is taken.
                if (!isDefaultMethod(*i, m) || defined.count(key) || taken.count(key)) continue;
                // A subinterface that declares the method again overrides this one.
                bool overridden = false;
                for (const std::string& other : seen) {
                    // If B extends A and both have a default m(), A's is dropped here and B's is
                    // taken on its own turn. If B makes m() abstract again, A's is dropped as well
                    // and the class gets neither.
                    if (other == iname || !extendsInterface(other, iname)) continue;
                    if (const ClassInfo* o = find(other))
                        for (const MemberInfo& om : o->methods)
                            if (!(om.flags & (acc::STATIC | acc::PRIVATE)) && om.name == m.name &&
                                om.descriptor == m.descriptor)
                                overridden = true;
                }
                if (overridden) continue;
                taken.insert(key);
                // Stores a pointer into the cached ClassInfo, so it stays valid only as long as
                // loaded_ keeps that class.
                result.emplace_back(iname, &m);
            }
        }
    }
    return defaults_.emplace(name, std::move(result)).first->second;
}

namespace {

// Whether every class a descriptor names passes the test.
bool namesOnly(const std::string& descriptor, const std::function<bool(const std::string&)>& ok) {
    // "(Ljava/util/List;I)Ljava/lang/String;" tests java/util/List and java/lang/String. No
    // primitive type has the letter L, and the search resumes after each ';', so an L inside a
    // class name does not start a new one. A name without its ';' fails the test.
    for (size_t at = 0; (at = descriptor.find('L', at)) != std::string::npos;) {
        size_t end = descriptor.find(';', at);
        if (end == std::string::npos) return false;
        if (!ok(descriptor.substr(at + 1, end - at - 1))) return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

// The defaults that this class's stub must declare itself: those that its superclass does not
// already get. The same default reached again through the subclass is left out, while one that a
// more specific interface overrides has a different interface and method in its pair and stays.
// Needs kept_, so select must have run.
std::vector<MemberInfo> StubLibrary::inheritedDefaults(const std::string& name) {
    std::vector<MemberInfo> own;
    const ClassInfo* c = find(name);
    if (!c) return own;
    const Defaults& all = allInheritedDefaults(name);
    Defaults fromSuper;
    if (!c->superName.empty()) fromSuper = allInheritedDefaults(c->superName);
    // A default whose descriptor names a class without a stub is left out, since a compiler
    // reading the archive could not find that class.
    auto stubbed = [&](const std::string& n) { return kept_.count(n) != 0; };
    for (const auto& d : all)
        if (std::find(fromSuper.begin(), fromSuper.end(), d) == fromSuper.end() &&
            namesOnly(d.second->descriptor, stubbed))
            own.push_back(*d.second);
    return own;
}

void StubLibrary::writeArchive(const std::string& path, uint32_t dosTime) {
    select();
    ZipWriter zip(path, dosTime);
    auto hasStub = [&](const std::string& n) { return kept_.count(n) != 0; };
    // Entries in the order of their names ('$' sorts before '.').
    std::vector<std::string> order = selected_;
    // Comparing with the suffix puts "Map$Entry.class" before "Map.class"; the bare names would
    // sort the other way, as "Map" is a prefix of "Map$Entry".
    std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) { return a + ".class" < b + ".class"; });
    for (const std::string& name : order) {
        std::vector<uint8_t> stub;
        try {
            stub = writeStub(loaded_.at(name), hasStub, inheritedDefaults(name));
        } catch (const FormatError& e) {
            // The stub writer's errors do not say which class they concern, so the name is put in
            // front.
            throw FormatError(name + ": " + e.what());
        }
        zip.add(name + ".class", stub);
    }
    // Writes the archive's directory. It must be called explicitly, since the ZipWriter's
    // destructor just closes the file.
    zip.finish();
}

}  // namespace stubgen
