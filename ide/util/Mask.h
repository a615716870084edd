// Wildcard masks with character sets: "*", "?", "[set]", "[!set]".
// Both step over a multi-byte character of the code page as one character.
// AnsiMask folds case by the locale's rules; FileMask (the plain file mask)
// folds ASCII letters only and compares other characters exactly.
#pragma once

#include <bitset>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ide/util/TextConv.h"

namespace ide {

class EMaskException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MaskBase {
public:
    bool Matches(std::string_view text) const;
    static constexpr int kMaxSkips = 30;

protected:
    MaskBase(std::string_view mask, bool localeFolding, unsigned codePage);

private:
    enum class Kind { Literal, Any, Set, MultiByte };
    struct State {
        bool skipTo = false;
        Kind kind = Kind::Literal;
        unsigned char literal = 0;
        bool negate = false;
        std::shared_ptr<std::bitset<256>> set;
        std::string bytes;  // a multi-byte character (kind MultiByte)
    };
    size_t CharLength(std::string_view text, size_t pos) const;
    unsigned char Fold(unsigned char c) const;
    bool Test(const State& s, std::string_view text, size_t pos) const;
    size_t Step(const State& s, std::string_view text, size_t pos) const;

    bool locale_;
    unsigned codePage_;
    std::vector<State> states_;
};

// The program's own mask (type-ahead search).
class AnsiMask : public MaskBase {
public:
    explicit AnsiMask(std::string_view mask, unsigned codePage = CP_ACP) : MaskBase(mask, true, codePage) {}
};

// The plain file-name mask.
class FileMask : public MaskBase {
public:
    explicit FileMask(std::string_view mask, unsigned codePage = CP_ACP) : MaskBase(mask, false, codePage) {}
};

}  // namespace ide
