/*
 * Turns the "debug[n]." lines of a project file into breakpoints, context trees and floating watch
 * windows, and turns one tree's settings back into such lines. TDebugLines indexes the raw lines
 * once in its constructor; ReadProjectSetting then probes it for the numbered keys of one node and
 * hands each pane or floater to ReadTree. A numbered list must start at 0 and have no gap, since
 * reading ends at the first entry that is missing or empty. WriteTreeLines and ReadTree share
 * their key names, so a key changed in one must change in the other.
 */
#include "ide/debugger/DebugSettings.h"

#include <cctype>
#include <charconv>

namespace ide::debugger {

// "jdk" last: the JDK's own loaders and internals live there since JDK 9, so
// Trace Into at a "new" goes to the constructor, not into the class loader.
const char* const kDefaultNoStepPackages =
    "java,javax,sun,com.sun,com.corvane.twcl,com.corvane.sql,com.corvane.dbloom,com.corvane.keepstore,com.corvane.dq,"
    "com.tessarine,org.omg,com.halvorn.kestrix,jdk";

namespace {
std::string Lower(std::string s) {
    // The cast is needed because tolower is undefined for negative values, which bytes from 0x80
    // up can be in a plain char.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// Strips control characters as well as blanks; a text made of nothing else gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}
}  // namespace

// A null other never matches. height and shown take no part, so two panes that differ only in
// height compare equal.
bool TContextTreeSettings::SameAs(const TContextTreeSettings* o) const {
    return o && flags == o->flags && varTyA == o->varTyA && varTyB == o->varTyB && varTyC == o->varTyC &&
           left == o->left && top == o->top && width == o->width && boxHeight == o->boxHeight && watches == o->watches;
}

// Bits beyond the masks are dropped silently: 9 bits stay for each VarTy set and 11 for the flags.
// Bounds, watches and shown keep their values.
void TContextTreeSettings::Set(uint16_t a, uint16_t b, uint16_t c, int32_t h, uint16_t f) {
    varTyA = a & 0x1FF;
    varTyB = b & 0x1FF;
    varTyC = c & 0x1FF;
    height = h;
    flags = f & 0x7FF;
}

TDebugLines::TDebugLines(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        if (l.size() < 7 || Lower(l.substr(0, 6)) != "debug[") continue;
        size_t cb = l.find(']');
        size_t eq = l.find('=');
        // The first '=' is the separator, so a value may hold further ones. If it comes before the
        // bracket, the line is skipped.
        if (cb == std::string::npos || eq == std::string::npos || eq < cb) continue;
        std::string node = Trim(l.substr(6, cb - 6));
        std::string key = l.substr(cb + 1, eq - cb - 1);
        if (!key.empty() && key[0] == '.') key.erase(0, 1);
        // "Debug[3].bp0SrcLine=12" is stored as "3.bp0srcline" with the value "12". Of duplicate
        // keys emplace keeps the first, and the value keeps its surrounding blanks.
        values_.emplace(node + "." + Lower(Trim(key)), l.substr(eq + 1));
    }
}

bool TDebugLines::Find(int node, const std::string& key, std::string& value) const {
    auto it = values_.find(std::to_string(node) + "." + Lower(key));
    if (it == values_.end()) return false;
    value = it->second;
    return true;
}

// A missing key and an empty value both give "", and the reading loops take either as the end of a
// list.
std::string TDebugLines::Text(int node, const std::string& key) const {
    std::string v;
    Find(node, key, v);
    return v;
}

bool TDebugLines::Number(int node, const std::string& key, int32_t& value) const {
    std::string v;
    if (!Find(node, key, v)) return false;
    v = Trim(v);
    int32_t n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // from_chars skips no blanks, hence the trim before it. It must also use up the whole text, so
    // "12x", "+5" and a number beyond 32 bits all fail and leave value untouched.
    if (ec != std::errc() || p != v.data() + v.size() || v.empty()) return false;
    value = n;
    return true;
}

std::string Cut255(std::string text) {
    if (text.size() > 255) text.resize(255);
    return text;
}

namespace {
// The "Height" key fills boxHeight for a floater but height for a docked pane, so the floater
// argument must match the one used when writing.
void ReadTree(const TDebugLines& lines, int node, const std::string& k, TContextTreeSettings& s, bool floater) {
    int32_t v = 0;
    // A key that is missing or not a number keeps its default: one bad key
    // never costs the rest of the project's debugger lines.
    if (floater) {
        if (lines.Number(node, k + "Left", v)) s.left = v;
        if (lines.Number(node, k + "Top", v)) s.top = v;
        if (lines.Number(node, k + "Width", v)) s.width = v;
        if (lines.Number(node, k + "Height", v)) s.boxHeight = v;
    } else if (lines.Number(node, k + "Height", v)) {
        s.height = v;
    }
    // Masking brings any stored number into range instead of rejecting it: -1 becomes 2047 here
    // and 511 for the VarTy sets.
    if (lines.Number(node, k + "Flags", v)) s.flags = uint16_t(v & 0x7FF);
    if (lines.Number(node, k + "VarTyA", v)) s.varTyA = uint16_t(v & 0x1FF);
    if (lines.Number(node, k + "VarTyB", v)) s.varTyB = uint16_t(v & 0x1FF);
    if (lines.Number(node, k + "VarTyC", v)) s.varTyC = uint16_t(v & 0x1FF);
    for (int w = 0;; ++w) {
        std::string t = lines.Text(node, k + "Watch" + std::to_string(w));
        if (t.empty()) break;
        s.watches.push_back(t);
    }
}
}  // namespace

std::unique_ptr<TDebugProjectSetting> ReadProjectSetting(const TDebugLines& lines, int node) {
    auto s = std::make_unique<TDebugProjectSetting>();
    s->nodeNumber = node;
    for (int n = 0;; ++n) {
        std::string k = "bp" + std::to_string(n);
        // The bare key, such as "bp0", is only a marker: it must be non-empty, but its content is
        // not looked at.
        if (lines.Text(node, k).empty()) break;
        TBreakpointLocation loc;
        int32_t v = 0;
        // Without a numeric BPT the kind keeps its default. The kind then decides whether the
        // exception keys or the source keys are read.
        if (lines.Number(node, k + "BPT", v)) loc.kind = v != 0 ? kBpException : kBpSource;
        if (loc.kind == kBpException) {
            loc.className = Cut255(lines.Text(node, k + "XType"));
            if (lines.Number(node, k + "XEvents", v)) loc.throwKind = IntToHandlerType(v);
            if (lines.Number(node, k + "XHType", v)) loc.handling = uint8_t(v);
        } else {
            loc.source.fileName = Cut255(lines.Text(node, k + "SrcFile"));
            if (lines.Number(node, k + "SrcLine", v)) {
                loc.source.line = v;
                loc.loadLine = v;
            }
        }
        // The flags compare with exactly "true"; "True" or a trailing blank reads as false, since
        // Text does not trim.
        auto bp = std::make_unique<MyBreakpoint>(loc, nullptr, false, lines.Text(node, k + "Enabled") == "true");
        bp->name = lines.Text(node, k + "Name");
        bp->group = lines.Text(node, k + "Group");
        bp->condition = lines.Text(node, k + "Condition");
        if (lines.Number(node, k + "ThreadId", v)) bp->threadId = v;
        if (lines.Number(node, k + "PassCount", v)) bp->passCount = v;
        bp->log = lines.Text(node, k + "Log") == "true";
        bp->dialog = lines.Text(node, k + "Dialog") == "true";
        // Keeps the low six bits, so 65 becomes 1.
        if (lines.Number(node, k + "Action", v)) bp->actions = uint8_t(v & 63);
        bp->expression = lines.Text(node, k + "Expression");
        bp->enableName = lines.Text(node, k + "EnableBkPt");
        bp->disableName = lines.Text(node, k + "DisableBkPt");
        bp->enableGroup = lines.Text(node, k + "EnableGroup");
        bp->disableGroup = lines.Text(node, k + "DisableGroup");
        s->breakpoints.push_back(std::move(bp));
    }
    for (int n = 0;; ++n) {
        std::string k = "ct" + std::to_string(n);
        if (lines.Text(node, k).empty()) break;
        // contextTrees has four slots, so entries from ct4 on are passed over. The loop still ends
        // at the first missing key, and a slot without a key stays null.
        if (n > 3) continue;
        auto t = std::make_unique<TContextTreeSettings>();
        ReadTree(lines, node, k, *t, false);
        s->contextTrees[size_t(n)] = std::move(t);
    }
    for (int n = 0;; ++n) {
        std::string k = "floater" + std::to_string(n);
        if (lines.Text(node, k).empty()) break;
        auto t = std::make_unique<TContextTreeSettings>();
        ReadTree(lines, node, k, *t, true);
        s->floaters.push_back(std::move(t));
    }
    return s;
}

// Appends to lines without clearing them. With the prefix "debug[3]." and the key "ct0" the first
// line is "debug[3].ct0=True", the marker that ReadProjectSetting looks for; shown is not written.
void WriteTreeLines(const TContextTreeSettings& s, const std::string& key, bool floater, const std::string& prefix,
                    std::vector<std::string>& lines) {
    std::string k = prefix + key;
    lines.push_back(k + "=True");
    if (floater) {
        lines.push_back(k + "Left=" + std::to_string(s.left));
        lines.push_back(k + "Top=" + std::to_string(s.top));
        lines.push_back(k + "Width=" + std::to_string(s.width));
        lines.push_back(k + "Height=" + std::to_string(s.boxHeight));
    } else {
        lines.push_back(k + "Height=" + std::to_string(s.height));
    }
    lines.push_back(k + "Flags=" + std::to_string(s.flags & 0x7FF));
    lines.push_back(k + "VarTyA=" + std::to_string(s.varTyA & 0x1FF));
    lines.push_back(k + "VarTyB=" + std::to_string(s.varTyB & 0x1FF));
    lines.push_back(k + "VarTyC=" + std::to_string(s.varTyC & 0x1FF));
    // A watch must be non-empty to be read back, along with those after it, because ReadTree stops
    // at the first empty one.
    for (size_t w = 0; w < s.watches.size(); ++w) lines.push_back(k + "Watch" + std::to_string(w) + "=" + s.watches[w]);
}

uint32_t StoredLogOptions(uint16_t options) { return LogOptionsToMask(options); }

uint16_t LogOptionsFromStored(uint32_t stored) {
    // This must come before MaskToLogOptions, which would carry bit 0 over as a plain option. A
    // stored 5 becomes 0x18004 and then the options 0x304.
    if (stored & 1) stored = (stored & ~1u) | 0x8000u | 0x10000u;
    return MaskToLogOptions(stored);
}

}  // namespace ide::debugger
