// The set of JDK classes that get stubs, chosen from class files extracted
// per module (<dir>/<module>/<package path>/<Class>.class), and the archive
// written from it.
#pragma once

#include "stubgen/ClassInfo.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace stubgen {

class StubLibrary {
public:
    // Indexes the class files of the given modules under dir and reads their
    // module descriptors. Throws FormatError or std::runtime_error.
    StubLibrary(const std::string& dir, const std::vector<std::string>& modules);

    // Chooses the classes: public classes of exported packages, their public
    // and protected member classes, and every supertype (and enclosing class)
    // these need, wherever it lives. Answers the names, sorted.
    const std::vector<std::string>& select();

    // Writes one stub per selected class into a zip archive at path.
    void writeArchive(const std::string& path, uint32_t dosTime);

    // The class as read (with the changes made for its stub), or null.
    const ClassInfo* find(const std::string& name);

    // The default methods that class name (not an interface) inherits from its
    // interfaces and neither it nor a superclass defines, less those its
    // superclass already inherits the same way: the methods its stub adds.
    std::vector<MemberInfo> inheritedDefaults(const std::string& name);

    // Messages about supertypes that could not be found.
    const std::vector<std::string>& warnings() const { return warnings_; }
    // Classes outside the exported API that were taken in as supertypes.
    size_t supertypesAdded() const { return added_; }

private:
    struct Entry {
        std::string module;
        std::string file;
        bool exportedPackage = false;
    };
    bool isApi(const std::string& name, int depth = 0);
    // (interface, method) pairs: every default method the class inherits.
    using Defaults = std::vector<std::pair<std::string, const MemberInfo*>>;
    const Defaults& allInheritedDefaults(const std::string& name, int depth = 0);
    bool extendsInterface(const std::string& sub, const std::string& super, int depth = 0);
    void require(const std::string& name, const std::string& by);

    std::map<std::string, Entry> index_;
    std::map<std::string, ClassInfo> loaded_;
    std::map<std::string, int> api_;  // memo: 0 no, 1 yes
    std::map<std::string, Defaults> defaults_;
    std::set<std::string> kept_;
    std::vector<std::string> selected_;
    std::vector<std::string> warnings_;
    size_t added_ = 0;
};

// Reads a whole file; throws std::runtime_error.
std::vector<uint8_t> readFile(const std::string& path);

}  // namespace stubgen
