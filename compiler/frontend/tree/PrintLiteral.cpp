// Literals print in a form that scans back to the same constant.
#include <charconv>
#include <cstdio>

#include "compiler/frontend/Pretty.h"
#include "compiler/frontend/tree/Arrays.h"
#include "compiler/symtab/ConstTyp.h"

namespace compiler {

namespace {
// One character inside quotes. Line ends, quotes and backslashes need escape
// letters: a \u escape of them would be decoded before scanning.
void appendChar(std::string& out, char16_t c, char quote) {
    switch (c) {
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '\\': out += "\\\\"; return;
    default: break;
    }
    if (c == static_cast<char16_t>(quote)) {
        out += '\\';
        out += quote;
    } else if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
    } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
        out += buf;
    }
}

template <class F>
std::string shortest(F v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
}  // namespace

void Literal::print(int32_t) {
    ConstTyp* value = this->value();
    std::string text;
    if (!value) {
        Pretty::print("<null>");
        return;
    }
    char buf[40];
    switch (tag) {
    case ASTTags::INTLIT: {
        int32_t v = value->intValue();
        // The most negative value only scans as an operand of '-'; hexadecimal takes every value.
        if (v < 0) std::snprintf(buf, sizeof buf, "0x%X", static_cast<uint32_t>(v));
        else std::snprintf(buf, sizeof buf, "%d", v);
        text = buf;
        break;
    }
    case ASTTags::LONGLIT: {
        int64_t v = value->longValue();
        if (v < 0) std::snprintf(buf, sizeof buf, "0x%llXL", static_cast<unsigned long long>(v));
        else std::snprintf(buf, sizeof buf, "%lldL", static_cast<long long>(v));
        text = buf;
        break;
    }
    case ASTTags::FLOATLIT: text = shortest(value->floatValue()) + "f"; break;
    case ASTTags::DOUBLELIT: text = shortest(value->doubleValue()) + "d"; break;
    case ASTTags::CHARLIT:
        text = "'";
        appendChar(text, static_cast<char16_t>(value->intValue()), '\'');
        text += "'";
        break;
    case ASTTags::STRINGLIT:
        text = "\"";
        for (char16_t c : value->stringRepr()) appendChar(text, c, '"');
        text += "\"";
        break;
    default: text = "<literal>"; break;
    }
    Pretty::print(text);
}

}  // namespace compiler
