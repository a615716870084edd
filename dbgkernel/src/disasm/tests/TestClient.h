// A decoder client over a byte buffer at a base address, with settable
// registers and no symbol names. Every readCode answers a fresh heap block
// of exactly the bytes it hands out, so a read past them is caught by
// AddressSanitizer.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "InstrDesc.h"

namespace dbktest {

class BufferClient : public dbk::InstrDesc {
public:
    BufferClient(std::vector<uint8_t> bytes = {}, uint32_t base = 0x1000)
        : bytes_(std::move(bytes)), base_(base) {}

    void setBytes(std::vector<uint8_t> bytes, uint32_t base = 0x1000) {
        bytes_ = std::move(bytes);
        base_ = base;
    }
    void setReg(int n, uint32_t v) { regs_[n] = v; }
    // Memory outside the code buffer (for indirect targets).
    void poke32(uint32_t addr, uint32_t v) {
        for (int i = 0; i < 4; ++i) extra_[addr + i] = uint8_t(v >> (8 * i));
    }

    const uint8_t* readCode(const dbk::DbkAddr& a, uint32_t* count) override {
        uint32_t want = *count;
        *count = 0;
        if (a.kind == dbk::DbkAddr::EMPTY) return nullptr;
        std::vector<uint8_t> got;
        for (uint32_t i = 0; i < want; ++i) {
            uint32_t p = a.offset + i;
            if (p >= base_ && p - base_ < bytes_.size())
                got.push_back(bytes_[p - base_]);
            else if (extra_.count(p))
                got.push_back(extra_[p]);
            else
                break;
        }
        if (got.empty()) return nullptr;
        block_.reset(new uint8_t[got.size()]);
        std::memcpy(block_.get(), got.data(), got.size());
        *count = uint32_t(got.size());
        return block_.get();
    }
    uint32_t registerValue(int n) override { return regs_.count(n) ? regs_[n] : 0; }
    bool codeReadable() override { return true; }
    dbk::DbkAddr regionStart(const dbk::DbkAddr& a) override { return a; }
    bool symbolName(const dbk::DbkAddr&, int, char*, size_t) override { return false; }
    const char* hexPrefix() override { return nullptr; }

    dbk::DbkAddr at(uint32_t off, uint8_t kind = dbk::DbkAddr::FLAT32, uint16_t seg = 0) const {
        dbk::DbkAddr a;
        a.offset = off;
        a.kind = kind;
        a.segment = seg;
        return a;
    }
    std::string line(uint32_t off, uint8_t kind = dbk::DbkAddr::FLAT32) {
        char buf[1200] = {};
        format(at(off, kind), buf, sizeof buf);
        return buf;
    }
    uint32_t base() const { return base_; }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    uint32_t base_;
    std::map<int, uint32_t> regs_;
    std::map<uint32_t, uint8_t> extra_;
    std::unique_ptr<uint8_t[]> block_;
};

}  // namespace dbktest
