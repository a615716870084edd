/*
 * Loads the editor kernel library, hands it the IDE's character and memory callbacks, and puts
 * locking wrappers over five entries of the record it returns. The first EdKernelLoad runs DoLoad,
 * which fills the shared binding; later loads only raise the count, and the unload that brings it
 * to zero runs FreeLoaded. A failed load runs FreeLoaded too, so the cleanup has to cope with a
 * half-filled binding. Buffers are created and destroyed through the record, and therefore through
 * the wrappers.
 */
#include "ide/editor/EdKernel.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ide/editor/CodePage.h"
#include "ide/editor/EditorErrors.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/Highlighters.h"
#include "platform/DynamicLibrary.h"
#include "platform/HostProcess.h"

namespace ide::editor {

namespace {

EdBinding gBinding;
int gLoadCount = 0;
platform::CriticalSection gSection;
std::unique_ptr<platform::DynamicLibrary> gKernelLib;
std::string gLibraryDirectory;
// DoLoad sets this before EK_INIT receives the callbacks that read it; while it is null, Cp()
// falls back to the current code page.
const CodePage* gCodePage = nullptr;
uint8_t gWordChars[256];

// The kernel's own entries 1-5 as EK_INIT answered them.
EkCreateBufferProc gCreateBuffer;
EkRunProc gRun;
EkDestroyBufferProc gDestroyBuffer;
EkQueryBlockProc gQueryBlock;
EkGetDisplayLineProc gGetDisplayLine;

// Registration passes the address of the table inside each object, so FreeLoaded resets these only
// after the library is gone.
std::unique_ptr<KeywordTable> gJavaKeywords, gIdlKeywords;
EkHighlighter* gHighlighters[5] = {};

const CodePage& Cp() { return gCodePage ? *gCodePage : CodePage::Current(); }

// The wrappers reach the kernel through the saved pointers, since the record's own slots now lead
// back to the wrappers.
uint8_t WrapCreateBuffer(int16_t blockSize, EkView* view, EkKernel* kernel) {
    platform::CriticalSectionLocker l(gSection);
    return gCreateBuffer(blockSize, view, kernel);
}
uint16_t WrapRun(uint8_t* commands, EkView* view) {
    platform::CriticalSectionLocker l(gSection);
    return gRun(commands, view);
}
uint8_t WrapDestroyBuffer(EkBufferState* buffer) {
    platform::CriticalSectionLocker l(gSection);
    return gDestroyBuffer(buffer);
}
uint8_t WrapQueryBlock(uint8_t tag, EkDisplayLine* line, EkView* view) {
    platform::CriticalSectionLocker l(gSection);
    return gQueryBlock(tag, line, view);
}
uint8_t WrapGetDisplayLine(EkDisplayLine* line, int32_t lineNo, EkView* view) {
    platform::CriticalSectionLocker l(gSection);
    return gGetDisplayLine(line, lineNo, view);
}

// malloc(0) may return null, which would look like a failed allocation, so a zero request asks for
// one byte.
void* EdAlloc(size_t size) { return std::malloc(size ? size : 1); }
void EdFree(void* p) { std::free(p); }
void* EdMove(size_t count, const void* source, void* destination) { return std::memmove(destination, source, count); }

// Lead bytes count as word characters in a double-byte code page, and 161 to 223 do so under
// Japanese, even where IsAlphaNumeric says no.
void BuildWordChars() {
    const CodePage& cp = Cp();
    for (int c = 0; c < 256; ++c) {
        uint8_t e = cp.IsAlphaNumeric(c) ? 1 : 0;
        if (!e && cp.DoubleByte() && cp.IsLeadByte(c)) e = 1;
        if (!e && cp.PrimaryLanguage() == kLangJapanese && c >= 161 && c <= 223) e = 1;
        gWordChars[c] = e;
    }
    // Comes after the loop, which writes all 256 entries and would overwrite it.
    gWordChars['_'] = 1;
}

void FreeLoaded() {
    delete gBinding.editorOptions;
    delete gBinding.searchOptions;
    gBinding.editorOptions = nullptr;
    gBinding.searchOptions = nullptr;
    FreeEditorFonts();
    for (auto& h : gHighlighters) h = nullptr;
    gKernelLib.reset();
    // The record and its highlighter nodes came from EdAlloc and are of no
    // use without the library.
    if (EkKernel* k = gBinding.kernel) {
        for (auto* n = static_cast<EkHighlighterNode*>(k->highlighterList); n;) {
            // Read before the node is freed, because the link lives inside the node.
            auto* next = n->next;
            EdFree(n);
            n = next;
        }
        EdFree(k);
    }
    gBinding.kernel = nullptr;
    gJavaKeywords.reset();
    gIdlKeywords.reset();
}

void DoLoad() {
    std::string error;
    std::string path = EdLibraryDirectory() + "/" + kKernelLibraryName;
    gKernelLib = platform::DynamicLibrary::Load(path, error);
    if (!gKernelLib) throw EEditorError(FormatMessage("Can't load %s", {path}));
    auto init = reinterpret_cast<EkInitProc>(gKernelLib->Symbol("EK_INIT", error));
    if (!init) throw EEditorError("Can't get EK_INIT");
    gCodePage = &CodePage::Current();
    EkKernel* k = init(1, gCodePage->DoubleByte() ? 1 : 0, EdIsLeadByte, EdIsDelimiter, EdIsBlank, EdIsWordChar,
                       EdIsUpper, EdToLower, EdToUpper, EdMove, EdFree, EdAlloc, EK_VERSION);
    if (!k) throw EEditorError("Loaded wrong version of VANTORED.DLL");
    gBinding.kernel = k;
    gBinding.spare = 0;
    // The original entries are saved before their slots are overwritten; the other way round, each
    // wrapper would end up calling itself.
    gCreateBuffer = k->CreateBuffer;
    gRun = k->Run;
    gDestroyBuffer = k->DestroyBuffer;
    gQueryBlock = k->QueryBlock;
    gGetDisplayLine = k->GetDisplayLine;
    k->CreateBuffer = WrapCreateBuffer;
    k->Run = WrapRun;
    k->DestroyBuffer = WrapDestroyBuffer;
    k->QueryBlock = WrapQueryBlock;
    k->GetDisplayLine = WrapGetDisplayLine;

    EnumEditorFonts();
    gBinding.editorOptions = new TEditorOptions();
    gBinding.searchOptions = new TSearchOptions();

    PrepareHighlighterTables();
    PreparePascalSqlTables();
    gJavaKeywords = std::make_unique<KeywordTable>(MakeJavaKeywords());
    gIdlKeywords = std::make_unique<KeywordTable>(MakeIdlKeywords());
    // Java and IDL register one keyword table each, with a release routine that recognises it by
    // address. Pascal and SQL have no table and so nothing to release.
    gHighlighters[kHlJava] =
        k->RegisterHighlighter(ReleaseHighlighter, JavaEndState, JavaScan, &gJavaKeywords->table, 1, kHlJava, k);
    gHighlighters[kHlIdl] =
        k->RegisterHighlighter(ReleaseHighlighter, IdlEndState, IdlScan, &gIdlKeywords->table, 1, kHlIdl, k);
    gHighlighters[kHlPascal] =
        k->RegisterHighlighter(ReleaseNothing, PascalEndState, PascalScanAdapter, nullptr, 0, kHlPascal, k);
    gHighlighters[kHlSql] = k->RegisterHighlighter(ReleaseNothing, SqlEndState, SqlScanAdapter, nullptr, 0, kHlSql, k);
    BuildWordChars();
}

}  // namespace

void ReleaseHighlighter(EkHighlighter* h) {
    // The built-in tables belong to the binding; tables the kernel read from
    // a keyword file are the kernel's to free.
    if (!h || h->tableCount == 0 || !h->tables) return;
    if ((gJavaKeywords && h->tables == &gJavaKeywords->table) || (gIdlKeywords && h->tables == &gIdlKeywords->table))
        return;
    if (h->kernel) h->kernel->FreeKeywordTables(h->tableCount, h->tables, h->kernel);
}

EdBinding& Binding() { return gBinding; }

void EdSetLibraryDirectory(const std::string& directory) { gLibraryDirectory = directory; }

std::string EdLibraryDirectory() {
    if (!gLibraryDirectory.empty()) return gLibraryDirectory;
    // "/opt/ide/bin/ide" gives "/opt/ide/bin", and a bare "ide" gives ".". "/ide" gives an empty
    // string, which still works because DoLoad adds the slash itself.
    std::string program = platform::HostProgramPath();
    size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

void EdKernelLoad() {
    if (gLoadCount != 0) {
        ++gLoadCount;
        return;
    }
    try {
        DoLoad();
    } catch (...) {
        FreeLoaded();
        throw;
    }
    // Set only after DoLoad has succeeded, so after a failure the next call tries the whole load
    // again.
    gLoadCount = 1;
}

void EdKernelUnload() {
    // A surplus unload is ignored, so the count never goes below zero.
    if (gLoadCount <= 0) return;
    if (--gLoadCount == 0) FreeLoaded();
}

int EdKernelLoadCount() { return gLoadCount; }

void EdCreateKernelBuffer(EkKernel* kernel, EkView* view) {
    // A null kernel and a zero answer from the kernel both end in the same exception.
    if (!kernel || !kernel->CreateBuffer(0, view, kernel)) throw EEditorError("Can't create new editor buffer");
}

void EdDestroyKernelBuffer(EkKernel* kernel, EkView* view) {
    // The count is tested before the record is touched, because the last unload frees the record.
    // Clearing view->buffer makes a second call for the same view harmless.
    if (kernel && gLoadCount > 0 && view && view->buffer) {
        kernel->DestroyBuffer(view->buffer);
        view->buffer = nullptr;
    }
}

platform::CriticalSection& EdKernelSection() { return gSection; }

const uint8_t* EdWordChars() { return gWordChars; }

int EdIsLeadByte(int c) { return Cp().IsLeadByte(c) ? 1 : 0; }
// Tab and space are never delimiters, and a value outside 0 to 255 always is: '_' answers 0, 9
// answers 0, -1 answers 1.
int EdIsDelimiter(int c) { return !(c >= 0 && c < 256 && gWordChars[c]) && c != 9 && c != 32; }
int EdIsBlank(int c) { return c == 9 || c == 32; }
int EdIsWordChar(int c) { return c >= 0 && c < 256 && gWordChars[c]; }
int EdIsUpper(int c) { return Cp().IsUpper(c) ? 1 : 0; }
int EdToLower(int c) { return Cp().ToLower(c); }
int EdToUpper(int c) { return Cp().ToUpper(c); }

EkHighlighter* EdHighlighter(uint8_t id) { return id < 5 ? gHighlighters[id] : nullptr; }

}  // namespace ide::editor
