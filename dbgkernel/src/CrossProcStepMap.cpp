/*
 * Keeps two separate lists for stepping: open transactions, keyed by number, and base names of
 * generated source files. A step takes a number from newTransaction, files its process, thread and
 * handler under it with addItem, and the item is later found or dropped by that number. The
 * position check resolves a file name through the process's link unit and adds to the name list as
 * it meets new generated files.
 */
#include "CrossProcStepMap.h"

#include <strings.h>

#include <cstring>

#include "DbkTrace.h"
#include "ILinkUnit.h"
#include "IProc.h"

namespace dbk {

namespace {
const char* baseName(const char* name) {
    const char* b = std::strrchr(name, '\\');
    if (!b) b = std::strrchr(name, '/');
    return b ? b + 1 : name;
}
}  // namespace

CrossProcStepMap::CrossProcStepMap() : items_(10, vecElemPtrKey, true, vecElemPtrDelete) {}

uint32_t CrossProcStepMap::newTransaction() { return counter_++ | 0x80000000u; }

void CrossProcStepMap::addItem(IProc* proc, IThread* thread, void* handler, uint32_t trans) {
    DBK_LOG("CrossProcStepMap::addItem proc 0x%x thread 0x%x evh 0x%x trans %d",
            unsigned(uintptr_t(proc)), unsigned(uintptr_t(thread)), unsigned(uintptr_t(handler)), int(trans));
    VecElem* e = new Elem(Item{proc, thread, handler, trans});
    items_.add(e);
}

CrossProcStepMap::Item* CrossProcStepMap::find(uint32_t trans) {
    VecElem** p = items_.find(trans);
    // The pointer leads into the stored element, so callers can fill in endHandler and rpcHandler
    // in place; it must not be used after delItem for that number.
    return p ? &static_cast<Elem*>(*p)->item : nullptr;
}

bool CrossProcStepMap::delItem(uint32_t trans) {
    DBK_LOG("CrossProcStepMap::delItem tans %d", int(trans));
    return items_.remove(trans);
}

bool CrossProcStepMap::isAGeneratedSourceFile(const char* name, bool add, bool search) {
    name = baseName(name);
    DBK_LOG("isAGeneratedSourceFile %s add %d search %d", name, int(add), int(search));
    if (search) {
        for (const std::string& g : generated_)
            if (strcasecmp(g.c_str(), name) == 0) return true;
    }
    if (add) {
        DBK_LOG("CrossProcStepMap::isAGeneratedSourceFile adding %s", name);
        generated_.emplace_back(name);
    }
    return !search;
}

bool CrossProcStepMap::isAGeneratedSourceFile(const CodePos& pos, IProc* proc) {
    DBK_LOG("isAGeneratedSourceFile (%d,%d,%d)", int(pos.l), int(pos.f), int(pos.s));
    ILinkUnit* unit = proc ? proc->findLinkUnitById(pos.s) : nullptr;
    const char* name = nullptr;
    if (unit) unit->getFileName(pos.f, &name);
    if (!name || !*name) return false;
    // A listed name ends the check here, so the companions below are added when a header is first
    // met and not at each step.
    if (isAGeneratedSourceFile(name, false, true)) return true;
    const std::string n = baseName(name);
    // The size test keeps a name of three characters or fewer, such as ".hh", from counting as a
    // generated header.
    if (n.size() <= 3 || strcasecmp(n.c_str() + n.size() - 2, "hh") != 0) return false;
    isAGeneratedSourceFile(n.c_str(), true, false);
    if (n.size() + 3 < 260) {
        std::string cpp = n.substr(0, n.size() - 2) + "cpp";
        isAGeneratedSourceFile(cpp.c_str(), true, false);
        size_t dot = cpp.rfind('.');
        // Client and server sources are listed as a pair: "foo_c.hh" gives "foo_c.cpp", whose dot
        // is at 5, so the 'c' at 4 after the '_' at 3 becomes 's' and "foo_s.cpp" is listed too.
        if (dot != std::string::npos && dot >= 2 && cpp[dot - 2] == '_' &&
            (cpp[dot - 1] == 'c' || cpp[dot - 1] == 's')) {
            cpp[dot - 1] = cpp[dot - 1] == 'c' ? 's' : 'c';
            isAGeneratedSourceFile(cpp.c_str(), true, false);
        }
    }
    isAGeneratedSourceFile("mbuf.h", true, false);
    DBK_LOG("isAGeneratedSourceFile() : ignoring debug info for %s", n.c_str());
    return true;
}

}  // namespace dbk
