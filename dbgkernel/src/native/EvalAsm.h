// The assembler-level evaluator of a native process (kind ASM): the evaluator
// of the modules no evaluator library holds debug information for. It is at
// the same time its own library object, so the kernel's code that talks to an
// evaluator's library works on it unchanged; almost every operation answers
// nothing. What it gives comes from the modules' exports: one LinkUnitAsm per
// loaded module, and names "module.export" for exact export addresses.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DbEval32.h"
#include "IEvaluator.h"

namespace dbk {

class LinkUnitAsm;
struct ModuleRecord;

class EvalAsm final : public DbEval32, public IEvaluator {
public:
    // Symbol-table indexes of the link units start here.
    static constexpr uint32_t kFirstIndex = 1000;
    explicit EvalAsm(IProc* proc);

    // The library object of this evaluator: itself.
    DbEval32* library() { return this; }
    // A loaded module: its link unit (the next symbol-table index, the entry
    // point, the named exports with their addresses), told to the IDE.
    LinkUnitAsm* addModule(ModuleRecord* module, uint32_t entry,
                           std::vector<std::pair<std::string, uint32_t>> exports);
    // An evaluator library took the module: its addresses are not named here.
    void setClaimed(const ModuleRecord* module, bool claimed);
    uint32_t nextIndex = kFirstIndex;

    // ----- IEvaluator
    HRESULT isClassDerived(uint32_t, uint32_t, uint32_t* result) override;

    // ----- DbEval32
    void setCallBacks(DbEval32ClntOps*) override {}
    uint32_t version() override { return kDbEval32Version; }
    void release() override {}
    void resetEvalInit() override {}
    void startProcess() override {}
    void terminateProcess() override {}
    int addSymTab(const char*, uint32_t, const PEObjInfo*, uint32_t*, uint32_t, void*, int*) override { return -1; }
    void delSymTab(int, int) override {}
    DbkRc findLineCodes(CodePos, DbEvalLineCodeIter) override { return DbkRc{0}; }
    DbkRc getSrcLines(CodePos, DbEvalSrcLineIter) override { return DbkRc{0}; }
    CodePos findSourceLine(uint32_t, uint32_t*, uint32_t*) override { return CodePos{}; }
    uint16_t getFileCnt(int) override { return 0; }
    const char* getFileName(int, uint16_t) override;
    void setFileName(int, uint16_t, const char*) override;
    uint32_t getCompUnitCnt(int) override { return 0; }
    DbkRc getCompUnitNames(int, uint32_t, DbEvalNameIter) override;
    DbkRc getFuncEntryPoints(int, DbEvalNameIter) override { return DbkRc{0}; }
    int getNearestSymName(uint32_t address, char* buffer, uint32_t size) override;
    uint32_t getFunctionAddress(uint32_t) override { return 0; }
    DbkRc evaluate(const char*, char*, uint32_t, uint32_t*, uint32_t, CodePos, uint32_t, uint32_t*,
                   uint32_t*) override { return DbkRc{0}; }
    DbkRc modify(const char*, char*, uint32_t) override { return DbkRc{0}; }
    DbkRc evalCondition(const char*, char*, uint32_t) override { return DbkRc{0}; }
    uint32_t getCallCount() override { return 0; }
    void getCallHeader(uint32_t, char*, uint32_t, uint32_t*) override;
    CodePos getCallPos(uint32_t, CodePos*, CodePos*, uint32_t*) override { return CodePos{}; }
    int newBlock(uint32_t*, uint32_t) override { return 0; }
    void disposeBlock(uint32_t*) override {}
    int inspect(uint32_t, const char*, CodePos, uint32_t) override { return 0; }
    int inspectLocals(uint32_t, CodePos, uint32_t) override { return 2; }
    int refreshInspector(uint32_t) override { return 0; }
    int verifyInspect(uint32_t) override { return 0; }
    int subInspect(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    int changeInspectValue(uint32_t, uint32_t, const char*) override { return 0; }
    int changePropertyValue(uint32_t, uint32_t, const char*) override { return 0; }
    const char* inspectErrStr(uint32_t) override { return nullptr; }
    int getInspectorMember(uint32_t, uint32_t, uintptr_t[5]) override { return 0; }
    int getInspectorProperty(uint32_t, uint32_t, uintptr_t[5]) override { return 0; }
    int getInspectorMethod(uint32_t, uint32_t, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t) override {
        return 0;
    }
    uint32_t getScopes(CodePos, uint32_t, uint32_t, uint32_t, DbEvalScopeIter) override { return 0; }
    uint32_t getVariableInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, DbEvalVarIter) override { return 0; }
    int getLinkName(uint32_t, char*, uint32_t) override { return 0; }
    void setEvaluatorContext() override {}
    int setInspectOptions(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t InspectFlags(uint32_t) override { return 0; }
    uint32_t InspectKind(uint32_t) override { return 5; }
    uint32_t InspectMemberCount(uint32_t) override { return 0; }
    uint32_t InspectPropertyCount(uint32_t) override { return 0; }
    uint32_t InspectMethodCount(uint32_t) override { return 0; }
    const char* InspectTitleLine(uint32_t) override { return nullptr; }
    const char* InspectTypeName(uint32_t) override { return nullptr; }
    uint32_t InspectAddress(uint32_t) override { return 0; }
    const char* InspectValue(uint32_t) override { return nullptr; }
    const char* InspectOriginalString(uint32_t) override { return nullptr; }
    void InspectSetRange(uint32_t, uint32_t, uint32_t) override {}
    uint32_t InspectRangeIndex(uint32_t) override { return 0; }
    CodePos InspectObjectSourcePos(uint32_t) override { return CodePos{}; }
    int InspectDisplayFlags(uint32_t, uint32_t) override { return 0; }
    uint32_t getFileIndex(int, const char*) override;
    int isClassDerived(uint32_t, uint32_t) override { return 0; }

private:
    ~EvalAsm() override;
};

}  // namespace dbk
