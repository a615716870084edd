// A native inspector: one inspection (an expression or a frame's locals) held
// by the evaluator library as a block. Requests that fill it run through the
// host's evaluation thread; the accessors ask the library directly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "IInspect.h"

namespace dbk {

class DbEval32;
class NativeEvaluator;

class Inspect32 final : public IInspect {
public:
    Inspect32(IThread* thread, NativeEvaluator* host);
    ~Inspect32() override;

    // The requests W32Thread makes.
    void inspect(const std::string& text, CodePos pos, uint32_t context);
    void inspectLocals(CodePos pos, uint32_t context);
    void subInspect(Inspect32* parent, uint32_t kind, uint32_t index);
    bool valid() const { return !invalid_; }

    HRESULT inspkind(uint32_t* kind) override;
    HRESULT flags(uint32_t* flags) override;
    HRESULT memberCount(uint32_t* count) override;
    HRESULT propertyCount(uint32_t* count) override;
    HRESULT methodCount(uint32_t* count) override;
    HRESULT titleLine(const char** text) override;
    HRESULT typeName(const char** text) override;
    HRESULT address(uint32_t* addr) override;
    HRESULT value(const char** text) override;
    HRESULT originalString(const char** text) override;
    HRESULT errStr(const char** text) override;
    HRESULT setInspectRange(uint32_t first, uint32_t count) override;
    HRESULT inspectRangeStartIndex(uint32_t* index) override;
    HRESULT objectSourcePos(CodePos* pos) override;
    HRESULT getMember(uint32_t n, const char** name, const char** type, const char** text, uint32_t* w1,
                      uint32_t* w2, uint32_t* w3, uint32_t* status, DbkRc* rc) override;
    HRESULT getProperty(uint32_t n, const char** name, const char** type, const char** text, uint32_t* w,
                        uint32_t* status, DbkRc* rc) override;
    HRESULT getMeth(uint32_t n, uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5,
                    uint32_t* result) override;
    HRESULT inspRc(uint32_t* value) override;
    HRESULT refreshInspector(uint32_t* status) override;
    HRESULT verifyInspector(uint32_t* result) override;
    HRESULT changeInspectValue(uint32_t index, const char* text, uint32_t* status, DbkRc* rc) override;
    HRESULT changePropertyValue(uint32_t index, const char* text, uint32_t* status, DbkRc* rc) override;
    HRESULT setOptions(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t* result) override;
    HRESULT setDisplayFlags(uint32_t flags, uint32_t* result) override;

private:
    bool blockInit();
    void invalidate();
    bool hostFor(CodePos& pos);
    class DbEval32* lib();
    // Binds the owning thread's registers and runs op on the evaluation
    // thread; apply gets op's answer once the library has returned. With
    // deferrable, a call the library makes into the program runs under the
    // process's event handling: the request is then pending (apply comes
    // later, and the result word becomes success). Otherwise such a call is
    // answered as not completed.
    DbkRc request(std::function<int(DbEval32*)> op, std::function<void(int)> apply, bool deferrable);

    NativeEvaluator* host_;
    uint32_t block_ = 0;
    bool invalid_ = false;
    int32_t inspRc_ = 0;
};

}  // namespace dbk
