// Parsing a text in tests.
#pragma once

#include <string>

#include "ide/editor/completion/JavaSource.h"
#include "ide/editor/completion/TextReader.h"

namespace completion_test {

using namespace ide::editor::completion;

// A unit together with the level its parse reached; the arrow goes straight to the unit.
struct Parsed {
    TUnitRef unit;
    int reached = 0;
    TCompilationUnit* operator->() const { return unit.get(); }
};

inline Parsed Parse(const std::string& text, int level = levelCalls, bool strip = false) {
    TTextReader reader(text);
    Parsed p;
    // ParseJavaSource takes the level by reference: the requested level goes in and the reached
    // one comes out.
    p.reached = level;
    p.unit = TUnitRef(ParseJavaSource(reader, p.reached, strip));
    return p;
}

inline std::string Joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& x : v) s += (s.empty() ? "" : "|") + x;
    return s;
}

}  // namespace completion_test
