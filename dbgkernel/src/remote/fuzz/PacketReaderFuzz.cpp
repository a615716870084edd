// Fuzz target: the client's reading of what a remote debug server sends. The
// input is the byte stream, fed to the reader in chunks whose sizes come from
// the input itself; every message that passes the checks has each of its
// fields read as a word, a string and a buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "RPacket.h"
#include "RPacketReader.h"

using namespace dbk::remote;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RPacketReader reader;
    size_t pos = 0;
    unsigned sink = 0;
    while (pos < size) {
        size_t chunk = 1 + data[pos] % 97;
        if (chunk > size - pos) chunk = size - pos;
        reader.feed(data + pos, chunk);
        pos += chunk;
        RPacket m;
        std::string err;
        RPacketReader::Result r;
        while ((r = reader.next(m, err)) == RPacketReader::MESSAGE) {
            uint32_t fixed = m.fixedSize();
            for (uint32_t off = 0; off < fixed + 64; off += 4) {
                sink += m.word(off);
                if (const char* s = m.str(off)) sink += static_cast<unsigned char>(s[0]);
                size_t len = 0;
                if (const uint8_t* b = m.buf(off, len)) sink += b[len - 1];
            }
            RPacket mine = RPacket::request(RO_PROC, RT_PROC_GETMEM, 0, 64);
            mine.takeReply(std::move(m));
            size_t len = 0;
            if (const uint8_t* b = mine.buf(48, len)) sink += b[len - 1];
            sink += mine.word(60);
        }
        if (r == RPacketReader::MALFORMED) break;
    }
    return static_cast<int>(sink & 0);
}
