// The kernel search as the editor runs it: building the search command from
// the search options (with emulation-style patterns), ending it, showing the
// match, and the texts of the kernel's search status codes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <editkernel/EkKernel.h>

#include "ide/editor/EditorOptions.h"

namespace ide::editor {

// The message of a search status byte ("" for 0; above 15 the text of 15).
std::string SearchStatusText(int status);
// Emulation-style pattern to the kernel's form (only with option 0x20 on).
std::string ConvertTerzoPattern(const std::string& pattern, uint16_t options);

struct SearchRun {
    void* handle = nullptr;  // the kernel's search handle; EndSearch frees it
    uint8_t found = 0;
    uint8_t status = 0;
};
// Runs the search of the options on the view; false on a kernel error
// (status set). Every call is followed by one EndSearch.
bool PrepareSearch(EkView* view, const TSearchOptions& options, bool forReplace, SearchRun& run);
uint16_t EndSearch(EkView* view, SearchRun& run);
// Puts the cursor to the match's end when searching forward, else its begin.
void ShowMatch(EkView* view, bool forward);
// Status nonzero: the status text as an error; 0 with notFound: the
// not-found message. Shown through the error display hook.
void ShowSearchError(int status, bool reportNotFound, const std::string& searchText);
// Where search messages go (tests and the shell set it): caption and text.
void ShowSearchMessage(const std::string& caption, const std::string& text);
void SetSearchMessageHandler(std::function<void(const std::string& caption, const std::string& text)> handler);

}  // namespace ide::editor
