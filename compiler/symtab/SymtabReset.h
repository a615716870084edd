// Returns the compiler's process-wide state to its start: tests call this so
// that each starts clean.
#pragma once

namespace compiler {

// Forgets the forwarded-object register and the current context, destroys
// every object of the current zone, empties the name table and drops the
// conversion buffers back to their first size.
void resetCompilerState();

}  // namespace compiler
