// The disassembler cursor handed to the IDE's CPU view (IDbkDisasm): it
// stands on one decoded instruction of a debuggee process, moves forwards,
// backwards and to transfer targets, and gives the instruction's parts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ComImpl.h"
#include "DbkRecords.h"
#include "InstrDesc.h"

namespace dbk {

// Addresses cross the interface in their 8-byte wire form (DbkAddr::toWire).
struct IDbkDisasm : IInterface {
    static constexpr Guid IID = {0x6b1f3a40, 0x5c2e, 0x4d8a, {0x9e, 0x21, 0x3d, 0x47, 0x0a, 0xc5, 0x18, 0x62}};
    virtual int32_t IsValid(int32_t* valid) = 0;
    virtual int32_t GetXferAddr(uint32_t addr[2]) = 0;
    virtual int32_t GetNextAddr(uint32_t addr[2]) = 0;
    virtual int32_t GetPrevAddr(int32_t* count, uint32_t addr[2]) = 0;
    virtual int32_t GetNumArgs(int32_t* count) = 0;
    virtual int32_t GetLength(int32_t* length) = 0;
    virtual int32_t IsConditional(int32_t* flag) = 0;
    virtual int32_t IsCallLike(int32_t* flag) = 0;
    virtual int32_t GetPrefix(char* buf, int32_t size, char** text) = 0;
    virtual int32_t GetMnemonic(char* buf, int32_t size, char** text) = 0;
    virtual int32_t GetArguments(char* buf, int32_t size, char** text) = 0;
    virtual int32_t GetArgString(int32_t index, char* buf, int32_t size, char** text) = 0;
    virtual int32_t GetArgValue(uint32_t a, uint32_t b, uint32_t* value) = 0;
    virtual int32_t GetMemoryOperand(uint32_t* value, uint32_t* size, int32_t* found) = 0;
    virtual int32_t GetDisassemblyAt(const uint32_t addr[2], char* buf, int32_t size, char** text) = 0;
    virtual int32_t ToNext(uint32_t addr[2]) = 0;
    virtual int32_t ToPrev(uint32_t addr[2]) = 0;
    virtual int32_t ToTarget(uint32_t addr[2]) = 0;
    virtual int32_t ToAddress(const uint32_t in[2], uint32_t out[2]) = 0;
    virtual int32_t IsConditionTrue(int32_t* flag) = 0;
};

// What a cursor needs of its debuggee process (served by the kernel core's
// process object).
class DisasmProcess {
public:
    // Reads up to count bytes of debuggee memory, with the bytes that
    // breakpoints replaced shown as they were; answers the number read.
    virtual uint32_t readMemory(const DbkAddr& address, uint8_t* buf, uint32_t count) = 0;
    // Whether the process type is not 0.
    virtual bool codeReadable() = 0;
    // The IDE's addrToString; false when there are no client callbacks or
    // they give no text.
    virtual bool addrToString(const DbkAddr& address, char* buf, size_t size) = 0;
    // The nearest symbol name of a flat address; false when the process has
    // no debuggee or knows none.
    virtual bool nearestSymbol(uint32_t address, char* buf, size_t size) = 0;
    // The process option text DISASM_HEX_CONST_OPTION, null when not set.
    virtual const char* hexConstOption() = 0;

protected:
    virtual ~DisasmProcess() = default;
};

// What a cursor made for a thread reads of it.
class DisasmThread {
public:
    // Register 1-24 of the thread's context (see InstrDesc::registerValue).
    virtual uint32_t registerValue(int number) = 0;

protected:
    virtual ~DisasmThread() = default;
};

// Base of the kernel's cursors: the IDbkDisasm face with the COM object base.
class IDisasm : public ComImpl, public IDbkDisasm {
public:
    HRESULT QueryInterface(const Guid& iid, void** o) override { return ComImpl::QueryInterface(iid, o); }
    uint32_t AddRef() override { return ComImpl::AddRef(); }
    uint32_t Release() override { return ComImpl::Release(); }
    IInterface* findInterface(const Guid& iid) override;
};

class Disassembler : public IDisasm {
public:
    // thread: null for a cursor made for the process (no registers).
    Disassembler(DisasmProcess* process, DisasmThread* thread = nullptr);

    int32_t IsValid(int32_t* valid) override;
    int32_t GetXferAddr(uint32_t addr[2]) override;
    int32_t GetNextAddr(uint32_t addr[2]) override;
    int32_t GetPrevAddr(int32_t* count, uint32_t addr[2]) override;
    int32_t GetNumArgs(int32_t* count) override;
    int32_t GetLength(int32_t* length) override;
    int32_t IsConditional(int32_t* flag) override;
    int32_t IsCallLike(int32_t* flag) override;
    int32_t GetPrefix(char* buf, int32_t size, char** text) override;
    int32_t GetMnemonic(char* buf, int32_t size, char** text) override;
    int32_t GetArguments(char* buf, int32_t size, char** text) override;
    int32_t GetArgString(int32_t index, char* buf, int32_t size, char** text) override;
    int32_t GetArgValue(uint32_t a, uint32_t b, uint32_t* value) override;
    int32_t GetMemoryOperand(uint32_t* value, uint32_t* size, int32_t* found) override;
    int32_t GetDisassemblyAt(const uint32_t addr[2], char* buf, int32_t size, char** text) override;
    int32_t ToNext(uint32_t addr[2]) override;
    int32_t ToPrev(uint32_t addr[2]) override;
    int32_t ToTarget(uint32_t addr[2]) override;
    int32_t ToAddress(const uint32_t in[2], uint32_t out[2]) override;
    int32_t IsConditionTrue(int32_t* flag) override;

    // Decodes and formats the instruction at address.
    char* formatAt(const DbkAddr& address, char* buf, size_t size);
    InstrDesc& decoder() { return decoder_; }

private:
    // The decoder's client operations, served by the process and thread.
    class Client : public InstrDesc {
    public:
        explicit Client(Disassembler* owner) : owner_(owner) {}
        const uint8_t* readCode(const DbkAddr& address, uint32_t* count) override;
        uint32_t registerValue(int number) override;
        bool codeReadable() override;
        DbkAddr regionStart(const DbkAddr& address) override { return address; }
        bool symbolName(const DbkAddr& address, int segment, char* buf, size_t size) override;
        const char* hexPrefix() override;

    private:
        Disassembler* owner_;
        uint8_t code_[16] = {};
    };

    Client decoder_;
    DisasmProcess* process_;
    DisasmThread* thread_;
};

}  // namespace dbk
