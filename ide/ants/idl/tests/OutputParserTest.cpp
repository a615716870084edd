// The translator's output lines as compile messages.
#include <gtest/gtest.h>

#include "ide/ants/idl/IdlFileNode.h"

using namespace ide::ants;

namespace {
struct Got {
    bool warning;
    std::string text;
    int line, column;
    bool operator==(const Got&) const = default;
};

std::vector<Got> Parse(const std::vector<std::string>& lines, bool ok, int lineCount = 100) {
    std::vector<Got> got;
    TIdlOutputParser p("/x/Bank.idl", lineCount, [&](bool w, const std::string& t, int l, const std::string& f, int c) {
        EXPECT_EQ(f, "/x/Bank.idl");
        got.push_back({w, t, l, c});
    });
    for (const std::string& l : lines) p.Line(l, ok);
    p.Finish(ok);
    return got;
}
}  // namespace

TEST(IdlOutputParser, MessageForms) {
    // A message ending at an empty line: joined with a blank, at line + 1 and its column.
    EXPECT_EQ(Parse({"Bank.idl: 12: bad token at column 5", "  more text", ""}, false),
              (std::vector<Got>{{false, "Bank.idl: 12: bad token at column 5 more text", 13, 5}}));
    // The quoted form ends when the next message starts or at the count.
    EXPECT_EQ(Parse({"\"Bank.idl\":3: Syntax error", "in interface", "\"Bank.idl\":4: (warning) odd", "2 errors"}, false),
              (std::vector<Got>{{false, "\"Bank.idl\":3: Syntax error in interface", 3, 1},
                                {true, "\"Bank.idl\":4: (warning) odd", 4, 1}}));
    // A warning is added even when the translator succeeded; errors only when it failed.
    EXPECT_EQ(Parse({"\"Bank.idl\":4: (warning) odd", "\"Bank.idl\":5: bad", "1 error"}, true),
              (std::vector<Got>{{true, "\"Bank.idl\":4: (warning) odd", 4, 1}}));
    EXPECT_EQ(Parse({"x, line: 7 Error: y"}, false), (std::vector<Got>{{false, "x, line: 7 Error: y", 7, 1}}));
    EXPECT_EQ(Parse({"no message here", "idltrans 1.0"}, false), std::vector<Got>{});
}

TEST(IdlOutputParser, ALineThatIsNotInTheFileHasNoPosition) {
    EXPECT_EQ(Parse({"\"Bank.idl\":500: Syntax error", "1 error"}, false, 20),
              (std::vector<Got>{{false, "\"Bank.idl\":500: Syntax error", 0, 0}}));
    EXPECT_EQ(Parse({"\"Bank.idl\":0: cannot read", "1 error"}, false, 20),
              (std::vector<Got>{{false, "\"Bank.idl\":0: cannot read", 0, 0}}));
    // Output that ends inside a message still gives it.
    EXPECT_EQ(Parse({"\"Bank.idl\":2: Syntax error"}, false, 20),
              (std::vector<Got>{{false, "\"Bank.idl\":2: Syntax error", 2, 1}}));
}
