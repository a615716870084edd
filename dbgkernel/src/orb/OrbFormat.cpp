/*
 * Turns an ORB event record into one line of text and collects the record's text pointers for
 * packing. A mask per kind tells texts from numbers, and a second choice by kind picks a format
 * text and the order of the fields it prints. The line is made by two calls of formatChecked,
 * first the kind's own part, then machine, process and thread. Both formats and the kind's name
 * come from one shared string table.
 */
#include "orb/OrbFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "DbkTrace.h"
#include "locale/LocalizedStringTable.h"
#include "locale/ResourceLibrary.h"

namespace dbk {

// Kind 2 gives 0x17, bits 0, 1, 2 and 4, so fields 5, 6, 7 and 9 are texts while 8 and 10 are
// numbers. The field lists in kindFormat must agree with these masks, or a %s meets a number and
// prints "<?>".
uint32_t orbEvTextFields(uint32_t kind) {
    switch (kind) {
        case 0: case 1: case 3: case 18: case 19: case 20: case 21: case 22: case 23: case 24: return 0x07;
        case 2: return 0x17;
        case 4: case 13: return 0x13;
        case 5: case 11: case 12: case 15: return 0x0B;
        case 6: return 0x03;
        case 9: case 16: return 0x02;
        case 14: return 0x33;
        default: return 0;
    }
}

namespace {

// Entry i holds text id i + 1, so the order is fixed: a kind's name has id 16 + kind, from 16 for
// kind 0 to 40 for kind 24.
const char* const kOrbBuiltins[40] = {
    nullptr,  // 1: not used
    "%s: request: %ld, operation %s, interface: %s, object: %s",
    "%s: request: %ld, operation %s, interface: %s, object: %s, exception: %s",
    "%s: interface: %s, object: %s",
    "%s: interface: %s, object: %s, reply: %ld",
    "%s: interface: %s, object: %s, exception: %s, exception: %s",
    "%s: interface: %s, object: %s, exception: %s",
    "%s: request: %ld, operation %s, interface: %s, object: %s, ior: %s",
    "%s: request: %ld",
    "%s: request: %ld, ior: %s",
    "%s: request: %ld, operation %s, interface: %s, object: %s, reply: %ld",
    "%s: request: %ld, operation %s, interface: %s, object: %s, reply: %ld, exception: %s",
    "%s: reason: %ld",
    "%s: interface: %s, object: %s, ior: %s",
    ", machine: %s, process: %ld, thread: %ld",
    "ClientPrepareRequest", "ClientSendRequest", "ClientSendRequestFailed", "ClientSendRequestSucceeded",
    "ClientRecieveREply", "ClientReceiveReplyFailed", "ClientExceptionOccurred", "ServerLocate",
    "ServerLocateSucceeded", "ServerLocateForwarded", "ServerLocateFailed", "ServerReceiveRequest",
    "ServerPrepareReply", "ServerSendReply", "ServerSendReplyFailed", "ServerRequestCompleted",
    "ServerExceptionOccurred", "ServerShutdown", "Bind", "BindFailed", "BindSucceeded", "Rebind",
    "RebindFailed", "RebindSucceeded", "BindExceptionOccurred",
};

// A field of the record as a formatting argument, taken by the kind's own
// field types: a text field is never printed as a number, nor the reverse.
OrbFmtArg fieldArg(const OrbEvent& ev, int n) {
    const bool text = (orbEvTextFields(ev.kind) >> (n - 5)) & 1;
    if (text) return {true, ev.field(n).str ? ev.field(n).str : "", 0};
    return {false, nullptr, int32_t(ev.field(n).num)};
}

// False for a number field as well as for a null or empty text, so an optional exception text is
// printed only when there is something in it.
bool hasText(const OrbEvent& ev, int n) {
    const OrbFmtArg a = fieldArg(ev, n);
    return a.isText && *a.text;
}

// Which text and which fields (numbers as written, 0 ends) a kind prints.
struct KindFormat {
    uint32_t text;
    int fields[7];
};

// The fields stand in the order of the format's conversions after the leading %s, which takes the
// kind's name. Kind 13 uses text 11 with fields 7, 9, 5, 6, 8: request, operation, interface,
// object, reply.
KindFormat kindFormat(const OrbEvent& ev) {
    switch (ev.kind) {
        case 0: case 1: case 3: return {2, {8, 7, 5, 6}};
        // Without an exception text, format 2 is used and the surplus field 9 goes unread.
        case 2: return {hasText(ev, 9) ? 3u : 2u, {8, 7, 5, 6, 9}};
        // The reply kinds print their own fields: interface, object, and the
        // reply or the exception text.
        case 4: return hasText(ev, 9) ? KindFormat{7, {5, 6, 9}} : KindFormat{5, {5, 6, 8}};
        case 5: return {hasText(ev, 8) ? 7u : 4u, {5, 6, 8}};
        case 6: return {4, {5, 6}};
        case 7: case 8: case 10: return {9, {5}};
        case 9: return {10, {5, 6}};
        case 11: case 15: return {2, {7, 8, 5, 6}};
        case 12: return {11, {7, 8, 5, 6, 9}};
        case 13: return {11, {7, 9, 5, 6, 8}};
        case 14: return {hasText(ev, 10) ? 12u : 11u, {7, 9, 5, 6, 8, 10}};
        case 17: return {13, {5}};
        case 18: case 19: case 20: case 21: case 22: case 23: case 24: return {14, {5, 6, 7}};
        default: return {0, {}};
    }
}

}  // namespace

LocalizedStringTable& orbTexts() {
    static LocalizedStringTable table(1, 40, kOrbBuiltins, getResourceLibrary());
    return table;
}

// Plain characters are copied, and each conversion is rebuilt as a small format of its own and
// printed into chunk, so one conversion adds at most 1099 characters.
uint32_t formatChecked(char* buffer, uint32_t size, const char* fmt, const OrbFmtArg* args, uint32_t nArgs) {
    if (!buffer || size == 0) return 0;
    std::string out;
    uint32_t next = 0;
    for (const char* p = fmt ? fmt : ""; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        // %[flags][width][.precision][h|l|ll]conversion
        const char* start = p++;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        bool star = false;
        while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '*')) star |= *p++ == '*';
        if (*p == '.') {
            ++p;
            while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '*')) star |= *p++ == '*';
        }
        // The length letters are left out of flags. The integer calls below add ll and widen the
        // value to match, so %d, %hd and %ld print the same.
        const char* lenStart = p;
        while (*p == 'h' || *p == 'l') ++p;
        const char conv = *p;
        if (conv) ++p;
        const std::string flags(start, lenStart);  // '%', flags, width, precision (short: no huge widths)
        const OrbFmtArg* a = next < nArgs ? &args[next] : nullptr;
        char chunk[1100];
        chunk[0] = 0;
        // strchr also finds the terminating zero, so a format that ends inside a conversion has to
        // be ruled out by conv first.
        const bool numConv = conv && std::strchr("diuxXc", conv);
        if (star || flags.size() > 8 || !conv || !(conv == 's' || numConv)) {
            std::snprintf(chunk, sizeof chunk, "<?>");  // a conversion no argument of ours can feed
        } else if (!a || a->isText != (conv == 's')) {
            std::snprintf(chunk, sizeof chunk, "<?>");
            // A mismatched argument is still used up, so the ones after it stay in step: "%d %s"
            // with two texts prints "<?>" and then the second text.
            if (a) ++next;
        } else {
            ++next;
            if (conv == 's') {
                std::snprintf(chunk, sizeof chunk, (flags + "s").c_str(), a->text ? a->text : "");
            } else if (conv == 'd' || conv == 'i') {
                std::snprintf(chunk, sizeof chunk, (flags + "lld").c_str(), static_cast<long long>(a->num));
            } else if (conv == 'c') {
                std::snprintf(chunk, sizeof chunk, (flags + "c").c_str(), static_cast<int>(static_cast<unsigned char>(a->num)));
            } else {
                // Going through uint32_t first makes -1 print as 4294967295 under %u instead of as
                // a 64-bit value.
                std::snprintf(chunk, sizeof chunk, (flags + "ll" + conv).c_str(),
                              static_cast<unsigned long long>(static_cast<uint32_t>(a->num)));
            }
        }
        out += chunk;
        if (out.size() >= size) break;
    }
    const uint32_t n = uint32_t(std::min<size_t>(out.size(), size - 1));
    std::memcpy(buffer, out.data(), n);
    buffer[n] = 0;
    return n;
}

