// The program's help system: a help page is a file under the help directory
// (the option HelpBase), opened in the program the desktop associates with
// it; a page that is not there is reported with its full path.
#pragma once

#include <functional>
#include <string>

#include "ide/app/ShellSeams.h"

namespace ide::app {

class THelpPages final : public IHelpSystem {
public:
    THelpPages();
    void ShowPage(const std::string& relativePath) override;
    // The page's file in native form, from the options' help directory.
    static std::string PagePath(const std::string& helpBase, const std::string& relativePath);

    // Opens the document, a failure reported through showError (default: the
    // desktop's open action); showError defaults to the error box.
    std::function<bool(const std::string& document, const std::function<void(const std::string&)>& showError)> open;
    std::function<void(const std::string&)> showError;
};

}  // namespace ide::app
