// The tolerant declaration parser that fills the source model (used by
// ParseJavaSource under the parse lock).
#pragma once

#include "ide/editor/completion/JavaScanner.h"
#include "ide/editor/completion/JavaSource.h"

namespace ide::editor::completion {

// Parses the whole token stream (the scanner has read its first token) into
// the unit at the requested level; answers the level reached.
int ParseCompilationUnit(TJavaScanner& scanner, TCompilationUnit& unit, int requestedLevel);

}  // namespace ide::editor::completion
