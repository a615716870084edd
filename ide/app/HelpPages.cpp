/*
 * Turns a page path relative to the help directory into a native file name and opens it only when
 * a regular file is there. The open and showError callbacks are plain members, so a caller can
 * replace them after construction.
 */
#include "ide/app/HelpPages.h"

#include <sys/stat.h>

#include "ide/app/EnvOpts.h"
#include "ide/util/PathForm.h"
#include "ide/util/ProcessUtil.h"
#include "ide/util/TextConv.h"
#include "ui/Application.h"

namespace ide::app {

THelpPages::THelpPages() {
    open = [](const std::string& document, const std::function<void(const std::string&)>& error) {
        return OpenInWebBrowser(document, error);
    };
    showError = [](const std::string& text) { ui::ShowErrorMessage(text); };
}

std::string THelpPages::PagePath(const std::string& helpBase, const std::string& relativePath) {
    std::string page = relativePath;
    for (char& c : page)
        if (c == '/') c = '\\';
    while (!page.empty() && page[0] == '\\') page.erase(0, 1);
    return ToNativePath(AddTrailingBackslash(helpBase) + page);
}

void THelpPages::ShowPage(const std::string& relativePath) {
    TEnvOpts* options = EnvOpts();
    if (!options || relativePath.empty()) return;
    std::string path = PagePath(options->HelpBase, relativePath);
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (showError) showError("The help page " + path + " does not exist.");
        return;
    }
    open(path, showError);
}

}  // namespace ide::app
