/*
 * Looks up the relative page path of a help context number in a small fixed table.
 */
#include "ide/app/HelpTopics.h"

#include <map>

namespace ide::app {

std::string HelpTopicText(int context) {
    static const std::map<int, std::string> topics = {
        {24800, "ui\\defaultf1topic.html"},
        {24801, "qs\\shortcuts.html"},
        {24802, "java\\api\\overview-summary.html"},
        {24821, "ui\\dlgmainwin.html"},
    };
    if (context < kFirstHelpContext || context > kLastHelpContext) context = kFirstHelpContext;
    auto it = topics.find(context);
    // A number inside the range but without an entry, such as 24803, gives an empty string.
    return it == topics.end() ? std::string() : it->second;
}

}  // namespace ide::app
