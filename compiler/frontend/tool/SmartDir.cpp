/*
 * Puts a directory in front of the class reader in which sources pass for class files. list()
 * invents a class name for each source that lacks one; when the source is then opened, open()
 * queues it with the static compiler and returns an empty store. openDir() wraps subdirectories
 * too, so packages behave the same at any depth. Operations that would read or change the
 * directory itself throw IOError.
 */
#include "compiler/frontend/tool/SmartDir.h"

#include <unordered_set>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/storage/memory/NullStore.h"
#include "compiler/util/Errors.h"

namespace compiler {

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

Storage* checked(Storage* dir) {
    if (dir == nullptr) throw CompilerError("assertion failed: smd27");
    return dir;
}

}  // namespace

SmartDir::SmartDir(Storage* dir) : dir(checked(dir)) {}

// Equal only to another SmartDir around an equal directory, never to the bare directory; hashCode
// follows the same wrapped value.
bool SmartDir::equals(const Object* other) const {
    auto* o = dynamic_cast<const SmartDir*>(other);
    return o != nullptr && dir->equals(o->dir);
}

int32_t SmartDir::hashCode() const { return dir->hashCode(); }

ByteArray SmartDir::read() { throw IOError("read error"); }
int32_t SmartDir::read(ByteArray&) { throw IOError("read error"); }
void SmartDir::write(const ByteArray&, int32_t, int32_t) { throw IOError("write error"); }
Storage* SmartDir::create(const std::string&) { throw IOError("create error"); }
Storage* SmartDir::createDir(const std::string&) { throw IOError("createDir error"); }

std::optional<std::vector<std::string>> SmartDir::list() {
    std::optional<std::vector<std::string>> names = dir->list();
    if (!names) return std::nullopt;
    std::unordered_set<std::string> classes;
    // The existing classes are gathered first, because names may come in any order. With A.java,
    // A.class and B.java, only B.class is added.
    for (const std::string& n : *names) {
        if (endsWith(n, ".class")) classes.insert(n.substr(0, n.size() - 6));
    }
    std::vector<std::string> added;
    if (compiler != nullptr) {
        for (const std::string& n : *names) {
            if (!endsWith(n, ".java")) continue;
            std::string base = n.substr(0, n.size() - 5);
            if (classes.count(base) == 0) added.push_back(base + ".class");
        }
    }
    std::vector<std::string> result = *names;
    result.insert(result.end(), added.begin(), added.end());
    return result;
}

Storage* SmartDir::open(const std::string& name) {
    Storage* s = dir->open(name);
    if (s == nullptr) return nullptr;
    // The canonical path must end in the requested name, so a file system that ignores case cannot
    // pass off Foo.java as foo.java.
    bool compile = compiler != nullptr && endsWith(name, ".java") && endsWith(s->getCanonicalPath(), name);
    s->close();
    if (compile) {
        compiler->compileAlso(s);
        return make<NullStore>();
    }
    return s;
}

Storage* SmartDir::openDir(const std::string& name) {
    Storage* d = dir->openDir(name);
    return d != nullptr ? make<SmartDir>(d) : nullptr;
}

}  // namespace compiler
