/*
 * Compiles a wildcard mask once into a row of states and then runs texts against them. A "*" is no
 * state of its own but a skip flag on the state after it. The row closes with a state that matches
 * only at the end of the text, so a mask must cover the whole text. Matches walks the row, with
 * Test judging one character and Step moving past it; on a mismatch it returns to the latest skip
 * and tries further on. CharLength gives the parser and the matcher the same view of where a
 * character ends.
 */
#include "ide/util/Mask.h"

#include <algorithm>

namespace ide {

namespace {

// The position in the message counts from 1.
[[noreturn]] void Invalid(std::string_view mask, size_t pos) {
    throw EMaskException("'" + std::string(mask) + "' is an invalid mask at (" + std::to_string(pos) + ")");
}

unsigned char AsciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

MaskBase::MaskBase(std::string_view mask, bool localeFolding, unsigned codePage)
    : locale_(localeFolding), codePage_(codePage == CP_ACP ? SystemCodePage() : codePage) {
    bool pendingSkip = false;
    int skips = 0;
    // States are added only through here. A run such as "**" counts as one skip, while "*.*" makes
    // two: one on the dot and one on the end state. A 31st skip throws.
    auto write = [&](State s, size_t pos) {
        s.skipTo = pendingSkip;
        if (pendingSkip && ++skips > kMaxSkips) Invalid(mask, pos);
        pendingSkip = false;
        states_.push_back(std::move(s));
    };
    size_t i = 0;
    while (i < mask.size()) {
        unsigned char c = static_cast<unsigned char>(mask[i]);
        size_t at = i + 1;
        if (c == '*') {
            pendingSkip = true;
            ++i;
        } else if (c == '?') {
            // After a "*" the "?" adds no state, so "*?" matches the same texts as "*", the empty
            // one included.
            if (!pendingSkip) {
                State s;
                s.kind = Kind::Any;
                write(std::move(s), at);
            }
            ++i;
        } else if (c == '[') {
            State s;
            s.kind = Kind::Set;
            s.set = std::make_shared<std::bitset<256>>();
            ++i;
            if (i < mask.size() && mask[i] == '!') {
                s.negate = true;
                ++i;
            }
            bool haveLast = false, any = false, closed = false;
            unsigned char last = 0;
            while (i < mask.size()) {
                unsigned char d = static_cast<unsigned char>(mask[i]);
                if (d == ']') {
                    closed = true;
                    ++i;
                    break;
                }
                size_t len = CharLength(mask, i);
                if (len > 1) {  // multi-byte characters cannot be in sets
                    i += len;
                    continue;
                }
                if (d == '-') {
                    // A range needs a single character before it as its start, so a set cannot
                    // begin with "-".
                    if (!haveLast) Invalid(mask, i + 1);
                    ++i;
                    if (i >= mask.size()) Invalid(mask, i + 1);
                    unsigned char to = AsciiUpper(static_cast<unsigned char>(mask[i]));
                    // Both ends belong to the range, and v is wider than a byte so that a range up
                    // to 255 ends. A reversed "[z-a]" adds nothing here, which leaves only the Z
                    // stored before the dash.
                    for (unsigned v = last; v <= to; ++v) s.set->set(v);
                    if (to >= last) any = true;
                    ++i;
                    continue;
                }
                last = AsciiUpper(d);
                haveLast = true;
                s.set->set(last);
                any = true;
                ++i;
            }
            // An unclosed set and one without members, such as "[]", are both rejected.
            if (!closed || !any) Invalid(mask, i + 1);
            write(std::move(s), at);
        } else {
            size_t len = CharLength(mask, i);
            State s;
            if (len > 1) {
                s.kind = Kind::MultiByte;
                s.bytes = std::string(mask.substr(i, len));
                // Folded once here, so Test has to fold only the character from the text.
                if (locale_) s.bytes = AnsiUpperCase(s.bytes);
            } else {
                s.kind = Kind::Literal;
                s.literal = Fold(c);
            }
            write(std::move(s), at);
            i += len;
        }
    }
    // A "*" at the end of the mask lands on this state and so runs over the rest of the text.
    State end;
    end.kind = Kind::Literal;
    end.literal = 0;
    write(std::move(end), mask.size() + 1);
}

// Outside UTF-8 each byte is a character. A truncated or malformed sequence counts as one byte, so
// the position moves forward but not past the end: C3 A9 gives 2, while a C3 at the very end gives
// 1.
size_t MaskBase::CharLength(std::string_view text, size_t pos) const {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (codePage_ != CP_UTF8 || c < 0xC0) return 1;
    size_t need = c >= 0xF0 ? 4 : (c >= 0xE0 ? 3 : 2);
    if (pos + need > text.size()) return 1;
    for (size_t k = 1; k < need; ++k)
        if ((static_cast<unsigned char>(text[pos + k]) & 0xC0) != 0x80) return 1;
    return need;
}

unsigned char MaskBase::Fold(unsigned char c) const {
    if (!locale_ || c < 0x80) return AsciiUpper(c);
    // Single-byte code pages fold their accented letters by the locale's rules.
    if (codePage_ == CP_1252 || codePage_ == CP_LATIN1) {
        // In these code pages the small letters E0 to FE sit 32 above their capitals, so E9
        // becomes C9. F7 is the division sign and has no capital.
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
        if (codePage_ == CP_1252 && (c == 0x9A || c == 0x9C || c == 0x9E)) return static_cast<unsigned char>(c - 16);
        if (codePage_ == CP_1252 && c == 0xFF) return 0x9F;
    }
    return c;
}

bool MaskBase::Test(const State& s, std::string_view text, size_t pos) const {
    bool atEnd = pos >= text.size();
    switch (s.kind) {
    case Kind::Literal:
        if (s.literal == 0) return atEnd;
        return !atEnd && CharLength(text, pos) == 1 && Fold(static_cast<unsigned char>(text[pos])) == s.literal;
    case Kind::Any:
        return !atEnd;
    case Kind::Set: {
        if (atEnd) return false;
        // Set members were stored with ASCII letters in upper case, so sets ignore ASCII case in
        // both mask classes. A multi-byte character is never a member, which means "[!a]" accepts
        // it.
        bool in = CharLength(text, pos) == 1 && s.set->test(AsciiUpper(static_cast<unsigned char>(text[pos])));
        return in != s.negate;
    }
    case Kind::MultiByte: {
        if (atEnd) return false;
        size_t len = CharLength(text, pos);
        if (len < 2) return false;
        std::string ch(text.substr(pos, len));
        if (locale_) ch = AnsiUpperCase(ch);
        return ch == s.bytes;
    }
    }
    return false;
}

size_t MaskBase::Step(const State& s, std::string_view text, size_t pos) const {
    (void)s;
    if (pos >= text.size()) return pos;
    // File names are UTF-8 here: both masks step over a whole character.
    return pos + CharLength(text, pos);
}

// Each skip leaves an attempt that resumes its state one character later. For "*ab" on "aab", the
// A matches at 0 and leaves an attempt at 1; B fails at 1, the attempt matches A at 1, then B
// matches at 2 and the end state at 3.
bool MaskBase::Matches(std::string_view text) const {
    struct Attempt {
        size_t pos;
        size_t state;
    };
    std::vector<Attempt> stack;
    stack.reserve(kMaxSkips);
    // An attempt from one (position, state) always ends the same way: one that
    // failed is not run again, which keeps masks with many "*" from taking
    // exponential time.
    std::vector<bool> tried((text.size() + 2) * states_.size(), false);
    size_t pos = 0, first = 0;
    for (;;) {
        bool ok = true;
        for (size_t k = first; k < states_.size(); ++k) {
            const State& s = states_[k];
            if (s.skipTo) {
                while (pos < text.size() && !Test(s, text, pos)) pos = Step(s, text, pos);
                if (pos < text.size()) {
                    // Later attempts look for this state one character further on.
                    size_t next = pos + CharLength(text, pos);
                    bool replaced = false;
                    // One attempt is kept per state, so the stack cannot outgrow the number of
                    // skips in the mask.
                    for (auto& a : stack)
                        if (a.state == k) {
                            a.pos = next;
                            replaced = true;
                        }
                    if (!replaced) stack.push_back({next, k});
                }
            }
            if (!Test(s, text, pos)) {
                ok = false;
                break;
            }
            pos = Step(s, text, pos);
        }
        if (ok) return true;
        for (;;) {
            if (stack.empty()) return false;
            Attempt a = stack.back();
            stack.pop_back();
            // Position and state are flattened into one index, so the number of restarts is
            // bounded by the size of the table.
            size_t key = std::min(a.pos, text.size() + 1) * states_.size() + a.state;
            if (tried[key]) continue;
            tried[key] = true;
            pos = a.pos;
            first = a.state;
            break;
        }
    }
}

}  // namespace ide
