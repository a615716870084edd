// The one static front through which every diagnostic and progress line of
// the compiler and the make engine goes to the current `Log`.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/util/ErrorInfo.h"

namespace compiler {

class Log;
class Storage;

class Report {
public:
    // The current log; read and replaced directly by the compiler facade.
    static inline Log* log = nullptr;
    // The source that reported positions belong to; nullptr between sources.
    static inline Storage* source = nullptr;
    // While set, errors and warnings are dropped without being counted.
    static inline bool silent = false;
    // Answers the `nowarn` switch of the current compilation context; the
    // context installs it. Unset means warnings are on.
    static inline bool (*nowarn)() = nullptr;

    // Errors and warnings beyond this many are dropped and not counted.
    static constexpr int32_t limit = 100;

    // log := log, source := nullptr, silent := false.
    static void init(Log* log);
    // The errors the current log has counted; 0 without a log.
    static int32_t errorCount();
    // Makes `source` current and answers the previous one.
    static Storage* useSource(Storage* source);

    static void print(const std::string& text);
    static void println(const std::string& text);

    // Fills %1.. with the arguments' text forms, then hands the message with
    // the current source to the log's printError, unless silent or the log
    // has counted `limit` errors.
    static void error(int32_t pos, const ErrorInfo& message);
    static void error(int32_t pos, const ErrorInfo& message, const MessageArg& a1);
    static void error(int32_t pos, const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2);
    static void error(int32_t pos, const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2,
                      const MessageArg& a3);
    static void error(int32_t pos, const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2,
                      const MessageArg& a3, const MessageArg& a4);
    static void error(int32_t pos, const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2,
                      const MessageArg& a3, const MessageArg& a4, const MessageArg& a5);

    // The same for warnings, also dropped under `nowarn`; at most three arguments.
    static void warning(int32_t pos, const ErrorInfo& message);
    static void warning(int32_t pos, const ErrorInfo& message, const MessageArg& a1);
    static void warning(int32_t pos, const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2);
    static void warning(int32_t pos, const ErrorInfo& message, const MessageArg& a1, const MessageArg& a2,
                        const MessageArg& a3);

    // Replaces the first "%n" of the text by the argument; the text itself
    // when there is none.
    static std::string subst(const std::string& text, const std::string& arg, int32_t n);
    // A new message with the same number and help context and that step
    // applied to its text, built with translation off.
    static ErrorInfo subst(const ErrorInfo& message, const std::string& arg, int32_t n);

private:
    static void reportError(int32_t pos, const ErrorInfo& message);
    static void reportWarning(int32_t pos, const ErrorInfo& message);
};

}  // namespace compiler
