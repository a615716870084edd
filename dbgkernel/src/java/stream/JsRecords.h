// The records that cross the stream: classes, methods, fields and locals,
// threads, frames and values. The agent writes them, the kernel reads them;
// one definition serves both. Counts read from the stream are bounded by the
// data that is left before anything is allocated.
#pragma once

#include <cstdint>
#include <vector>

#include "JsStream.h"

namespace jvmdbk {

inline constexpr uint32_t kNotLoaded = 0xFFFFFFFFu;  // count of fields or locals not collected

// JSVarData: one field or local variable. In memory the flags are 1 array,
// 4 object, 8 local (the stream's bits 0, 1, 2), 2 = owns its strings.
struct JSVarData {
    enum : uint32_t { Array = 1, OwnsStrings = 2, Object = 4, Local = 8 };
    uint32_t flags = 0;
    const char* name = "";
    const char* sig = "";
    uint64_t start = ~0ull;     // locals: first live location; fields: all ones
    uint32_t length = ~0u;      // locals: live code bytes; fields: all ones
    uint32_t slot = ~0u;        // locals: frame slot; fields: -1
    uint32_t access = 0;        // fields: modifiers
    uint32_t field = 0;         // fields: the VM's field id
    uint32_t extra = 0;         // written 0, kept

    // Array and object bits from the signature ([ array, L object).
    void setFlagsFromSignature();
    uint32_t key() const { return (flags & Local) ? slot : field; }
    void write(JsStreamWriter& s) const;
    bool read(JsStreamReader& s);
    static constexpr uint32_t kMinBytes = 4 + 4 + 4 + 8 + 4 * 6;
};

struct JSLineEntry {
    uint64_t location = 0;
    uint32_t line = 0;
};

struct JSMethodData {
    const char* name = "";
    const char* sig = "";
    uint32_t id = 0;
    uint32_t access = 0;
    uint32_t nLines = 0;              // kNotLoaded: the line table was not read
    std::vector<JSLineEntry> lines;
    uint32_t nLocals = kNotLoaded;
    std::vector<JSVarData> locals;
    bool ownsStrings = false;

    uint32_t key() const { return id; }
    void write(JsStreamWriter& s) const;
    bool read(JsStreamReader& s);
    static constexpr uint32_t kMinBytes = 4 + 4 + 4 + 4 + 4 + 4;
};

struct JSClassData {
    uint8_t notPrepared = 0;
    uint8_t isInterface = 0;
    uint32_t classRef = 0;
    uint32_t superRef = 0;
    const char* sig = "";
    const char* source = "";
    std::vector<JSMethodData> methods;
    uint32_t nFields = kNotLoaded;
    std::vector<JSVarData> fields;
    bool ownsStrings = false;

    void write(JsStreamWriter& s) const;
    bool read(JsStreamReader& s);
    static constexpr uint32_t kMinBytes = 1 + 1 + 4 + 4 + 4 + 4 + 4 + 4;
};

struct JSThreadData {
    uint32_t threadRef = 0;
    const char* name = "";
    const char* group = "";
    uint32_t daemon = 0;
    uint32_t osTid = 0;
    bool ownsStrings = false;

    void write(JsStreamWriter& s) const;
    bool read(JsStreamReader& s);
    static constexpr uint32_t kMinBytes = 4 + 4 + 4 + 4 + 4;
};

struct JSFrameData {
    uint32_t frame = 0;
    uint32_t classRef = 0;
    uint32_t method = 0;
    uint64_t location = 0;

    void write(JsStreamWriter& s) const;
    bool read(JsStreamReader& s);
    static constexpr uint32_t kMinBytes = 20;
};

struct JSValueData {
    uint64_t value = 0;
    uint32_t classRef = 0;  // runtime class of a non-null object value, else 0

    void write(JsStreamWriter& s) const;
    bool read(JsStreamReader& s);
    static constexpr uint32_t kMinBytes = 12;
};

}  // namespace jvmdbk
