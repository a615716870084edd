// The disassembler cursor; see Disassembler.h.
#include "Disassembler.h"

#include <cstring>

#include "DbkTrace.h"

namespace dbk {

namespace {

DbkAddr fromWire(const uint32_t w[2]) {
    DbkAddr a;
    a.set(w);
    return a;
}

// Accepts a null out, so a caller can move the cursor without asking for the address; the decoder
// call in the argument has run by then.
void put(uint32_t out[2], const DbkAddr& a) {
    if (out) a.toWire(out);
}

// Turns negative sizes into 0; a plain cast would make -1 the largest size_t and lift the bound on
// the buffer.
size_t bufSize(int32_t size) { return size > 0 ? size_t(size) : 0; }

}  // namespace

IInterface* IDisasm::findInterface(const Guid& iid) {
    return iid == IDbkDisasm::IID ? static_cast<IDbkDisasm*>(this) : nullptr;
}

// decoder_ is built before process_ and thread_ are set, which works because Client's constructor
// only stores the owner pointer.
Disassembler::Disassembler(DisasmProcess* process, DisasmThread* thread)
    : decoder_(this), process_(process), thread_(thread) {}

// ---- client operations ----

const uint8_t* Disassembler::Client::readCode(const DbkAddr& address, uint32_t* count) {
    // count carries the wanted size in and the size read out, capped at the 16 bytes of code_.
    // That covers the longest x86 instruction, 15 bytes. The returned pointer refers to code_, so
    // the next read overwrites it.
    uint32_t want = *count > sizeof code_ ? uint32_t(sizeof code_) : *count;
    *count = 0;
    if (address.kind == DbkAddr::EMPTY || !owner_->process_) return nullptr;
    uint32_t got = owner_->process_->readMemory(address, code_, want);
    *count = got > want ? want : got;
    return *count ? code_ : nullptr;
}

uint32_t Disassembler::Client::registerValue(int number) {
    // A cursor made for the process has no thread, and its registers read as 0.
    return owner_->thread_ ? owner_->thread_->registerValue(number) : 0;
}

bool Disassembler::Client::codeReadable() {
    return owner_->process_ && owner_->process_->codeReadable();
}

bool Disassembler::Client::symbolName(const DbkAddr& address, int, char* buf, size_t size) {
    DisasmProcess* p = owner_->process_;
    if (!p || !address.isCode() || size == 0) return false;
    // The IDE's own text has priority; the thunk check and the nearest symbol are used only when
    // it gives none.
    if (p->addrToString(address, buf, size)) return true;
    // An import thunk (jmp dword ptr [slot]) is named by its slot's symbol.
    uint8_t thunk[6];
    // Starts as the address itself, so code that is not a thunk is looked up directly. Bytes FF 25
    // 10 20 40 00 change it to 0x00402010. The length test comes first so that a short read never
    // has its unset bytes examined.
    uint32_t target = address.offset;
    if (p->readMemory(address, thunk, 6) == 6 && thunk[0] == 0xFF && thunk[1] == 0x25)
        std::memcpy(&target, thunk + 2, 4);  // little-endian host and debuggee
    return p->nearestSymbol(target, buf, size);
}

const char* Disassembler::Client::hexPrefix() {
    return owner_->process_ ? owner_->process_->hexConstOption() : nullptr;
}

// ---- IDbkDisasm ----

int32_t Disassembler::IsValid(int32_t* valid) {
    *valid = decoder_.isValid() ? 1 : 0;
    return 0;
}

int32_t Disassembler::GetXferAddr(uint32_t addr[2]) {
    put(addr, decoder_.xferAddr());
    return 0;
}

int32_t Disassembler::GetNextAddr(uint32_t addr[2]) {
    put(addr, decoder_.nextAddr());
    return 0;
}

int32_t Disassembler::GetPrevAddr(int32_t* count, uint32_t addr[2]) {
    // A null count means one instruction back.
    int n = count ? *count : 1;
    put(addr, decoder_.prevAddr(n));
    return 0;
}

int32_t Disassembler::GetNumArgs(int32_t* count) {
    *count = decoder_.numArgs();
    return 0;
}

int32_t Disassembler::GetLength(int32_t* length) {
    *length = decoder_.length();
    return 0;
}

int32_t Disassembler::IsConditional(int32_t* flag) {
    *flag = decoder_.isConditional() ? 1 : 0;
    return 0;
}

int32_t Disassembler::IsCallLike(int32_t* flag) {
    *flag = decoder_.isCallLike() ? 1 : 0;
    return 0;
}

int32_t Disassembler::GetPrefix(char* buf, int32_t size, char** text) {
    decoder_.prefixText(buf, bufSize(size));
    // text receives the caller's own buffer, so nothing has to be freed and the text lives as long
    // as buf does.
    if (text) *text = buf;
    return 0;
}

int32_t Disassembler::GetMnemonic(char* buf, int32_t size, char** text) {
    decoder_.mnemonicText(buf, bufSize(size));
    if (text) *text = buf;
    return 0;
}

int32_t Disassembler::GetArguments(char* buf, int32_t size, char** text) {
    decoder_.argumentsText(buf, bufSize(size));
    if (text) *text = buf;
    return 0;
}

int32_t Disassembler::GetArgString(int32_t index, char* buf, int32_t size, char** text) {
    decoder_.argText(index, buf, bufSize(size));
    if (text) *text = buf;
    return 0;
}

int32_t Disassembler::GetArgValue(uint32_t a, uint32_t b, uint32_t* value) {
    *value = decoder_.argValue(a, b);
    return 0;
}

int32_t Disassembler::GetMemoryOperand(uint32_t* value, uint32_t* size, int32_t* found) {
    *value = 0;
    *size = 0;
    *found = 0;
    // Without a thread the registers would read as 0 and an operand built on them would get a
    // false address, so found stays 0 and the decoder is not asked.
    if (thread_ && decoder_.memoryOperand(value, size)) *found = 1;
    return 0;
}

int32_t Disassembler::GetDisassemblyAt(const uint32_t addr[2], char* buf, int32_t size, char** text) {
    // Runs on the cursor's own decoder_, not a separate one, so it shares the code_ buffer with
    // the other calls.
    formatAt(fromWire(addr), buf, bufSize(size));
    if (text) *text = buf;
    return 0;
}

int32_t Disassembler::ToNext(uint32_t addr[2]) {
    put(addr, decoder_.toNext());
    return 0;
}

int32_t Disassembler::ToPrev(uint32_t addr[2]) {
    put(addr, decoder_.toPrev());
    return 0;
}

int32_t Disassembler::ToTarget(uint32_t addr[2]) {
    put(addr, decoder_.toTarget());
    return 0;
}

int32_t Disassembler::ToAddress(const uint32_t in[2], uint32_t out[2]) {
    // The input is converted before out is written, so both may be the same array.
    put(out, decoder_.toAddress(fromWire(in)));
    return 0;
}

int32_t Disassembler::IsConditionTrue(int32_t* flag) {
    // Callers should ask IsConditional first; any other instruction trips this assertion.
    if (!decoder_.isConditional()) DBK_ASSERT_TEXT("IsConditional()");
    *flag = decoder_.isConditionTrue() ? 1 : 0;
    return 0;
}

char* Disassembler::formatAt(const DbkAddr& address, char* buf, size_t size) {
    return decoder_.format(address, buf, size);
}

}  // namespace dbk
