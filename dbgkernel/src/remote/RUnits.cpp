// Evaluators and link units of a remote process, and the receivers of their
// callbacks: the server reports them (PROCCLNT_NTFYEVALUATORDELTA,
// EVALUATORCLNT_NTFYLINKUNITDELTA) or the IDE asks for one by kind or id.
#include <algorithm>

#include "DbkTrace.h"
#include "RCall.h"
#include "RProc.h"

namespace dbk::remote {

// --- link unit -------------------------------------------------------------------

RLinkUnit::RLinkUnit(RProc* p, uint32_t i) : proc(p), id(i) {
    // A process with no client connection gets no receiver; the link unit delta is then answered
    // with object id 0.
    if (p->clnt) receiver = std::make_unique<LinkUnitClntProxy>(p->clnt, this);
    knowServerId();
}

// Returns true once serverId holds something other than -1, which marks an id not yet known. The
// id is fetched by naming the process's own server object and passing this unit's id, and is then
// kept.
bool RLinkUnit::knowServerId() {
    // The server may report a link unit while it still creates the process,
    // before the process's own object id is known here: asked again on first use.
    if (serverId != uint32_t(-1)) return true;
    // Without the process's id the request would have no object to name, so serverId stays -1 and
    // a later call tries again.
    if (!proc || proc->serverId == uint32_t(-1)) return false;
    RCall c(RO_PROC, RT_PROC_GETLINKUNIT, proc->serverId, 48, 52);
    c.word(44, id);
    // A failed send or a nonzero result leaves -1 in place, so a failure is not remembered as an
    // answer.
    if (c.send(proc->tp()) && c.res() == 0) serverId = c.out(44);
    DBK_LOG("RLinkUnit onSrvProxyId %d", int(serverId));
    return serverId != uint32_t(-1);
}

RLinkUnit::~RLinkUnit() {
    if (clntOps) clntOps->Release();
}

// Cuts the unit off from the process without freeing it, since the IDE may still hold references.
// Afterwards tp() yields null and an unknown serverId can no longer be asked for.
void RLinkUnit::connectionGone() {
    receiver.reset();
    proc = nullptr;
}

IInterface* RLinkUnit::findInterface(const Guid& iid) {
    if (iid == IDbkLinkUnit::IID) return static_cast<IDbkLinkUnit*>(this);
    return DbkCom::findInterface(iid);
}

// Null when the process is gone or the server's id cannot be learned; the request methods here
// pass the result straight to send.
RPacketTransp* RLinkUnit::tp() { return proc && knowServerId() ? proc->tp() : nullptr; }

// fixed and replyFixed are the byte sizes of the fixed parts of request and reply. The header
// takes the first 44 bytes, so 44 means no arguments, and a reply of 52 holds two words: a value
// at 44 and the result at 48.
RCall RLinkUnit::call(uint32_t code, uint32_t fixed, uint32_t replyFixed) {
    knowServerId();  // first: the request names the server's object
    return RCall(RO_LINKUNIT, code, serverId, fixed, replyFixed);
}

// Shared by the queries that take no argument and answer with one word; out may be null when the
// value is not wanted.
HRESULT RLinkUnit::word(uint32_t code, uint32_t* out) {
    RCall c = call(code, 44, 52);
    c.send(tp());
    if (out) *out = c.out(44);
    return c.res();
}

// Answered from the id given at construction, with no exchange with the server.
HRESULT RLinkUnit::linkunitId(uint32_t* out) {
    *out = id;
    return 0;
}
HRESULT RLinkUnit::entryPoint(uint32_t* a) { return word(RT_LINKUNIT_ENTRYPOINT, a); }
HRESULT RLinkUnit::baseAddress(uint32_t* a) { return word(RT_LINKUNIT_BASEADDRESS, a); }
HRESULT RLinkUnit::hasDbgInfo(uint32_t* v) { return word(RT_LINKUNIT_HASDBGINFO, v); }
HRESULT RLinkUnit::getFuncEntryPoints(uint32_t* r) { return word(RT_LINKUNIT_GETFUNCENTRYPOINTS, r); }

// The text handed out points into module_, so it holds until the next moduleName call or the end
// of this unit.
HRESULT RLinkUnit::moduleName(const char** text) {
    RCall c = call(RT_LINKUNIT_MODULENAME, 44, 52);
    c.send(tp());
    module_ = c.str(44);
    *text = module_.c_str();
    DBK_LOG("RLinkUnit::moduleName() -> %s", *text);
    return c.res();
}

// The reply is one word longer than for moduleName: the text's entry at 44, the modification time
// at 48, the result at 52. The text lives in path_ until the next call.
HRESULT RLinkUnit::pathName(const char** text, uint32_t* modTime) {
    RCall c = call(RT_LINKUNIT_PATHNAME, 44, 56);
    c.send(tp());
    path_ = c.str(44);
    *text = path_.c_str();
    if (modTime) *modTime = c.out(48);
    DBK_LOG("RLinkUnit::pathName() -> %s", *text);
    return c.res();
}

// The new reference is taken before the old one is released. If the same object is set again and
// this unit holds its last reference, the reverse order would destroy it in between.
HRESULT RLinkUnit::setClntOps(IDbkLinkUnitClntOps* ops) {
    // The server streams to the receiver it was given; the receiver calls these.
    if (ops) ops->AddRef();
    if (clntOps) clntOps->Release();
    clntOps = ops;
    return 0;
}

// The count is fetched once and then served from fileCnt_. A missing reply or a nonzero result
// gives 0 and is not stored, so the next call asks again.
HRESULT RLinkUnit::getFileCnt(uint32_t* count) {
    if (!fileCntKnown_) {
        RCall c = call(RT_LINKUNIT_GETFILECNT, 44, 52);
        c.send(tp());
        if (!c.got() || c.res() != 0) {
            *count = 0;
            return c.res();
        }
        fileCnt_ = c.out(44);
        fileCntKnown_ = true;
    }
    *count = fileCnt_;
    return 0;
}

// Names are cached for indexes 1 to fileCnt_, and only after getFileCnt has succeeded. With a
// count of 3, index 3 is looked up in files_, while 0 or 4 goes to the server every time and lands
// in lastName_. This keeps arbitrary indexes from growing the cache.
HRESULT RLinkUnit::getFileName(uint32_t index, const char** text) {
    const bool inTable = fileCntKnown_ && index >= 1 && index <= fileCnt_;
    if (inTable) {
        auto it = files_.find(index);
        if (it != files_.end()) {
            *text = it->second.c_str();
            return 0;
        }
    }
    RCall c = call(RT_LINKUNIT_GETFILENAME, 48, 52);
    c.word(44, index);
    c.send(tp());
    const char* s = c.got() ? c.reply.str(44) : nullptr;
    // No reply or a null text gives a null name, and nothing is cached.
    if (!s) {
        *text = nullptr;
        return c.res();
    }
    // A cached name stays in files_ until setFileName drops it; one in lastName_ is overwritten by
    // the next answer that is not cached.
    if (inTable && c.res() == 0) {
        *text = (files_[index] = s).c_str();
    } else {
        lastName_ = s;
        *text = lastName_.c_str();
    }
    return c.res();
}

HRESULT RLinkUnit::setFileName(uint32_t index, const char* name, DbkRc* rc) {
    RCall c = call(RT_LINKUNIT_SETFILENAME, 52, 52);
    c.word(44, index).text(48, name);
    c.send(tp());
    rc->w = c.rc(44);
    // A refused rename keeps the cached name. A successful one also ends the pointer that
    // getFileName gave out for this index.
    if (rc->isOk()) files_.erase(index);  // the name is the server's to tell again
    return c.res();
}

HRESULT RLinkUnit::getFileIndex(const char* name, uint32_t* index) {
    RCall c = call(RT_LINKUNIT_GETFILEINDEX, 48, 52);
    c.text(44, name);
    c.send(tp());
    *index = c.out(44);
    return c.res();
}

// The reply's three words are the count at 44, the rc at 48 and the call's result at 52; rc and
// the return value are separate outcomes.
HRESULT RLinkUnit::getCompUnitCnt(uint32_t* count, DbkRc* rc) {
    RCall c = call(RT_LINKUNIT_GETCOMPUNITCNT, 44, 56);
    c.send(tp());
    *count = c.out(44);
    rc->w = c.rc(48);
    DBK_LOG("RLinkUnit::getCompUnitCnt -> %d", int(*count));
    return c.res();
}

HRESULT RLinkUnit::getCompUnitNames(uint32_t value, uint32_t* result) {
    RCall c = call(RT_LINKUNIT_GETCOMPUNITNAMES, 48, 52);
    c.word(44, value);
    c.send(tp());
    *result = c.out(44);
    return c.res();
}

HRESULT RLinkUnit::getCompUnitEntryPoints(uint32_t, uint32_t* result) {
    DBK_ASSERT_TEXT("DBK not implemented: RSymTab::getCompUnitEntryPoints");
    *result = 0;
    return 0;
}

// Serves the server's callbacks for one link unit. A handled code replies and returns inside its
// case; leaving the switch means that no reply has been sent yet.
void LinkUnitClntProxy::invoke(RPacket& rq) {
    RDbgEndPoint* ep = endPoint();
    IDbkLinkUnitClntOps* ops = unit_->clntOps;
    switch (rq.code()) {
    case RT_LINKUNITCLNT_ENTRYPOINTINFO:
    // Both callbacks carry a text at 44 and three words at 48, 52 and 56, and both are answered
    // with two words, so they differ here just in the method called.
    case RT_LINKUNITCLNT_COMPUNITINFO: {
        EntryTrace et;
        const bool entry = rq.code() == RT_LINKUNITCLNT_ENTRYPOINTINFO;
        et.log(entry ? "LINKUNITCLNT_entryPointInfo_proxy" : "LINKUNITCLNT_compUnitInfo_proxy");
        uint32_t more = 0, ret = 0;
        // Without an IDE object the server is still answered, with more and ret both 0.
        if (ops)
            ret = uint32_t(entry ? ops->entryPointInfo(rq.str(44), rq.word(48), rq.word(52), rq.word(56), &more)
                                 : ops->compUnitInfo(rq.str(44), rq.word(48), rq.word(52), rq.word(56), &more));
        replyWords(ep, rq, {more, ret});
        return;
    }
    case RT_LINKUNITCLNT_COMPUNITENTRYPOINTINFO: {
        // 44; 48: the result.
        const uint32_t ret = ops ? uint32_t(ops->compUnitEntryPointInfo()) : 0;
        replyWords(ep, rq, {ret});
        return;
    }
    case RT_LINKUNITCLNT_NTFYCOMPUNITDELTA: {
        // 56: the unit's index, its name, added; 52: the IDE's answer (may
        // breakpoints bind in it), the result. No IDE to ask: it may.
        uint32_t out = 1, ret = 0;
        if (ops) ret = uint32_t(ops->ntfyCompUnitDelta(rq.word(44), rq.str(48), rq.word(52), &out));
        replyWords(ep, rq, {out, ret});
        return;
    }
    default:
        DBK_ASSERT_TEXT("LinkUnitClntProxy : unhandled transTy");
        break;
    }
    // An unknown code is answered as well, so that the server does not wait for a reply that never
    // comes.
    ep->replyNotImplemented(rq);
}

// --- evaluator -------------------------------------------------------------------

REvaluator::REvaluator(RProc* p, uint32_t k) : proc(p), kind(k) {
    // Unlike a link unit, an evaluator does not ask for its server id here; the methods that need
    // it call knowServerId first.
    if (p->clnt) receiver = std::make_unique<EvaluatorClntProxy>(p->clnt, this);
}

REvaluator::~REvaluator() {
    // Units are let go without telling the IDE: removals are reported when dropUnits is called
    // with true, as dropEvaluators can do.
    dropUnits(false);
    if (clntOps) clntOps->Release();
}

IInterface* REvaluator::findInterface(const Guid& iid) {
    if (iid == IDbkEvaluator::IID) return static_cast<IDbkEvaluator*>(this);
    return DbkCom::findInterface(iid);
}

// Works like the link unit's lookup, but the process is asked by evaluator kind.
bool REvaluator::knowServerId() {
    if (serverId != uint32_t(-1)) return true;
    if (!proc || proc->serverId == uint32_t(-1)) return false;  // asked again later
    RCall c(RO_PROC, RT_PROC_GETEVALUATOR, proc->serverId, 48, 52);
    c.word(44, kind);
    if (c.send(proc->tp()) && c.res() == 0) serverId = c.out(44);
    return serverId != uint32_t(-1);
}

RLinkUnit* REvaluator::findUnit(uint32_t id) {
    for (RLinkUnit* u : units)
        if (u->id == id) return u;
    return nullptr;
}

// Empties the list from the front. A unit leaves the list before the IDE is called, so a callback
// that looks at or changes the list does not meet a unit that is half removed, and no iterator is
// held across the call.
void REvaluator::dropUnits(bool tell) {
    while (!units.empty()) {
        RLinkUnit* u = units.front();
        units.erase(units.begin());
        if (tell && clntOps) {
            IDbkLinkUnitClntOps* ignored = nullptr;
            clntOps->ntfyLinkUnitDelta(u->id, 0, 0, &ignored);
            // A removal has no use for a callback object, but one returned here comes with a
            // reference that must be given back.
            if (ignored) ignored->Release();
        }
        // Cut off before the release: the release may destroy the unit, and if the IDE keeps it
        // alive it must not reach for the process any more.
        u->connectionGone();
        u->Release();
    }
}

HRESULT REvaluator::evalTy(uint32_t* k) {
    *k = kind;
    return 0;
}

HRESULT REvaluator::getLinkUnitIds(uint32_t* ids, uint32_t len, uint32_t* count) {
    *count = 0;
    if (!knowServerId()) return platform::E_FAIL;
    // Room for the ids is limited to 65536 entries, so a len of 100000 asks for 65536. A null ids
    // asks for 0, which leaves just the count.
    const uint32_t cap = ids ? std::min<uint32_t>(len, 1u << 16) : 0;
    // The request adds one word, the capacity. In the reply the array's entry is at 48, the count
    // at 52 and the result at 56.
    RCall c(RO_EVALUATOR, RT_EVALUATOR_GETLINKUNITIDS, serverId, 48, 60);
    c.word(44, cap);
    c.send(proc ? proc->tp() : nullptr);
    c.array(48, ids, cap);  // never more than the caller's room
    *count = c.out(52);
    return c.res();
}

HRESULT REvaluator::isClassDerived(uint32_t first, uint32_t second, uint32_t* result) {
    *result = 0;
    if (!knowServerId()) return platform::E_FAIL;
    RCall c(RO_EVALUATOR, RT_EVALUATOR_ISCLASSDERIVED, serverId, 52, 52);
    // The words are laid down from 44 on: first at 44, second at 48, hence a fixed size of 52.
    c.words({first, second});
    c.send(proc ? proc->tp() : nullptr);
    *result = c.out(44);
    return c.res();
}

// Handles the one callback an evaluator has: a link unit was added or removed. On an addition the
// unit is created and listed before the IDE is told, so findUnit already finds it during the
// callback. On a removal the IDE is told first, while the unit is still listed.
void EvaluatorClntProxy::invoke(RPacket& rq) {
    RDbgEndPoint* ep = endPoint();
    EntryTrace et;
    et.log("EvaluatorClntProxy::invoke %u", unsigned(rq.code()));
    if (rq.code() != RT_EVALUATORCLNT_NTFYLINKUNITDELTA) {
        DBK_ASSERT_TEXT("EvaluatorClntproxy : unhandled transTy");
        ep->replyNotImplemented(rq);
        return;
    }
    EntryTrace e2;
    e2.log("EvaluatorClntProxy::ntfyLinkUnitDelta_proxy");
    const uint32_t id = rq.word(44), added = rq.word(48);
    eval_->knowServerId();
    RLinkUnit* u = nullptr;
    // A second report of an id already listed makes no second unit; u stays null here and is
    // looked up after the callback.
    if (added && !eval_->findUnit(id)) {
        u = new RLinkUnit(eval_->proc, id);
        eval_->units.push_back(u);
    }
    IDbkLinkUnitClntOps* ops = nullptr;
    uint32_t ret = eval_->clntOps ? uint32_t(eval_->clntOps->ntfyLinkUnitDelta(id, added, rq.word(52), &ops)) : 0;
    if (!added) {
        if (ops) ops->Release();
        // Looked up after the callback rather than before, because the callback may have changed
        // the list.
        RLinkUnit* gone = eval_->findUnit(id);
        if (!gone) DBK_ASSERT_TEXT("(rLinkUnit)");
        if (gone) {
            auto& l = eval_->units;
            l.erase(std::remove(l.begin(), l.end(), gone), l.end());
            gone->connectionGone();
            gone->Release();
        }
        // A removed unit has no receiver to name, so the first word is 0.
        replyWords(ep, rq, {0, ret});
        return;
    }
    if (!u) u = eval_->findUnit(id);
    if (ops && u) {
        // On a repeated report the new object replaces the old one, whose reference is given back.
        // The new one needs no AddRef, as its reference is taken over.
        if (u->clntOps) u->clntOps->Release();
        u->clntOps = ops;  // the reference the IDE gave
    } else if (ops) {
        // No unit is left to own the object, so its reference is given back here.
        ops->Release();
    }
    // The first word is the object id to which the server addresses this unit's callbacks.
    replyWords(ep, rq, {u && u->receiver ? u->receiver->objId() : 0, ret});
}

// --- disassembler cursor ------------------------------------------------------------

IInterface* RDisasm::findInterface(const Guid& iid) {
    if (iid == IDbkDisasm::IID) return static_cast<IDbkDisasm*>(this);
    return DbkCom::findInterface(iid);
}

// Shared by the calls that answer with an address. With in null the request is a bare 44-byte
// header; otherwise two words bring it to 52. The reply holds the address at 44 and 48 and the
// result at 52. addr is written whatever the result is, so the return value has to be checked.
int32_t RDisasm::move(uint32_t code, const uint32_t* in, uint32_t addr[2]) {
    RCall c(RO_DISASM, code, serverId, in ? 52 : 44, 56);
    if (in) c.words({in[0], in[1]});
    c.send(tp());
    addr[0] = c.out(44);
    addr[1] = c.out(48);
    return c.res();
}

int32_t RDisasm::GetNextAddr(uint32_t addr[2]) { return move(RT_DISASM_GETNEXTADDR, nullptr, addr); }
int32_t RDisasm::ToNext(uint32_t addr[2]) { return move(RT_DISASM_TONEXT, nullptr, addr); }
int32_t RDisasm::ToPrev(uint32_t addr[2]) { return move(RT_DISASM_TOPREV, nullptr, addr); }
int32_t RDisasm::ToTarget(uint32_t addr[2]) { return move(RT_DISASM_TOTARGET, nullptr, addr); }
int32_t RDisasm::ToAddress(const uint32_t in[2], uint32_t out[2]) { return move(RT_DISASM_TOADDRESS, in, out); }

// Null once dropEvaluators has cut the cursor off from its process, which can happen while the IDE
// still holds it.
RPacketTransp* RDisasm::tp() { return proc ? proc->tp() : nullptr; }

// 44; 52: the value, the result.
int32_t RDisasm::flag(uint32_t code, int32_t* out) {
    RCall c(RO_DISASM, code, serverId, 44, 52);
    c.send(tp());
    if (out) *out = int32_t(c.out(44));
    return c.res();
}

// A text answer (44: its entry; 48: the result) cut to the caller's buffer,
// which the text output then names.
int32_t RDisasm::text(RCall& c, char* buf, int32_t size, char** out) {
    c.send(tp());
    // The size test also guards the cast: -1 would turn into 4294967295 and lift the limit on the
    // copy.
    if (buf && size > 0) c.str(44, buf, uint32_t(size));
    if (out) *out = buf;
    return c.res();
}

int32_t RDisasm::IsValid(int32_t* v) { return flag(RT_DISASM_ISVALID, v); }
int32_t RDisasm::GetNumArgs(int32_t* v) { return flag(RT_DISASM_GETNUMARGS, v); }
int32_t RDisasm::GetLength(int32_t* v) { return flag(RT_DISASM_GETLENGTH, v); }
int32_t RDisasm::IsConditional(int32_t* v) { return flag(RT_DISASM_ISCONDITIONAL, v); }
int32_t RDisasm::IsCallLike(int32_t* v) { return flag(RT_DISASM_ISCALLLIKE, v); }
int32_t RDisasm::IsConditionTrue(int32_t* v) { return flag(RT_DISASM_ISCONDITIONTRUE, v); }
int32_t RDisasm::GetXferAddr(uint32_t a[2]) { return move(RT_DISASM_GETXFERADDR, nullptr, a); }

// 44; 60: the count, the address's two words, the result.
int32_t RDisasm::GetPrevAddr(int32_t* count, uint32_t a[2]) {
    RCall c(RO_DISASM, RT_DISASM_GETPREVADDR, serverId, 44, 60);
    c.send(tp());
    if (count) *count = int32_t(c.out(44));
    a[0] = c.out(48);
    a[1] = c.out(52);
    return c.res();
}

// 48: the buffer's size; 52: the text, the result.
int32_t RDisasm::GetPrefix(char* b, int32_t n, char** t) {
    RCall c(RO_DISASM, RT_DISASM_GETPREFIX, serverId, 48, 52);
    // A negative size is sent as 0, not as a huge unsigned number; text() tests the original n
    // again before it writes to the buffer.
    c.word(44, uint32_t(std::max(n, 0)));
    return text(c, b, n, t);
}
int32_t RDisasm::GetMnemonic(char* b, int32_t n, char** t) {
    RCall c(RO_DISASM, RT_DISASM_GETMNEMONIC, serverId, 48, 52);
    c.word(44, uint32_t(std::max(n, 0)));
    return text(c, b, n, t);
}
int32_t RDisasm::GetArguments(char* b, int32_t n, char** t) {
    RCall c(RO_DISASM, RT_DISASM_GETARGUMENTS, serverId, 48, 52);
    c.word(44, uint32_t(std::max(n, 0)));
    return text(c, b, n, t);
}
// 52: the index, the size; 52: the text, the result.
int32_t RDisasm::GetArgString(int32_t index, char* b, int32_t n, char** t) {
    RCall c(RO_DISASM, RT_DISASM_GETARGSTRING, serverId, 52, 52);
    c.words({uint32_t(index), uint32_t(std::max(n, 0))});
    return text(c, b, n, t);
}
// 56: the address's two words, the size; 52: the text, the result.
int32_t RDisasm::GetDisassemblyAt(const uint32_t* addr, char* b, int32_t n, char** t) {
    RCall c(RO_DISASM, RT_DISASM_GETDISASSEMBLYAT, serverId, 56, 52);
    // A null address is sent as two zero words, so the request keeps its fixed size of 56.
    c.words({addr ? addr[0] : 0, addr ? addr[1] : 0, uint32_t(std::max(n, 0))});
    return text(c, b, n, t);
}
// 52: the two inputs; 52: the value, the result.
int32_t RDisasm::GetArgValue(uint32_t a, uint32_t b, uint32_t* v) {
    RCall c(RO_DISASM, RT_DISASM_GETARGVALUE, serverId, 52, 52);
    c.words({a, b});
    c.send(tp());
    if (v) *v = c.out(44);
    return c.res();
}
// 44; 60: the value, the size, the found flag, the result.
int32_t RDisasm::GetMemoryOperand(uint32_t* v, uint32_t* sz, int32_t* found) {
    RCall c(RO_DISASM, RT_DISASM_GETMEMORYOPERAND, serverId, 44, 60);
    c.send(tp());
    if (v) *v = c.out(44);
    if (sz) *sz = c.out(48);
    if (found) *found = int32_t(c.out(52));
    return c.res();
}

// There is one cursor per process, made on first use. Every caller gets the same object, so a move
// made through one pointer shows in the others.
HRESULT RProc::getDisasm(IDbkDisasm** d) {
    *d = nullptr;
    if (!cursor) {
        RCall c(RO_PROC, RT_PROC_GETDISASM, serverId, 44, 52);
        c.send(tp());
        // No reply gives E_FAIL, otherwise the server's own result is returned. A result of 0 with
        // id -1 therefore returns 0 with d null, so callers must test the pointer too.
        if (!c.got() || c.res() != 0 || c.out(44) == uint32_t(-1)) return c.got() ? c.res() : platform::E_FAIL;
        cursor = new RDisasm(this);  // the process's reference
        cursor->serverId = c.out(44);
    }
    // This reference is the caller's; the process keeps its own until dropEvaluators.
    cursor->AddRef();
    *d = cursor;
    return 0;
}

// --- the process's evaluators ------------------------------------------------------

REvaluator* RProc::findEvaluatorProxy(uint32_t kind) {
    for (REvaluator* e : evaluators)
        if (e->kind == kind) return e;
    return nullptr;
}

HRESULT RProc::getEvaluatorIds(uint32_t* ids, uint32_t capacity, uint32_t* count, DbkRc* rc) {
    // The same limit as for link unit ids: no room for a null ids, 65536 entries at most.
    const uint32_t cap = ids ? std::min<uint32_t>(capacity, 1u << 16) : 0;
    RCall c(RO_PROC, RT_PROC_GETEVALUATORIDS, serverId, 48, 64);
    c.word(44, cap);
    c.send(tp());
    c.array(48, ids, cap);
    *count = c.out(52);
    rc->w = c.rc(56);
    return c.res();
}

// Returns 0 even when no evaluator is found, so the caller has to look at eval. A known proxy is
// reused; otherwise one is made and kept if the server answers for that kind.
HRESULT RProc::getEvaluator(uint32_t kind, IDbkEvaluator** eval) {
    REvaluator* e = findEvaluatorProxy(kind);
    if (!e && clnt) {
        // One the server did not report: made when the server knows it.
        auto* made = new REvaluator(this, kind);
        if (made->knowServerId()) {
            // The list takes over the reference from construction; the AddRef below is the
            // caller's.
            evaluators.push_back(made);
            e = made;
        } else {
            made->Release();
        }
    }
    if (e) e->AddRef();
    *eval = e;
    return 0;
}

// Searches the evaluators' units first, then the loose ones, and asks the server last. An unknown
// id returns 0 with unit null.
HRESULT RProc::getLinkUnit(uint32_t id, IDbkLinkUnit** unit) {
    *unit = nullptr;
    for (REvaluator* e : evaluators)
        if (RLinkUnit* u = e->findUnit(id)) {
            u->AddRef();
            *unit = u;
            return 0;
        }
    for (RLinkUnit* u : looseUnits)
        if (u->id == id) {
            u->AddRef();
            *unit = u;
            return 0;
        }
    if (!clnt) return 0;
    // One no delta reported (the server's evaluator tells the IDE nothing).
    auto* u = new RLinkUnit(this, id);
    // The constructor has already asked once; this uses that answer or, if it failed, tries a
    // second time.
    if (!u->knowServerId()) {
        u->connectionGone();
        u->Release();
        return 0;
    }
    // The loose list keeps the first reference until dropEvaluators; the caller gets one of its
    // own.
    looseUnits.push_back(u);
    u->AddRef();
    *unit = u;
    return 0;
}

// Takes the process's proxies apart: the cursor, the loose units, then each evaluator with its
// units. Objects the IDE still holds survive, but no longer point to the process.
void RProc::dropEvaluators(bool tell) {
    if (cursor) {
        cursor->proc = nullptr;
        cursor->Release();
        cursor = nullptr;
    }
    for (RLinkUnit* u : looseUnits) {
        u->connectionGone();
        u->Release();
    }
    looseUnits.clear();
    while (!evaluators.empty()) {
        REvaluator* e = evaluators.front();
        // Unlisted before the callbacks below, so that findEvaluatorProxy cannot return an
        // evaluator that is being taken down.
        evaluators.erase(evaluators.begin());
        // The units go first, so the IDE hears of their removal before that of their evaluator.
        e->dropUnits(tell);
        if (tell && clntOps) {
            EntryTrace et;
            et.log("ntfyEvaluatorDelta");
            IDbkEvaluatorClntOps* ignored = nullptr;
            clntOps->ntfyEvaluatorDelta(e->kind, 0, &ignored);
            if (ignored) ignored->Release();
        }
        // The receiver and the process pointer are cleared before the release, because the IDE's
        // references may keep the evaluator alive.
        e->receiver.reset();
        e->proc = nullptr;
        e->Release();
    }
}

}  // namespace dbk::remote
