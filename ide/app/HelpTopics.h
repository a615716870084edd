// The help contexts of the IDE: numbers 24800 to 25746 name the relative
// paths of the HTML help pages; 24800 is the default page.
#pragma once

#include <string>

namespace ide::app {

constexpr int kFirstHelpContext = 24800;
constexpr int kLastHelpContext = 25746;
constexpr int kMainWindowHelpContext = 24821;

// The text of a help context: any number outside the range gives the default page's.
std::string HelpTopicText(int context);

}  // namespace ide::app
