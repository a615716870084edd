// The regular-expression engine of the search commands: a pattern compiled
// into a byte program of linked nodes, matched by backtracking.
#pragma once

#include "Buffer.h"

namespace ek {

// Search status codes raised by the compiler and the matcher.
enum : uint16_t {
  kRxEmpty = 4,
  kRxTooLong = 5,
  kRxGroups = 6,
  kRxParen = 7,
  kRxBrace = 8,
  kRxEmptyRepeat = 9,
  kRxNestedRepeat = 10,
  kRxRange = 11,
  kRxSet = 12,
  kRxRepeatNothing = 13,
  kRxTrailingBackslash = 14,
  kRxInternal = 15,
};

// Limits on one Match call: node steps and continuation depth. A pattern
// that needs more (exponential backtracking) stops the search with status 15.
constexpr uint64_t kRxStepLimit = 20000000;
constexpr int kRxDepthLimit = 2000;

#pragma pack(push, 1)
struct RxPos {
  int32_t line;  // lines from the line where the try started
  const char* p;  // null = not set
};
struct EkRegex {
  RxPos cursor;
  RxPos start[10];
  RxPos end[10];
  uint8_t first;
  uint8_t anchored;
  const char* must;
  int16_t mustLen;
  uint32_t size;  // bytes of the whole allocation
  uint8_t prog[1];
};
#pragma pack(pop)

// Asked for line `offset` (1 = the line after the one the try started on);
// answers false when no line follows.
using RxNextLine = bool (*)(void* ctx, int32_t offset, const char** text, int* len);

struct RxEnv {
  const uint8_t* fold = nullptr;  // upper-case table when not case sensitive
  EkCharTestProc isWord = nullptr;
  RxNextLine next = nullptr;
  void* ctx = nullptr;
};

// Compiles pattern; raises its status code (4-15) or error 1.
EkRegex* rxCompile(Pool& pool, const char* pattern, bool forward);
void rxFree(Pool& pool, EkRegex* re);

// Tries to match within one line. Forward: start positions from rangeStart up
// to rangeEnd, the match ending at or before rangeEnd. Backward: start
// positions from rangeStart down to rangeEnd, the match ending at or before
// rangeStart. Raises 15 on a damaged program or when the work bound is hit.
bool rxMatch(EkRegex* re, const RxEnv& env, const char* lineStart, const char* lineEnd, const char* rangeStart,
             const char* rangeEnd, bool forward);

}  // namespace ek
