// One numbered message of the message table: number, text with the
// placeholders %1..%5, and a help context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "compiler/util/Object.h"

namespace compiler {

class ErrorInfo : public Object {
public:
    // A table entry: its text is replaced by the localised text of its number
    // when a translation table is loaded.
    ErrorInfo(int32_t number, std::string message, std::string help);
    // As above, but looks the translation up only when `translate` is true.
    // Filled-in copies are built with false, so a finished text is never
    // replaced again.
    ErrorInfo(int32_t number, std::string message, std::string help, bool translate);

    int32_t getNumber() const { return number_; }
    // The text as the table holds it, localised when a translation applies.
    const std::string& getMessage() const;
    const std::string& getHelpContext() const { return helpUrl_; }

    // The text form used when a message is an argument of another message.
    std::string toString() const override { return getMessage(); }

private:
    int32_t number_;
    mutable std::string message_;
    std::string helpUrl_;
    // A table entry looks its translation up once, on first use, so that the
    // translation settings of the process are known by then.
    mutable bool pendingTranslation_;
};

// An argument of a message: a text, or any object by its text form (an absent
// object is "null"), or a number in decimal.
class MessageArg {
public:
    MessageArg(const std::string& text) : text_(text) {}
    MessageArg(std::string&& text) : text_(std::move(text)) {}
    MessageArg(const char* text) : text_(text ? text : "null") {}
    MessageArg(std::nullptr_t) : text_("null") {}
    MessageArg(const std::u16string& text);
    MessageArg(const Object* object) : text_(object ? object->toString() : "null") {}
    MessageArg(const Object& object) : text_(object.toString()) {}
    MessageArg(int32_t number) : text_(std::to_string(number)) {}
    MessageArg(int64_t number) : text_(std::to_string(number)) {}

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace compiler
