// The x86 decoder front: decodes one 32-bit or 16-bit instruction of the
// debuggee at a time, formats it as lower-case Intel text and answers what run
// control asks of it (length, transfer target, conditional, call-like,
// memory operand). Code, registers and names come through the client
// operations, which the owner implements.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DbkRecords.h"

namespace dbk {

class InstrDesc;

// The decoded instruction.
struct DecodedInstr {
    InstrDesc* client = nullptr;
    DbkAddr address;
    uint16_t length = 0;
    bool valid = false;
    int16_t mnemonic = 0;
    int8_t nops = 0;
    uint8_t ops[3] = {0, 0, 0};
    uint8_t sizes = 0;       // bits 0-2 displacement code, 3-5 immediate code, 6 ModRM follows
    uint8_t xfer = 0;        // transfer class
    uint8_t behav = 0;       // behaviour bits
    uint8_t mode = 0;        // bits 0-2 segment override, 3-5 lock/rep class, 6 op32, 7 addr32
    uint8_t prefixBits = 0;
    uint16_t opcode = 0;
    uint8_t opcode2 = 0;
    uint8_t modrm = 0, sib = 0;
    int32_t disp = 0;        // also the offset of a far pointer or a memory offset
    int32_t imm = 0;         // also the segment of a far pointer
    int32_t imm2 = 0;        // enter's second (8-bit) immediate
    uint32_t sizeWordWanted = 0;
};

class InstrDesc {
public:
    InstrDesc();
    virtual ~InstrDesc() = default;
    InstrDesc(const InstrDesc&) = delete;
    InstrDesc& operator=(const InstrDesc&) = delete;

    // ---- client operations ----
    // Up to *count bytes of code at address; *count set to the number read.
    // Null or a count of 0 means unreadable.
    virtual const uint8_t* readCode(const DbkAddr& address, uint32_t* count) = 0;
    // Register 1-8 al..bh, 9-16 ax..di, 17-24 eax..edi.
    virtual uint32_t registerValue(int number) = 0;
    // Not used by the decoder.
    virtual bool codeReadable() = 0;
    // Start of the code region a backward search may begin in.
    virtual DbkAddr regionStart(const DbkAddr& address) = 0;
    // A symbolic text for an address; false when there is none.
    virtual bool symbolName(const DbkAddr& address, int segment, char* buf, size_t size) = 0;
    // Prefix of hexadecimal numbers; null means "0x".
    virtual const char* hexPrefix() = 0;

    // ---- decoding ----
    // Decodes the instruction at address, which becomes current. Answers its
    // length, or 0 when nothing could be read or the bytes are no instruction.
    uint32_t decodeAt(const DbkAddr& address);
    bool isValid() const { return instr_->valid; }
    DbkAddr currentAddr() const { return instr_->address; }
    DbkAddr nextAddr() const;
    // The address count instructions before the current one; the current
    // instruction is afterwards the last one the search decoded.
    DbkAddr prevAddr(int& count);
    // Transfer target; the empty address when there is none.
    DbkAddr xferAddr();
    uint8_t xferClass() const { return instr_->xfer; }
    int numArgs() const { return instr_->nops; }
    int length() const { return instr_->length; }
    bool isConditional() const { return instr_->behav & 0x01; }
    bool isCallLike() const { return instr_->behav & 0x02; }
    bool isConditionTrue() const { return false; }

    // ---- texts (cut to the buffer, zero-terminated) ----
    char* prefixText(char* buf, size_t size) const;
    char* mnemonicText(char* buf, size_t size) const;
    char* argumentsText(char* buf, size_t size);
    char* argText(int index, char* buf, size_t size);
    // Not served: reports an internal error and answers 0.
    uint32_t argValue(uint32_t a, uint32_t b);
    // The first operand that names memory: its address and size in bytes.
    bool memoryOperand(uint32_t* value, uint32_t* size);
    // Decodes at address and writes the whole line; a buffer too small for
    // the line plus three characters is left as it was.
    char* format(const DbkAddr& address, char* buf, size_t size);

    DbkAddr toNext();
    DbkAddr toPrev();
    DbkAddr toTarget();
    DbkAddr toAddress(const DbkAddr& address);

    const DecodedInstr& instr() const { return *instr_; }

    // Address arithmetic: 16-bit kinds wrap at 0x10000.
    static DbkAddr addOffset(const DbkAddr& a, int64_t delta);

private:
    void opText(int index, char* out, size_t size);
    void modrmText(int kind, char* out, size_t size);
    bool effectiveAddress(bool forTarget, uint32_t* out);
    const char* hex() { const char* p = hexPrefix(); return p ? p : "0x"; }

    DecodedInstr decoded_;
    DecodedInstr* instr_ = &decoded_;
};

}  // namespace dbk
