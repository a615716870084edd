// The class-file reader the compiler uses while the make engine drives it:
// asks the engine where a class file is (the engine's empty store leaves the
// class empty, without an error), checks loaded symbols against the engine
// once per make session and resets changed ones for re-reading, hands load
// failures to the engine while the engine itself loads, and builds package
// member lists from the engine's knowledge of the package.
#pragma once

#include "compiler/symtab/ClassFile.h"

namespace compiler {

class Enumeration;
class JavaMaker;

class MakerClassFile : public ClassFile {
public:
    explicit MakerClassFile(JavaMaker* graph) : graph(graph) {}

    JavaMaker* graph;
    Name* loadingRefsForName = nullptr;
    bool tryLoading = false;

    ClassObj* refClass(Name* flatname) override;
    void openClass(ClassObj* c) override;
    void completeClass(ClassObj* c, int32_t pos) override;
    bool loadDirectory(ClassObj* pkg) override;
    void outClassNotify(Storage* out, ClassObj* c, Storage* source) override;
    void cloneClassNotify(ClassObj* c, ClassObj* copy) override;

    // A fresh read of a class for the engine's own analysis, with the
    // constant pool's references kept when asked.
    ClassObj* forceLoad(Name* flatname, bool withRefs);
    // Resets the registered symbol of a class for re-reading.
    void redoClass(Name* flatname);
    // Completes a class, or answers its pool references, for the engine.
    void completeClass(ClassObj* c);
    Enumeration* references(ClassObj* c);

    // The symbol object stays, so trees and symbols pointing at it see the new contents.
    static void reset(ClassObj* c);
};

}  // namespace compiler
