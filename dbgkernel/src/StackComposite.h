// A thread's call stack merged from every source that reports frames for it
// (its evaluator, the process's other stack sources), ordered by frame address.
#pragma once

#include <cstdint>
#include <vector>

#include "DbkClntOps.h"

namespace dbk {

class IThread;

// A source of call-stack frames for a thread (evaluators, ORB processes).
class StackSource {
public:
    virtual ~StackSource() = default;
    virtual uint32_t getCallCount(IThread* t) = 0;
    // Fills buf with the frame's text; answers its frame address, 0 when the
    // frame cannot be described.
    virtual uint32_t getCallHeader(IThread* t, uint32_t index, char* buf, uint32_t size) = 0;
    virtual CodePos getCallPos(IThread* t, uint32_t index, uint32_t* funcStart, uint32_t* funcEnd,
                               uint32_t* value) = 0;
    virtual const char* name() = 0;
};

struct CallHeader {
    uint32_t index;        // frame index within its source, from 1
    StackSource* src;
    uint32_t frameAddr;
    uint8_t hasName;
};

class StackComposite {
public:
    explicit StackComposite(IThread* thread) : thread_(thread) { headers_.reserve(16); }
    void collectHdrs();
    uint32_t getCallCount();
    void getCallHeader(uint32_t n, char* buf, uint32_t size);
    bool getCallPos(uint32_t n, uint32_t* funcStart, uint32_t* funcEnd, uint32_t* value, CodePos* pos);
    const std::vector<CallHeader>& headers() const { return headers_; }

private:
    // Adds the source's frames; answers whether its collection was complete.
    bool collect(StackSource* src, size_t before);
    bool collected_ = false;
    std::vector<CallHeader> headers_;
    IThread* thread_;
};

}  // namespace dbk
