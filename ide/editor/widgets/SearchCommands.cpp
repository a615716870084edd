/*
 * Turns the search options into kernel search commands and their outcome into a cursor position or
 * a message. A caller runs PrepareSearch, then ShowMatch if something was found, and then
 * EndSearch in any case, with one SearchRun carrying the handle and results between them.
 * ShowSearchError chooses the text and ShowSearchMessage delivers it, to the installed handler or,
 * without one, to an error box.
 */
#include "ide/editor/widgets/SearchCommands.h"

#include <cstdio>
#include <functional>

#include "ide/editor/EdKernel.h"
#include "ide/editor/EkCommands.h"
#include "ui/Dialog.h"

namespace ide::editor {

namespace {
std::function<void(const std::string&, const std::string&)> gMessage;
}

std::string SearchStatusText(int status) {
    static const char* const kTexts[] = {
        "",
        "Tried to search marked block from cursor but cursor is outside block",
        "Tried to search marked block but it is invalid",
        "Tried to search marked block but it is invalid",
        "Tried to search for empty string",
        "Search pattern too big",
        "Too many {}s",
        "Unmatched ()s",
        "Unmatched {}s",
        "A * or + operand could be empty",
        "Cannot nest the a *, +, or ? operator",
        "Invalid [] range",
        "Unmatched []s",
        "A ?, +, or * should follow a character",
        "Trailing '\\'",
        "Internal error",
    };
    if (status <= 0) return "";
    return kTexts[status > 15 ? 15 : status];
}

std::string ConvertTerzoPattern(const std::string& in, uint16_t options) {
    if (!(options & kSearchRegex)) return in;
    constexpr size_t kMax = 255;
    std::string out;
    // Takes a piece whole or not at all, so the 255 limit cannot cut an escape in two: at 254
    // characters a "\\." is refused and the conversion stops there.
    auto put = [&](const std::string& s) {
        if (out.size() + s.size() > kMax) return false;
        out += s;
        return true;
    };
    // Translates one character, or one escape, per turn: `<a*(b)` becomes `^a.*\(b\)`. Parentheses
    // are escaped because they are plain characters in this pattern style.
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        std::string step;
        switch (c) {
            case '$': case '>': step = "$"; break;
            case '%': case '<': step = "^"; break;
            case '(': case ')': step = std::string("\\") + c; break;
            case '*': step = ".*"; break;
            case '@': step = "*"; break;
            case '.': step = "\\."; break;
            case '?': step = "."; break;
            case '[':
                step = "[";
                // The character after the bracket is consumed here, so `[~a]` becomes `[^a]` and a
                // special character in that place is not translated.
                if (i + 1 < in.size()) step += in[++i] == '~' ? '^' : in[i];
                break;
            case '\\':
                if (i + 1 < in.size()) {
                    char n = in[++i];
                    // These three are written as hex codes instead of being passed on with their
                    // backslash: `\<` becomes `\x3C`.
                    if (n == '<' || n == '>' || n == 'd') {
                        char hex[8];
                        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(n));
                        step = hex;
                    } else {
                        step = std::string("\\") + n;
                    }
                } else {
                    step = "\\";
                }
                break;
            default: step = std::string(1, c); break;
        }
        if (!put(step)) break;
    }
    return out;
}

bool PrepareSearch(EkView* view, const TSearchOptions& options, bool forReplace, SearchRun& run) {
    // The same bits steer the pattern conversion and the kernel command, so both agree on whether
    // this is a regular expression.
    uint16_t bits = forReplace ? options.KernelOptions() : options.GetOptions();
    bool terzo = Binding().editorOptions && Binding().editorOptions->terzoRegularExpressions;
    // The command gets a pointer into this string, so it has to live until Run returns.
    std::string pattern = terzo ? ConvertTerzoPattern(options.searchText, bits) : options.searchText;
    EkSeq s;
    s.Op(EK_OP_ClearMatch).Op(EK_OP_BeginSearch).Arg(bits).Ptr(pattern.c_str()).Ptr(&run.handle).Ptr(&run.found);
    s.Op(EK_OP_CenterFixScreenPos).Op(EK_OP_EndBranch);
    s.Run(view);
    run.status = s.Data()[3];  // the status byte of the search command
    // False means a kernel error only. Text that was not found returns true with run.found at 0,
    // so callers must test both.
    if (run.status) return false;
    return true;
}

uint16_t EndSearch(EkView* view, SearchRun& run) {
    return EkSeq().Op(EK_OP_EndSearch).Ptr(&run.handle).Op(EK_OP_FixScreenPos).Op(EK_OP_EndBranch).Run(view);
}

void ShowMatch(EkView* view, bool forward) {
    // Both ends in turn, so that the screen shows the whole match, ending at
    // the far end in the search direction (a repeated search then moves on);
    // the moves are kept out of the undo list.
    uint32_t saved = view->buffer->modeWord;
    view->buffer->modeWord |= EK_MODE_NO_UNDO;
    EkSeq().Op(EK_OP_MatchCursor).Arg<uint8_t>(forward).Op(EK_OP_FixScreenPos).Op(EK_OP_EndBranch).Run(view);
    EkSeq().Op(EK_OP_MatchCursor).Arg<uint8_t>(!forward).Op(EK_OP_FixScreenPos).Op(EK_OP_EndBranch).Run(view);
    // Restoring the whole word, rather than clearing the bit, keeps a no-undo mode that was
    // already set.
    view->buffer->modeWord = saved;
}

void SetSearchMessageHandler(std::function<void(const std::string&, const std::string&)> handler) {
    gMessage = std::move(handler);
}

// A status takes priority over the not-found message. With status 0 and reportNotFound false
// nothing is shown, which is how a miss during incremental typing stays quiet.
void ShowSearchError(int status, bool reportNotFound, const std::string& searchText) {
    std::string caption, text;
    if (status) {
        caption = "Error";
        text = SearchStatusText(status);
    } else if (reportNotFound) {
        caption = "Information";
        text = "Search string '" + searchText + "' not found";
    } else {
        return;
    }
    ShowSearchMessage(caption, text);
}

void ShowSearchMessage(const std::string& caption, const std::string& text) {
    if (gMessage)
        gMessage(caption, text);
    else
        ui::ShowErrorBox(caption, text);
}

}  // namespace ide::editor
