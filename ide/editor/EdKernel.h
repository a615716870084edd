// The binding of the editor kernel (libtwedit): loaded by absolute path,
// EK_INIT called with the IDE's callbacks, entries 1-5 wrapped in one
// process-wide critical section, option objects created, the built-in
// highlighters registered and the word-character table built. Loading is
// counted: the first load does the work, the last unload releases it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <editkernel/EkKernel.h>

#include "platform/Sync.h"

namespace ide::editor {

class TEditorOptions;
class TSearchOptions;

struct EdBinding {
    EkKernel* kernel = nullptr;
    uint8_t spare = 0;
    TEditorOptions* editorOptions = nullptr;
    TSearchOptions* searchOptions = nullptr;
    uint8_t highlighterVariant = 0;
};

EdBinding& Binding();

// File name of the kernel library, looked up in the library directory.
constexpr const char* kKernelLibraryName = "libtwedit.so";

// The directory the kernel and keyboard libraries are loaded from: the
// program's own directory unless set (tests point it at their build).
void EdSetLibraryDirectory(const std::string& directory);
std::string EdLibraryDirectory();

// Raise EEditorError / EEditorFontError on failure (the count stays 0).
void EdKernelLoad();
void EdKernelUnload();
int EdKernelLoadCount();

void EdCreateKernelBuffer(EkKernel* kernel, EkView* view);
void EdDestroyKernelBuffer(EkKernel* kernel, EkView* view);

// The critical section around kernel entries 1-5 (re-entrant).
platform::CriticalSection& EdKernelSection();

// The IDE's word-character table (1 for identifier characters).
const uint8_t* EdWordChars();
// The callbacks handed to EK_INIT.
int EdIsLeadByte(int c);
int EdIsDelimiter(int c);
int EdIsBlank(int c);
int EdIsWordChar(int c);
int EdIsUpper(int c);
int EdToLower(int c);
int EdToUpper(int c);

// The highlighter record registered for an id while loaded (null otherwise).
EkHighlighter* EdHighlighter(uint8_t id);


}  // namespace ide::editor
