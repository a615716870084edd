// Highlighter registry entries 6-11. Until the registry with its keyword
// hashing is in place these answer "nothing registered"; ids are handed out.
#include "Edit.h"

namespace ek {

namespace {

EkHighlighter* registerHighlighter(EkReleaseProc, EkEndStateProc, EkScanProc, EkKeywordTable*, uint8_t, uint8_t,
                                   EkKernel*) {
  return nullptr;
}

uint8_t isRegistered(uint8_t id, EkKernel* k) {
  if (id == 0) return 1;
  if (id < 4) return k->highlighterSlots[id].id;
  return 0;
}

uint8_t newId(EkKernel* k) { return k->nextHighlighterId++; }

void enumHighlighters(void* ctx, EkHighlighterVisitor visit, EkKernel* k) {
  for (int id = 1; id < 4; ++id)
    if (k->highlighterSlots[id].id && visit(ctx, &k->highlighterSlots[id])) return;
}

void readKeywordFile(EkKeywordTable** out, int16_t* count, uint8_t, const uint8_t*, const char* const*, int16_t,
                     void*, EkKeywordReadProc, EkKernel*) {
  if (out) *out = nullptr;
  if (count) *count = 0;
}

void freeKeywordTables(int16_t, EkKeywordTable*, EkKernel*) {}

}  // namespace

void installHighlighterEntries(EkKernel* k) {
  k->RegisterHighlighter = registerHighlighter;
  k->IsHighlighterRegistered = isRegistered;
  k->NewHighlighterId = newId;
  k->EnumHighlighters = enumHighlighters;
  k->ReadKeywordFile = readKeywordFile;
  k->FreeKeywordTables = freeKeywordTables;
}

}  // namespace ek
