// The bytecode generator's state for the method being generated, and its
// primitives: byte and opcode emission with stack accounting, local
// addresses and registers, jump chains, entry points and dead code, and the
// definite-assignment sets with the local-variable ranges they yield.
//
// All state is static: one class and one method are generated at a time, on
// one thread. `reset` puts it back to the start (between compiles, in tests).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "compiler/frontend/gen/ByteCodeTags.h"
#include "compiler/frontend/gen/CodeConstants.h"
#include "compiler/frontend/gen/Label.h"
#include "compiler/symtab/SymTags.h"
#include "compiler/util/Object.h"

namespace compiler {

class Bits;
class Code;
class Obj;
class Pool;
class Typ;
class VarObj;

class Gen : public ByteCodeTags, public CodeConstants, public SymTags {
public:
    // The never-jump code of condition items; negates to goto_.
    static constexpr int32_t dontgoto = 168;
    // The largest method code a class file can hold.
    static constexpr int32_t maxCodeSize = 65535;
    // The most array dimensions a class file's types and multianewarray's
    // count hold.
    static constexpr int32_t maxDimensions = 255;

    static inline Code* code = nullptr;
    static inline Pool* pool = nullptr;
    static inline bool alive = false;
    static inline bool fixedPc = false;
    static inline int32_t stacksize = 0;
    static inline int32_t statPos = 0;
    // The types of the locals the class's code declares, with their
    // positions, when a make records the classes a class uses: they go into
    // the pool after the class file is written, which names them only in
    // its debugging table (if at all).
    static inline std::vector<std::pair<Typ*, int32_t>> localTypeRefs;
    // Records a class or array type that the code at pos uses without an
    // instruction naming it (a local's type, a cast that needs no check),
    // when a make records the classes a class uses.
    static void noteTypeUse(Typ* t, int32_t pos);

    // A loop being generated: a final assigned in its body while unassigned
    // there is assigned again on the next round if the body's end (or a
    // continue) still holds it possibly assigned; that is known only at the
    // loop's end, so such assignments wait in `pending`.
    struct LoopFrame : Object {
        int32_t limit;                                      // addresses from here are declared inside
        Bits* entry;                                        // possibly assigned on entry
        Bits* back;                                         // possibly assigned where the loop repeats
        std::vector<std::pair<int32_t, int32_t>> pending;  // (position, address)
        LoopFrame* outer;
        // Entered in code that never runs: it still repeats what its body
        // assigns, though nothing before it counts as assigned. An arm in it
        // that never runs either starts over unassigned on every round, so
        // only what is assigned at the depth of unreached code the loop was
        // begun at counts.
        bool neverRuns;
        int32_t unreachedDepth;
        LoopFrame(int32_t limit, Bits* entry, Bits* back, LoopFrame* outer, bool neverRuns, int32_t unreachedDepth)
            : limit(limit), entry(entry), back(back), outer(outer), neverRuns(neverRuns), unreachedDepth(unreachedDepth) {}
        // Whether an assignment made here is one the loop may repeat.
        bool repeats(bool alive, int32_t depth) const { return neverRuns ? !alive && depth == unreachedDepth : alive; }
    };

    // Definite assignment (by local address).
    static inline LoopFrame* loop = nullptr;  // innermost loop; null outside loops
    static inline Bits* uninits = nullptr;  // not definitely assigned here
    static inline Bits* inits = nullptr;    // possibly assigned here
    static inline std::vector<VarObj*> locals;
    static inline std::vector<int32_t> startPcs;
    static inline std::vector<int32_t> endPcs;

    // Stack effect in words of each opcode; -1000 - n ends the block
    // consuming n words; -999 means the caller passes the effect.
    static const int32_t stackdiff[ByteCodeCount];

    // Clears all state (no current class or method).
    static void reset();

    // What generation makes only for the class at hand (the pool, code
    // buffers, jump chains, assignment sets) goes to `classZone` while a
    // class is generated, and dies with it once its file is written;
    // without a class zone it goes to the current zone. Constants and types
    // interned on the way belong to the shared tables, never here.
    static inline Zone* classZone = nullptr;
    template <class T, class... Args>
    static T* temp(Args&&... args) {
        return (classZone != nullptr ? *classZone : Zone::current()).create<T>(std::forward<Args>(args)...);
    }
    static Bits* copy(const Bits* b);
    // Empties a set and gives back its words: a set that nothing reads any
    // more (or that is filled again from nothing) holds no memory as long as
    // the method's count of variables until the class is done.
    static void emptySet(Bits* b);

    // Generates one class in a zone of its own: while alive, `classZone` is
    // that zone; afterwards the generator keeps no pointer into it.
    class ClassScope {
    public:
        ClassScope();
        ~ClassScope();
        ClassScope(const ClassScope&) = delete;
        ClassScope& operator=(const ClassScope&) = delete;

    private:
        Zone zone_;
        Zone* previous_;
    };

    // Class and method.
    // A pool that is read after its class (`kept`) is made in the current
    // zone, never in the class zone.
    static Pool* newPool(bool kept = false);
    static Code* newCode(Obj* owner, bool isStatic, bool fatCode);
    // False, after reporting the error, when the current method's code does
    // not fit a class file; `pos` is the method's position.
    // Cuts the reference ranges of a finished method with finally
    // subroutines to the code where the JVM finds their registers holding
    // a reference (SubroutineRanges.cpp).
    static void trimRangesAtSubroutines(Code* code);
    static bool checkCodeSize(int32_t pos);
    // Reports, at `pos`, an array type or creation of more than
    // maxDimensions dimensions, which no class file can express.
    static bool checkDimensions(int32_t pos, int32_t dims);
    static bool checkDimensions(int32_t pos, const Typ* t);

