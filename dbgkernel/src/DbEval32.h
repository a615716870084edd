// The native evaluator library binding: the library object `DbEval32` (70
// operations in slot order) that a library's entry "DbEval32InitProc" makes,
// and the callback table `DbEval32ClntOps` (23 operations) the kernel hands
// it. Both sides are compiled from this header, so the virtual functions'
// declaration order is the slot order; do not reorder.
#pragma once

#include <cstdint>

#include "DbkClntOps.h"
#include "DbkIntf.h"
#include "DbkRecords.h"

namespace dbk {

inline constexpr uint32_t kDbEval32Version = 0x50002;

// One loadable segment of a module as addSymTab receives it.
struct PEObjInfo {
    // Add the image base to get the debuggee address: with base 0x400000 an rva of 0x1000 means
    // 0x401000.
    uint32_t rva = 0;    // offset from the image base
    uint32_t size = 0;
    uint32_t flags = 0;  // 1 code, 2 data
};

// Iterators the library calls back while it lists; answer 0 to stop.
using DbEvalLineCodeIter = int (*)(uint32_t address);
using DbEvalSrcLineIter = int (*)(uint32_t line);
// A compilation unit or a function entry: its name, its address.
using DbEvalNameIter = int (*)(const char* name, uint32_t address);
// A scope of a frame, and one variable of a scope (value and type texts,
// location, storage class, whether it has a location).
using DbEvalScopeIter = int (*)(const DbkScopeRec* scope, void* context);
using DbEvalVarIter = int (*)(const char* name, const char* value, const char* type, uint32_t location,
                              uint32_t storage, uint32_t hasLocation, void* context);

// The kernel implements this table and the library calls it. A method inserted in the middle would
// shift the later ones, and a library built earlier would then reach the wrong operation: one
// placed before getDebugMem would receive the calls meant for slot 9.
class DbEval32ClntOps {
public:
    // These three are pure, unlike the reserved slots of DbEval32, so an implementation has to
    // define them even though they only hold the places before clntOpsVersion.
    virtual void reserved_vt1() = 0;                                            // 0
    virtual void reserved_vt2() = 0;                                            // 1
    virtual void reserved_vt3() = 0;                                            // 2
    virtual uint32_t clntOpsVersion() = 0;                                      // 3
    virtual DbkRegs* getDebugRegs() = 0;                                        // 4
    // Fills a record that the caller supplies, whereas getDebugRegs answers a pointer to a record
    // the caller did not supply.
    virtual void getRegisters(DbkRegs* destination) = 0;                        // 5
    virtual void setRegisters(const DbkRegs* source) = 0;                       // 6
    virtual void setCurrentThread(uint32_t thread) = 0;                         // 7
    // Memory: answer the bytes moved.
    virtual uint32_t setDebugMem(uint32_t address, const void* data, uint32_t n) = 0;  // 8
    // The address is a 32-bit word in the debuggee and data a pointer in this process. An answer
    // below n means that only part of the range was moved, so callers must compare it with n.
    virtual uint32_t getDebugMem(uint32_t address, void* data, uint32_t n) = 0;        // 9
    virtual uint32_t startFuncCall() = 0;                                       // 10
    virtual void doneFuncCall() = 0;                                            // 11
    // Takes a debuggee address, not a function pointer of this process.
    virtual int callFunction(uint32_t address) = 0;                             // 12
    virtual void terminateEval() = 0;                                           // 13
    virtual uint32_t reserveStackSpace(uint32_t n) = 0;                         // 14
    // Takes the address and no size, so the caller must keep what reserveStackSpace answered until
    // it gives the space back.
    virtual void releaseStackSpace(uint32_t address) = 0;                       // 15
    virtual uint32_t getEvalThreadID() = 0;                                     // 16
    virtual const void* getExceptionRecord() = 0;                               // 17
    virtual void logText(const char* text) = 0;                                 // 18
    virtual uint32_t getNamedExports(uint32_t moduleBase) = 0;                  // 19
    // Hands out one export per call, picked by i; size is the room in the caller's name buffer.
    virtual int getNamedExportItem(uint32_t moduleBase, uint32_t i, char* name, uint32_t size,
                                   uint32_t* address) = 0;                      // 20
    virtual uint32_t getExportAddress(uint32_t moduleBase, const char* name) = 0;  // 21
    // Gets no module base, unlike getExportAddress, so the module has to be found from the address
    // alone.
    virtual int getExportName(uint32_t address, char* name, uint32_t size) = 0;    // 22
protected:
    // Protected, so the library cannot delete the table through its pointer; not virtual, so it
    // adds no entry beyond the 23 operations.
    ~DbEval32ClntOps() = default;
};

// The library implements this side and the kernel calls it. Modules are named by the index from
// addSymTab, and inspections by the block handle that newBlock writes.
class DbEval32 {
public:
    // Reserved slots have empty bodies instead of being pure: a library need not define them, a
    // call does nothing, and the operations after them keep their numbers.
    virtual void reserved0() {}                                                 // 0
    virtual void reserved1() {}                                                 // 1
    virtual void reserved2() {}                                                 // 2
    virtual void setCallBacks(DbEval32ClntOps* ops) = 0;                        // 3
    virtual uint32_t version() = 0;                                             // 4
    virtual void reserved5() {}                                                 // 5
    virtual void reserved6() {}                                                 // 6
    virtual void release() = 0;                                                 // 7
    virtual void resetEvalInit() = 0;                                           // 8
    virtual void startProcess() = 0;                                            // 9
    virtual void terminateProcess() = 0;                                        // 10
    // The answer is the index that later calls use for this module. The segments array holds
    // segmentCount entries given as offsets, which is why imageBase comes with them; entryPoint
    // and noDebugInfo are written by the library.
    virtual int addSymTab(const char* fileName, uint32_t segmentCount, const PEObjInfo* segments,
                          uint32_t* entryPoint, uint32_t imageBase, void* fileHandle,
                          int* noDebugInfo) = 0;                                // 11
    virtual void delSymTab(int index, int flag) = 0;                            // 12
    virtual void reserved13() {}                                                // 13
    // One source position can have several code addresses, so they come one by one through the
    // iterator. That iterator has no context argument, so the callback must reach its list through
    // state outside the call.
    virtual DbkRc findLineCodes(CodePos pos, DbEvalLineCodeIter iter) = 0;      // 14
    virtual DbkRc getSrcLines(CodePos pos, DbEvalSrcLineIter iter) = 0;         // 15
    virtual CodePos findSourceLine(uint32_t address, uint32_t* lineStart, uint32_t* offset) = 0;  // 16
    // File numbers are 16 bits wide, so a module can present at most 65535 files.
    virtual uint16_t getFileCnt(int index) = 0;                                 // 17
    // No buffer or release call goes with the text: it belongs to the library and the caller must
    // not free it.
    virtual const char* getFileName(int index, uint16_t file) = 0;              // 18
    virtual void setFileName(int index, uint16_t file, const char* name) = 0;   // 19
    virtual uint32_t getCompUnitCnt(int index) = 0;                             // 20
    // With start a long list can be fetched in parts, going on after an iterator that answered 0.
    virtual DbkRc getCompUnitNames(int index, uint32_t start, DbEvalNameIter iter) = 0;  // 21
    virtual DbkRc getFuncEntryPoints(int index, DbEvalNameIter iter) = 0;       // 22
    virtual void reserved23() {}                                                // 23
    virtual void reserved24() {}                                                // 24
    virtual int getNearestSymName(uint32_t address, char* buffer, uint32_t size) = 0;  // 25
    virtual void reserved26() {}                                                // 26
    virtual uint32_t getFunctionAddress(uint32_t address) = 0;                  // 27
    virtual DbkRc evaluate(const char* text, char* result, uint32_t resultSize, uint32_t* out1,
                           uint32_t arg, CodePos pos, uint32_t flags, uint32_t* out2,
                           uint32_t* out3) = 0;                                 // 28
    // Takes no position, unlike evaluate, so the scope for the names in text has to come from
    // state the library already holds.
    virtual DbkRc modify(const char* text, char* result, uint32_t resultSize) = 0;        // 29
    virtual DbkRc evalCondition(const char* text, char* result, uint32_t resultSize) = 0; // 30
    virtual uint32_t getCallCount() = 0;                                        // 31
    virtual void getCallHeader(uint32_t frame, char* buffer, uint32_t size, uint32_t* result) = 0;  // 32
    virtual CodePos getCallPos(uint32_t frame, CodePos* pos1, CodePos* pos2, uint32_t* word) = 0;   // 33
    // Inspectors: a block is the library's handle of one inspection.
    virtual int newBlock(uint32_t* block, uint32_t flags) = 0;                  // 34
    // Takes the address of the handle where the other block calls take its value, so the library
    // can also change the caller's copy.
    virtual void disposeBlock(uint32_t* block) = 0;                             // 35
    // The handle is passed by value, so newBlock must have made it beforehand.
    virtual int inspect(uint32_t block, const char* text, CodePos pos, uint32_t context) = 0;  // 36
    virtual int inspectLocals(uint32_t block, CodePos pos, uint32_t context) = 0;               // 37
    virtual int refreshInspector(uint32_t block) = 0;                           // 38
    // The one operation outside the reserved slots with a body of its own: a library with nothing
    // to do here may leave it out.
    virtual void deleteInspector(uint32_t block) {}                             // 39
    virtual int verifyInspect(uint32_t block) = 0;                              // 40
    // Parent and block are two handles. The new one is passed by value too, so it needs its own
    // newBlock call first.
    virtual int subInspect(uint32_t parent, uint32_t block, uint32_t index, uint32_t kind) = 0;  // 41
    virtual int changeInspectValue(uint32_t block, uint32_t index, const char* text) = 0;        // 42
    virtual int changePropertyValue(uint32_t block, uint32_t index, const char* text) = 0;       // 43
    virtual const char* inspectErrStr(uint32_t block) = 0;                      // 44
    // Fills name, type text, value text (text pointers: a 32-bit word cannot
    // hold one in this process), a word and the item flags.
    virtual int getInspectorMember(uint32_t block, uint32_t index, uintptr_t outs[5]) = 0;    // 45
    // As a parameter outs is a plain pointer and the compiler does not check its length; the
    // caller must supply all five words, 40 bytes with 8-byte pointers.
    virtual int getInspectorProperty(uint32_t block, uint32_t index, uintptr_t outs[5]) = 0;  // 46
    // These four words are 32 bits each, so unlike outs above they cannot carry text pointers in
    // this process.
    virtual int getInspectorMethod(uint32_t block, uint32_t index, uint32_t* a, uint32_t* b,
                                   uint32_t* c, uint32_t* d, uint32_t word) = 0;             // 47
    // The scopes visible at a frame, innermost first; the variables of one
    // (from index first, at most count); both answer how many they listed.
    virtual uint32_t getScopes(CodePos pos, uint32_t frame, uint32_t w2, uint32_t cookie,
                               DbEvalScopeIter iter) = 0;                       // 48
    // Pages through a scope: first 20 and count 10 ask for variables 20 to 29. The cookie has 32
    // bits while the iterator's context is a pointer, so a pointer of this process does not fit
    // through it.
    virtual uint32_t getVariableInfo(uint32_t scope, uint32_t frame, uint32_t first, uint32_t count,
                                     uint32_t cookie, DbEvalVarIter iter) = 0;  // 49
    virtual int getLinkName(uint32_t address, char* buffer, uint32_t size) = 0; // 50
    virtual void setEvaluatorContext() = 0;                                     // 51
    virtual void reserved52() {}                                                // 52
    virtual int setInspectOptions(uint32_t block, uint32_t a, uint32_t c, uint32_t d, uint32_t e) = 0;  // 53
    // Slots 54 to 63 take nothing but the block, so the library must keep the inspection's results
    // under that handle between calls.
    virtual uint32_t InspectFlags(uint32_t block) = 0;                          // 54
    virtual uint32_t InspectKind(uint32_t block) = 0;                           // 55
    virtual uint32_t InspectMemberCount(uint32_t block) = 0;                    // 56
    virtual uint32_t InspectPropertyCount(uint32_t block) = 0;                  // 57
    virtual uint32_t InspectMethodCount(uint32_t block) = 0;                    // 58
    virtual const char* InspectTitleLine(uint32_t block) = 0;                   // 59
    virtual const char* InspectTypeName(uint32_t block) = 0;                    // 60
    virtual uint32_t InspectAddress(uint32_t block) = 0;                        // 61
    virtual const char* InspectValue(uint32_t block) = 0;                       // 62
    virtual const char* InspectOriginalString(uint32_t block) = 0;              // 63
    // The range is a start and a length, not an end: start 100 and count 50 cover 100 to 149.
    virtual void InspectSetRange(uint32_t block, uint32_t start, uint32_t count) = 0;  // 64
    virtual uint32_t InspectRangeIndex(uint32_t block) = 0;                     // 65
    virtual CodePos InspectObjectSourcePos(uint32_t block) = 0;                 // 66
    virtual int InspectDisplayFlags(uint32_t block, uint32_t flags) = 0;        // 67
    // The reverse of getFileName. The answer has 32 bits while file parameters have 16, so the
    // caller narrows it before passing it on.
    virtual uint32_t getFileIndex(int index, const char* name) = 0;             // 68
    virtual int isClassDerived(uint32_t a, uint32_t b) = 0;                     // 69
protected:
    // The kernel cannot delete the object through this type and gives it up with release instead.
    ~DbEval32() = default;
};

// The library's entry point.
using DbEval32InitProc_t = DbEval32* (*)(DbEval32ClntOps* ops, int constantOnly);

}  // namespace dbk
