/*
 * Builds one call stack for a stopped thread out of the frames reported by its evaluator and the
 * process's other stack sources. getCallCount collects afresh each time; getCallHeader and
 * getCallPos then index that result from 1 and go back to the frame's source for text or position.
 * The list must therefore be rebuilt with getCallCount after the thread has run.
 */
#include "StackComposite.h"

#include <algorithm>
#include <cstring>

#include "DbkTrace.h"
#include "IEvaluator.h"
#include "IProc.h"
#include "IThread.h"

namespace dbk {

// before is the number of headers earlier sources left. Only those are searched for duplicates, so
// frames of one source never displace each other.
bool StackComposite::collect(StackSource* src, size_t before) {
    DBK_LOG("StackComposite::collectHdrs(%p:%s)", static_cast<void*>(src), src->name());
    const uint32_t n = src->getCallCount(thread_);
    DBK_LOG("%s: getCallCount: %d", src->name(), int(n));
    bool complete = true;
    for (uint32_t i = 1; i <= n; ++i) {
        char text[16] = {};
        const uint32_t addr = src->getCallHeader(thread_, i, text, sizeof text);
        // An address of 0 makes the result incomplete. The first source still keeps such a frame,
        // while a later one stops there, with its earlier frames staying in the list.
        if (addr == 0) {
            complete = false;
            if (before > 0) break;
        }
        // A leading ':' starts a nine-character prefix that is not a name: ":12345678Foo" counts
        // as named, ":12345678" alone does not. The zeroed buffer makes the latter read as empty.
        const char* t = text[0] == ':' ? text + 9 : text;
        CallHeader h{i, src, addr, uint8_t(t[0] != 0)};
        DBK_LOG("CallHeader: _index=%u _src=%p(%s) _addr=%08lx syms=%d", i, static_cast<void*>(src),
                src->name(), (unsigned long)addr, int(h.hasName));
        bool dup = false;
        for (size_t k = 0; k < before; ++k) {
            if (headers_[k].frameAddr != addr) continue;
            dup = true;
            // A named frame replaces a nameless one in place, so the count and order stay the
            // same; otherwise the earlier source wins.
            if (!headers_[k].hasName && h.hasName) headers_[k] = h;
            break;
        }
        if (!dup) headers_.push_back(h);
    }
    return complete;
}

void StackComposite::collectHdrs() {
    DBK_LOG("StackComposite::collectHdrs");
    if (thread_->state != DbkTState_STOPPED) DBK_ASSERT_TEXT("thd.threadState() == DbkTState_STOPPED");
    StackSource* primary = dynamic_cast<StackSource*>(thread_->evaluator());
    headers_.clear();
    int contributors = 0;
    bool primaryContributed = false;
    if (primary && collect(primary, 0) && !headers_.empty()) {
        primaryContributed = true;
        ++contributors;
    }
    // Other sources join only when there is no evaluator source or when it gave a complete,
    // non-empty stack.
    if (!primary || primaryContributed) {
        CircList::Iter it(thread_->proc->stackSources);
        while (ListLink* l = it.next()) {
            auto* src = static_cast<StackSource*>(static_cast<RefLink*>(l)->payload);
            if (src == primary) continue;
            const size_t before = headers_.size();
            if (collect(src, before) && headers_.size() > before) ++contributors;
        }
    }
    // A single source keeps its own order. Merged frames are sorted by address, innermost first
    // since the x86 stack grows down: 0x1000 and 0x1080 from one source and 0x1040 from another
    // become 0x1000, 0x1040, 0x1080.
    if (contributors > 1) {
        std::stable_sort(headers_.begin(), headers_.end(), [](const CallHeader& a, const CallHeader& b) {
            if (!a.frameAddr || !b.frameAddr) DBK_ASSERT_TEXT("aa && bb");
            return a.frameAddr < b.frameAddr;
        });
    }
    collected_ = true;
}

uint32_t StackComposite::getCallCount() {
    DBK_LOG("StackComposite::getCallCount");
    collectHdrs();
    return uint32_t(headers_.size());
}

void StackComposite::getCallHeader(uint32_t n, char* buf, uint32_t size) {
    DBK_LOG("StackComposite::getCallHeader(%u)", n);
    if (!collected_) DBK_ASSERT_TEXT("collected");
    if (size) buf[0] = 0;
    if (n < 1 || n > headers_.size()) return;
    const CallHeader& h = headers_[n - 1];
    // The source wants its own index, which can differ from n once stacks are merged.
    const uint32_t addr = h.src->getCallHeader(thread_, h.index, buf, size);
    DBK_LOGCAT(cat::DbEval32, "StackSource(%s)::getCallHeader(%d) => hdr:%s, frameAddr:%p", h.src->name(),
               int(h.index), buf, reinterpret_cast<void*>(uintptr_t(addr)));
}

bool StackComposite::getCallPos(uint32_t n, uint32_t* funcStart, uint32_t* funcEnd, uint32_t* value,
                                CodePos* pos) {
    DBK_LOG("StackComposite::getCallPos(%u)", n);
    if (!(funcStart && funcEnd && pos)) {
        DBK_ASSERT_TEXT("funcStart && funcEnd && cp");
        return false;
    }
    if (n < 1 || n > headers_.size()) return false;
    uint32_t v = 0;
    const CallHeader& h = headers_[n - 1];
    *pos = h.src->getCallPos(thread_, h.index, funcStart, funcEnd, value ? value : &v);
    return true;
}

}  // namespace dbk