    // Emission.
    static int32_t curPc();
    static int32_t stackSize() { return stacksize; }
    static void emit1(int32_t b);
    static void emit2(int32_t w);
    static void emit4(int32_t w);
    static void emitop(int32_t op, int32_t diff);
    static void emitop(int32_t op);
    static void emitop1(int32_t op, int32_t operand);
    static void emitop2(int32_t op, int32_t operand);
    static void emitop4(int32_t op, int32_t operand);
    static void emitop1w(int32_t op, int32_t reg);
    static void put1(int32_t pc, int32_t b);
    static void put2(int32_t pc, int32_t w);
    static void put4(int32_t pc, int32_t w);
    static int32_t get1(int32_t pc);
    static int32_t get4(int32_t pc);
    static void align(int32_t n);

    // Locals and registers.
    static int32_t newLocal(const Typ* t);
    static void newRegSegment();
    static int32_t nextLocal();
    static int32_t regOf(int32_t adr);
    static void endScopes(int32_t first);

    static void statBegin(int32_t pos);

    // Constant-pool references (recording the source line with genLineNumbers).
    static int32_t mkref(Typ* t, int32_t pos);
    static int32_t mkref(Typ* t);
    static int32_t mkref(Obj* sym);

    // Types and constants.
    static int32_t longTypecode(const Typ* t);
    static int32_t truncateCode(int32_t tc);
    static int32_t typecode(const Typ* t);
    static int32_t width(const Typ* t);
    static int32_t width(const std::vector<Typ*>& ts);
    static int32_t zero(int32_t tc);
    static int32_t one(int32_t tc) { return zero(tc) + 1; }
    static void emitMinusOne(int32_t tc);

    // Jumps.
    static int32_t negate(int32_t opcode);
    static Label* branch(int32_t opcode);
    static void emitJump(Label* label, int32_t opcode);
    static void resolve(Label* chain, int32_t target);
    static void resolve(Label* chain);
    static Label* mergeLabels(Label* a, Label* b);
    static void entryPoint(int32_t depth);
    static void entryPoint(int32_t depth, const Bits* uninits, const Bits* inits);
    static void markDead();
    static void registerCatch(int32_t startPc, int32_t endPc, int32_t handlerPc, int32_t catchType);

    // Definite assignment.
    static void enterLocal(VarObj* v);
    static void enterFinal(VarObj* v);
    static void letInit(int32_t adr);
    // Assigned from here on, yet never stored: a constant, inlined where
    // read; no range of the debugging table starts.
    static void letConstantInit(int32_t adr);
    static void letUninit(int32_t adr);
    static void checkInit(int32_t pos, int32_t adr);
    static void checkUninit(int32_t pos, int32_t adr);
    static Bits* uninitSet();
    static Bits* initSet();
    static void andUninits(const Bits* b);
    // Code that never runs (the arm a constant condition never takes) is
    // generated as unreached: it emits nothing, but what it assigns counts
    // as possibly assigned where it would have joined.
    static inline int32_t unreachedDepth = 0;  // nesting of parts generated as unreached
    struct Unreached {
        bool wasAlive;
        int32_t depth;
        Bits* uninits;
        Bits* inits;
    };
    static Unreached beginUnreached();
    // Answers what the unreached code assigned (also added to the sets,
    // unless `joinHere` is false: the code's own jumps then carry it).
    static Bits* endUnreached(const Unreached& u, bool joinHere = true);

    // Code that may run though no handler leads to it (the catch blocks of
    // an empty protected block) is generated as reached code, so what it
    // reads and assigns is checked against the state where it is entered,
    // but into a scratch buffer that is dropped at its end: the method's
    // code, frame and tables stay as they were. Its jumps patch nothing
    // (their labels have no position) but carry their assignment states.
    static inline int32_t discarding = 0;
    struct Discarded {
        Unreached unreached;
        Code* kept;  // the method's code while the scratch buffer takes the bytes
    };
    // Entered with `depth` words on the stack.
    static Discarded beginDiscarded(int32_t depth);
    // Answers what the discarded code may have assigned where it completes.
    static Bits* endDiscarded(const Discarded& d);

    // What may be assigned anywhere in a stretch of code (a protected
    // block, whose handlers may be entered from any point in it): every
    // assignment while collecting goes to `assignedIn` too. `beginCollect`
    // answers the collection it interrupts; `endCollect` answers its own and
    // adds it to that one.
    static inline Bits* assignedIn = nullptr;
    static Bits* beginCollect();
    static Bits* endCollect(Bits* outer);

    static LoopFrame* enterLoop();
    // The loop repeats from here with the current sets, or through `chain`.
    static void loopBack(LoopFrame* f);
    static void loopBack(LoopFrame* f, const Label* chain);
    // Reports the finals the loop assigns again, passes the rest to the
    // enclosing loop, and counts what the loop repeats with as possibly
    // assigned after it.
    static void exitLoop(LoopFrame* f);
    // The variable recorded at an address, or null.
    static VarObj* localAt(int32_t adr);

private:
    static bool debugInfo();
    static bool rangeable(int32_t adr);
    static void recordVar(VarObj* v);
    static void markInit(int32_t adr);
    static void markUninit(int32_t adr);
    static void markInit(const Bits* b1, const Bits* b2);
    static void markUninit(const Bits* b1, const Bits* b2);
    static void endScope(int32_t adr);
    static void writeRange(int32_t adr, int32_t start, int32_t end);
    static void resolveJumps(Label* chain, int32_t target, bool joinHere);
};

}  // namespace compiler