char* formatOrbEvent(const OrbEvent& ev, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return buffer;
    buffer[0] = 0;
    const KindFormat kf = kindFormat(ev);
    if (kf.text == 0) {
        DBK_ASSERT_TEXT("!\"unknown orb event type\"");
        return buffer;
    }
    LocalizedStringTable& texts = orbTexts();
    OrbFmtArg args[8];
    uint32_t n = 0;
    args[n++] = {true, texts.get(16 + ev.kind), 0};
    for (int fieldNo : kf.fields)
        if (fieldNo) args[n++] = fieldArg(ev, fieldNo);
    const uint32_t len = formatChecked(buffer, size, texts.get(kf.text), args, n);
    const OrbFmtArg suffix[3] = {{true, ev.machine ? ev.machine : "", 0},
                                 {false, nullptr, int32_t(ev.pid)},
                                 {false, nullptr, int32_t(ev.tid)}};
    // len is at most size - 1, so at least one byte is left here; when the first part filled the
    // buffer, only the terminator is written again.
    formatChecked(buffer + len, size - len, texts.get(15), suffix, 3);
    return buffer;
}

OrbEvStrings::OrbEvStrings(OrbEvent& ev) {
    if (!ev.machine) ev.machine = "";
    // Slots hold the addresses of the record's own pointers, so ev must stay in place for as long
    // as the slots are used.
    slots[count++] = {&ev.machine, 0};
    const uint32_t mask = orbEvTextFields(ev.kind);
    for (int n = 5; n <= 10; ++n) {
        if (!((mask >> (n - 5)) & 1)) continue;
        if (count == ORBEV_MAX_EVSTRS) {
            DBK_ASSERT_TEXT("nEvStrs <= ORBEV_MAX_EVSTRS");
            break;
        }
        if (!ev.field(n).str) ev.field(n).str = "";
        slots[count++] = {&ev.field(n).str, 0};
    }
}

}  // namespace dbk
