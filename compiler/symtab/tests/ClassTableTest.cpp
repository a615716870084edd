#include "compiler/symtab/ClassTable.h"

#include <string>
#include <vector>

#include "SymtabFixture.h"
#include "compiler/symtab/Obj.h"

namespace compiler {
namespace {

using ClassTableTest = SymtabTest;

// The classes of each owner, in the order of a walk over the whole table,
// through every way the table changes: puts past several rehashes, a value
// replaced by one of another owner, removals and clearing.
TEST_F(ClassTableTest, ClassesOfAnOwnerComeInTheOrderOfTheTable) {
    auto* table = make<ClassTable>();
    ClassObj* q = pkg("q", proj->rootPackage);
    std::vector<ClassObj*> made;
    for (int i = 0; i < 600; i++) {
        ClassObj* c = cls(("K" + std::to_string(i)).c_str(), i % 3 == 0 ? q : pkgP, object);
        made.push_back(c);
        table->put(c->flatname, c);
    }
    auto walked = [table](const Obj* owner) {
        std::vector<ClassObj*> out;
        table->forEachValue([&](Object* v) {
            auto* c = dynamic_cast<ClassObj*>(v);
            if (c != nullptr && c->owner == owner) out.push_back(c);
        });
        return out;
    };
    EXPECT_EQ(table->ownedBy(q).size(), 200u);
    EXPECT_EQ(table->ownedBy(q), walked(q));
    EXPECT_EQ(table->ownedBy(pkgP), walked(pkgP));
    // K1's name now holds a class of q; K2 and K3 are gone.
    ClassObj* moved = cls("K1", q, object);
    table->put(made[1]->flatname, moved);
    table->remove(made[2]->flatname);
    table->remove(made[3]->flatname);
    EXPECT_EQ(table->ownedBy(q), walked(q));
    EXPECT_EQ(table->ownedBy(pkgP), walked(pkgP));
    EXPECT_EQ(table->ownedBy(q).size(), 200u);
    EXPECT_EQ(table->ownedBy(pkgP).size(), 398u);
    // Values that are no classes belong to no owner.
    table->put(n("other"), n("value"));
    EXPECT_EQ(table->ownedBy(pkgP), walked(pkgP));
    table->clear();
    EXPECT_TRUE(table->ownedBy(q).empty());
    table->put(made[0]->flatname, made[0]);
    EXPECT_EQ(table->ownedBy(q), std::vector<ClassObj*>{made[0]});
}

}  // namespace
}  // namespace compiler
