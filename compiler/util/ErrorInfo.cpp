/*
 * Builds numbered messages and, on the first getMessage call, replaces a table entry's text with
 * the translation found under its number.
 */
#include "compiler/util/ErrorInfo.h"

#include "compiler/util/Convert.h"
#include "compiler/util/Localisation.h"

namespace compiler {

ErrorInfo::ErrorInfo(int32_t number, std::string message, std::string help)
    : ErrorInfo(number, std::move(message), std::move(help), true) {}

ErrorInfo::ErrorInfo(int32_t number, std::string message, std::string help, bool translate)
    : number_(number), message_(std::move(message)), helpUrl_(std::move(help)), pendingTranslation_(translate) {}

const std::string& ErrorInfo::getMessage() const {
    if (pendingTranslation_) {
        // Cleared before the lookup, so a number without a translation keeps its built-in text and
        // is not looked up again.
        pendingTranslation_ = false;
        if (const std::string* translated = Localisation::lookup(number_)) message_ = *translated;
    }
    return message_;
}

MessageArg::MessageArg(const std::u16string& text) : text_(Convert::utf8(text)) {}

}  // namespace compiler
