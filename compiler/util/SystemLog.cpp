#include "compiler/util/SystemLog.h"

#include <iostream>

#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Convert.h"
#include "compiler/util/ErrorInfo.h"
#include "compiler/util/LocalConvert.h"
#include "compiler/util/Position.h"

namespace compiler {

namespace {
constexpr int8_t LF = 10;
constexpr int8_t CR = 13;

// The unicode escape whose backslash stands at i: its length, and the
// character it stands for in value; 0 when none starts there.
size_t escapeAt(const ByteArray& b, size_t i, int32_t& value) {
    uint32_t v = 0;
    int32_t n = Convert::unicodeEscapeAt(b.data(), static_cast<int32_t>(b.size()), static_cast<int32_t>(i), v);
    if (n > 0) value = static_cast<int32_t>(v);
    return static_cast<size_t>(n);
}

// The length of the line end at i, 0 if none: the scanner counts CR, LF
// and CR LF, each of them also written as a unicode escape (a form feed is
// white space). `eligible` says whether a backslash at i may start an escape.
size_t lineEndAt(const ByteArray& b, size_t i, bool eligible) {
    int32_t c = b[i];
    size_t n = 1;
    if (c != LF && c != CR) {
        if (!eligible || c != '\\') return 0;
        n = escapeAt(b, i, c);
        if (n == 0 || (c != LF && c != CR)) return 0;
    }
    if (c == CR && i + n < b.size()) {
        // An LF right after a CR belongs to the same line end.
        int32_t d = 0;
        size_t m = b[i + n] == LF ? 1 : b[i + n] == '\\' ? escapeAt(b, i + n, d) : 0;
        if (m > 1 && d != LF) m = 0;
        n += m;
    }
    return n;
}
}  // namespace

SystemLog::SystemLog(const std::string& encoding) : SystemLog(encoding, std::cout, std::cin) {}

SystemLog::SystemLog(const std::string& encoding, std::ostream& out, std::istream& in)
    : encoding_(encoding), out_(&out), in_(&in) {}

void SystemLog::print(const std::string& text) {
    *out_ << text;
    out_->flush();
}

void SystemLog::println(const std::string& text) { *out_ << text << '\n'; }

std::string SystemLog::composeErrMsg(Storage* source, int32_t pos, const std::string& text) {
    if (!source || pos == Position::NOPOS) return text;
    return source->toString() + ":" + std::to_string(Position::line(pos)) + ": " + text;
}

std::string SystemLog::composeError(Storage* source, int32_t pos, const ErrorInfo& message) {
    return composeErrMsg(source, pos,
                         CompilerErrors::msgErrorNumber.getMessage() + std::to_string(message.getNumber()) + ": " +
                             message.getMessage());
}

std::string SystemLog::composeWarning(Storage* source, int32_t pos, const ErrorInfo& message) {
    return composeErrMsg(source, pos,
                         CompilerErrors::msgWarningNumber.getMessage() + std::to_string(message.getNumber()) + ": " +
                             message.getMessage());
}

void SystemLog::printError(Storage* source, int32_t pos, const ErrorInfo& message) {
    println(composeError(source, pos, message));
    if (source && pos != Position::NOPOS) printErrLine(source, Position::line(pos), Position::column(pos));
    ++nerrors_;
    prompt();
}

void SystemLog::printWarning(Storage* source, int32_t pos, const ErrorInfo& message) {
    println(composeWarning(source, pos, message));
    if (source && pos != Position::NOPOS) printErrLine(source, Position::line(pos), Position::column(pos));
    ++nwarnings_;
    prompt();
}

void SystemLog::printErrLine(Storage* source, int32_t line, int32_t column) {
    size_t offset = 0;
    int32_t passed = 0;
    // Identity decides, as long as the object still names the same file (a
    // new source may reuse the address of one that is gone).
    if (source != lastSource_ || source->getPath() != lastPath_) {
        try {
            ByteArray text = source->read();
            buf_ = LocalConvert::local2source(text, encoding_);
        } catch (const std::exception&) {
            // The report line stands alone; nothing is cached.
            lastSource_ = nullptr;
            buf_.clear();
            return;
        }
        lastSource_ = source;
        lastPath_ = source->getPath();
        lastLine_ = 0;
        lastPos_ = 0;
        lineEnd_ = 0;
    } else if (lastLine_ > 0 && lastLine_ < line) {
        offset = lastPos_;
        passed = lastLine_;
    }
    if (buf_.empty() || line < 1) return;

    while (offset < buf_.size() && passed < line) {
        lastPos_ = offset;
        lastLine_ = passed;
        // A line starts after a line end, so no backslash run reaches into it.
        size_t slashes = 0;
        size_t end = 0;
        while (offset < buf_.size() && (end = lineEndAt(buf_, offset, slashes % 2 == 0)) == 0) {
            int32_t c = 0;
            size_t esc = buf_[offset] == '\\' && slashes % 2 == 0 ? escapeAt(buf_, offset, c) : 0;
            if (esc > 0) {
                // The backslash an escape stands for starts no other escape.
                offset += esc;
                slashes = 0;
                continue;
            }
            slashes = buf_[offset] == '\\' ? slashes + 1 : 0;
            ++offset;
        }
        lineEnd_ = offset;
        offset += end;
        ++passed;
    }

    // The line's bytes as they stand in the source.
    std::string echoed(reinterpret_cast<const char*>(buf_.data()) + lastPos_, lineEnd_ - lastPos_);
    println(echoed);

    // The caret goes under the column only where the column lies within the
    // line, and only where it is the one column of the line a position can
    // mean: a position keeps the column modulo COLUMNMASK + 1.
    size_t length = lineEnd_ - lastPos_;
    if (column < 1 || static_cast<size_t>(column - 1) > length) return;
    if (static_cast<size_t>(column - 1) + Position::COLUMNMASK + 1 <= length) return;
    std::string caret;
    for (int32_t i = 0; i < column - 1; ++i) caret += buf_[lastPos_ + i] == '\t' ? '\t' : ' ';
    caret += '^';
    println(caret);
}

void SystemLog::prompt() {
    if (!promptOnError) return;
    *out_ << "R)esume, A)bort>" << '\n';
    out_->flush();
    for (;;) {
        int c = in_->get();
        if (c == std::char_traits<char>::eof()) {
            // No answer can come any more: end the build rather than wait.
            if (in_->bad()) throw AbortError("input read error");
            throw AbortError("user abort");
        }
        if (c == 'R' || c == 'r') return;
        if (c == 'A' || c == 'a') throw AbortError("user abort");
    }
}

}  // namespace compiler
