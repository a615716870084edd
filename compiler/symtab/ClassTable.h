// The table of a compilation's classes by flat name, which also knows the
// names of the classes each owner holds: a package's directory takes in the
// classes known to belong to it without visiting every class known (a
// compilation of thousands of packages imported on demand visited all
// classes once per package).
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/util/Hashtable.h"

namespace compiler {

class ClassObj;
class Obj;

class ClassTable : public Hashtable {
public:
    ClassTable() = default;

    Object* put(Object* key, Object* value) override;
    Object* remove(const Object* key) override;
    void clear() override;

    // The classes held under an owner as they were put (and those put with
    // no owner), in the order forEachValue gives them.
    std::vector<ClassObj*> ownedBy(const Obj* owner) const;

private:
    HashtableEntry* entryOf(const Object* key) const;
    void file(HashtableEntry* e);
    void unfile(HashtableEntry* e);

    std::unordered_map<const Obj*, std::unordered_set<const Object*>> byOwner_;
    std::unordered_map<const Object*, const Obj*> ownerOfKey_;
};

}  // namespace compiler
