/*
 * Names addresses in modules that no evaluator library has claimed, using only the modules'
 * exports. addModule puts one link unit per module on the shared linkUnits list, setClaimed flips
 * a unit's claimed flag, and getNearestSymName walks the same list, skipping claimed units. The
 * file and unit queries below assert when called, since the matching counts in this class are 0.
 */
#include "EvalAsm.h"

#include <algorithm>
#include <cstring>

#include "CodePosMap.h"
#include "DbkTrace.h"
#include "ILinkUnit.h"
#include "LinkUnitAsm.h"

namespace dbk {

EvalAsm::EvalAsm(IProc* proc) : IEvaluator(proc, DbkEval_ASM) {}

EvalAsm::~EvalAsm() { freeAllLinkUnits(); }

HRESULT EvalAsm::isClassDerived(uint32_t, uint32_t, uint32_t* result) {
    *result = 0;
    return 0;
}

LinkUnitAsm* EvalAsm::addModule(ModuleRecord* module, uint32_t entry,
                                std::vector<std::pair<std::string, uint32_t>> exports) {
    // The first module gets 1000, the next 1001; this method never hands an index out twice.
    const uint32_t index = nextIndex++;
    auto* unit = new LinkUnitAsm(this, module, index, entry, std::move(exports));
    DBK_LOG("LinkUnitAsm::LinkUnitAsm luId %d evalIndx %d peFile %s", int(unit->id & ~kLinkUnitIdBit), int(index),
            module ? module->moduleName.c_str() : "");
    addLinkUnit(unit);
    return unit;
}

void EvalAsm::setClaimed(const ModuleRecord* module, bool claimed) {
    CircList::Iter it(linkUnits);
    while (ListLink* l = it.next()) {
        auto* u = static_cast<LinkUnitAsm*>(static_cast<RefLink*>(l)->payload);
        if (u->module == module) u->claimed = claimed;
    }
}

const char* EvalAsm::getFileName(int, uint16_t) {
    DBK_ASSERT_TEXT("DBK call of stub unexpected: EvalAsm::getFileName");
    return nullptr;
}

void EvalAsm::setFileName(int, uint16_t, const char*) {
    DBK_ASSERT_TEXT("DBK call of stub unexpected: EvalAsm::setFileName");
}

DbkRc EvalAsm::getCompUnitNames(int, uint32_t, DbEvalNameIter) {
    DBK_ASSERT_TEXT("DBK call of stub unexpected: EvalAsm::getCompUnitNames");
    return DbkRc{0};
}

uint32_t EvalAsm::getFileIndex(int, const char*) {
    DBK_ASSERT_TEXT("DBK call of stub unexpected: EvalAsm::getFileIndex");
    return 0;
}

void EvalAsm::getCallHeader(uint32_t, char*, uint32_t, uint32_t*) {
    DBK_ASSERT_TEXT("invalid call to EvalAsm::getCallHeader");
}

// "module.export" for the exact address of a named export of a module no
// library took; the module prefix is left out when the buffer is too small.
int EvalAsm::getNearestSymName(uint32_t address, char* buffer, uint32_t size) {
    if (size == 0 || !buffer) return 0;
    const LinkUnitAsm* unit = nullptr;
    CircList::Iter it(linkUnits);
    while (ListLink* l = it.next()) {
        auto* u = static_cast<LinkUnitAsm*>(static_cast<RefLink*>(l)->payload);
        // Unsigned subtraction tests both ends at once: an address below base wraps to a huge
        // value and fails the size test.
        if (!u->claimed && u->module && address - u->module->base < u->module->size) {
            unit = u;
            break;
        }
    }
    const std::string* name = unit ? unit->exportAt(address) : nullptr;
    if (!name) return 0;
    const std::string& mod = unit->module->moduleName;
    const size_t dot = mod.rfind('.');
    const std::string prefix = dot == std::string::npos || dot == 0 ? mod : mod.substr(0, dot);
    uint32_t at = 0;
    // The prefix needs room for itself, the dot, one character of the name and the terminator. An
    // 8-character prefix therefore needs size 11; at 10 it is dropped. Testing size >= 2 first
    // keeps size - 2 from wrapping.
    if (size >= 2 && size - 2 > prefix.size()) {
        std::memcpy(buffer, prefix.data(), prefix.size());
        buffer[prefix.size()] = '.';
        at = uint32_t(prefix.size()) + 1;
    }
    // A long name is cut to fit; size 1 yields an empty string and still returns 1.
    const size_t n = std::min<size_t>(name->size(), size - at - 1);
    std::memcpy(buffer + at, name->data(), n);
    buffer[at + n] = 0;
    return 1;
}

}  // namespace dbk
