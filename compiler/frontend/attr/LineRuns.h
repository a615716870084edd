// The entries of one name along a settled line of superclasses, kept in
// runs, so that a walk of a long line for the few methods of some
// parameter types visits a number of runs that grows with the logarithm
// of the line instead of every entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace compiler {

class Name;
class Obj;
class ScopeEntry;
class Typ;

class LineRuns {
public:
    // The entries a walk visits one by one before it goes on by runs: the
    // chains of short lines are walked as they are.
    static constexpr size_t kWalkedFirst = 32;

    // The stamp of the state of the compile that what is kept of settled
    // lines holds for: a new compile, a changed supertype or a changed
    // scope base makes what was kept before stale.
    static uint64_t stamp();

    // Walks n's chain from e, calling visit with each entry that is a
    // method of `params` or has no parameter list, in the chain's order,
    // until visit answers true (the entries of other parameter types, which
    // no such visit takes, are passed over). Answers false, having visited
    // none, where e heads no chain of a class on a settled line whose runs
    // down to the top are known and complete; the caller walks it then.
    static bool walk(ScopeEntry* e, const Name* n, const std::vector<Typ*>& params,
                     const std::function<bool(Obj*)>& visit);
};

}  // namespace compiler
