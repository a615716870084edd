/* Records shared by the editor kernel (libtwedit) and the IDE.
 *
 * Everything here is packed without padding and is the one definition both
 * sides compile against. The records never leave the process, so pointers
 * and sizes are native width; field order and meaning are fixed.
 */
#ifndef EDITKERNEL_EKKERNEL_H
#define EDITKERNEL_EKKERNEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EK_VERSION 0x02010600u

#define EK_MAX_LINE 1024   /* bytes per line */
#define EK_MAX_COLUMN 1025 /* display columns */
#define EK_VIEW_ROWS 150
#define EK_MARK_COUNT 20

/* Mode word bits. */
#define EK_MODE_INSERT 0x1u
#define EK_MODE_AUTO_INDENT 0x2u
#define EK_MODE_TABBING 0x4u
#define EK_MODE_BLOCK_HIDDEN 0x8u
#define EK_MODE_AUTO_OUTDENT 0x10u
#define EK_MODE_KEEP_TRAILING 0x20u
#define EK_MODE_OPTIMAL_FILL 0x40u
#define EK_MODE_THROUGH_TABS 0x80u
#define EK_MODE_GROUP_UNDO 0x100u
#define EK_MODE_PERSISTENT_BLOCKS 0x200u
#define EK_MODE_OVERWRITE_BLOCKS 0x400u
#define EK_MODE_NO_UNDO 0x800u
#define EK_MODE_BEYOND_EOF 0x20000u
#define EK_MODE_STATE_EVERY_EDIT 0x40000u
#define EK_MODE_PAST_EOL 0x100000u
#define EK_MODE_DEFAULT 0x1002DFu

/* State word bits. */
#define EK_STATE_MODIFIED 0x1u
#define EK_STATE_MODIFIED_IDE 0x2u

/* EkRun status word bits. */
#define EK_RUN_BAD_OPCODE 0x1u
#define EK_RUN_LOCKED 0x2u
#define EK_RUN_NO_MEMORY 0x4u
#define EK_RUN_ERROR 0x8u

/* Change notification bits. */
#define EK_CHANGE_TEXT 1u
#define EK_CHANGE_UNDO 2u
#define EK_CHANGE_BLOCK 4u
#define EK_CHANGE_DESTROY 8u
#define EK_CHANGE_LOCKED 16u
#define EK_CHANGE_UNLOCKED 32u
#define EK_CHANGE_TOO_LONG 64u

/* Line attribute bits (bits 3-15 of a line's kind word, seen shifted down). */
#define EK_LINE_PROTECTED 1024u

/* Terminator kinds. */
#define EK_TERM_DEFAULT 0
#define EK_TERM_CR 1
#define EK_TERM_LF 2
#define EK_TERM_CRLF 3
#define EK_TERM_LFCR 4
#define EK_TERM_NONE 5
/* The line goes on in the next line: nothing is written between them. Used
 * for the parts of a loaded line longer than EK_MAX_LINE. */
#define EK_TERM_CONTINUED 6

#pragma pack(push, 1)

/* A position: text positions count the column as a byte offset from 0,
 * display positions as a screen column from 1; line 0 = no position. */
typedef struct EkPos {
  uint16_t column;
  int32_t line;
} EkPos;

/* Block value: column flag, begin, end. */
typedef struct EkBlockValue {
  uint8_t columnFlag;
  EkPos begin;
  EkPos end;
} EkBlockValue;

/* Tab-stop list: count, interval, then count stop columns. */
typedef struct EkTabStops {
  int16_t count;
  int16_t width;
  int16_t stops[1];
} EkTabStops;

/* Text cursor for offset walks and CopyOut. */
typedef struct EkTextCursor {
  uint32_t offset;
  uint16_t column;
  int32_t line;
  uint8_t pendingHalf;
} EkTextCursor;

struct EkKernel;
struct EkView;
struct EkBufferState;
struct EkHighlighter;
struct EkDisplayLine;
struct EkKeywordTable;

/* IDE callbacks. */
typedef void* (*EkAllocProc)(size_t size);
typedef void (*EkFreeProc)(void* p);
typedef void* (*EkMoveProc)(size_t count, const void* source, void* destination);
typedef int (*EkCharMapProc)(int c);
typedef int (*EkCharTestProc)(int c);

/* Text exchange callbacks: answer bytes delivered/taken, 0 end, negative failure. */
typedef int32_t (*EkReadProc)(int32_t count, char* buffer, void* context);
typedef int32_t (*EkWriteProc)(int32_t count, const char* buffer, void* context);
typedef void (*EkNotifyProc)(void* context, uint16_t changes, struct EkBufferState* state);
typedef void (*EkWatchProc)(void* array, void* context);
typedef void (*EkUndoProc)(int direction, void* context);

/* Highlighter record (registry entries 6-11). */
typedef uint8_t (*EkScanProc)(uint8_t* attrs, uint16_t length, const char* text, uint8_t startState,
                              struct EkHighlighter* h);
typedef uint8_t (*EkEndStateProc)(uint16_t length, const char* text, uint8_t startState);
typedef void (*EkReleaseProc)(struct EkHighlighter* h);
/* EkMatchKeyword: the class of the first table holding the word, 3 when none. */
typedef uint8_t (*EkMatchKeywordProc)(struct EkHighlighter* h, const char* word, int16_t length);

typedef struct EkKeyword {
  int16_t next;
  int16_t length;
  const char* text;
} EkKeyword;

typedef struct EkKeywordTable {
  EkKeyword* entries;
  uint16_t count;
  int16_t shortest;
  int16_t longest;
  uint8_t caseSensitive;
  uint8_t wordClass;
} EkKeywordTable;

typedef struct EkHighlighter {
  uint8_t id;
  uint8_t tableCount;
  EkKeywordTable* tables;
  void* matchRoutine;
  EkScanProc scan;
  EkEndStateProc endState;
  EkReleaseProc release;
  struct EkKernel* kernel;
} EkHighlighter;

/* Entry points. */
typedef uint8_t (*EkCreateBufferProc)(int16_t blockSize, struct EkView* view, struct EkKernel* kernel);
typedef uint16_t (*EkRunProc)(uint8_t* commands, struct EkView* view);
typedef uint8_t (*EkDestroyBufferProc)(struct EkBufferState* buffer);
typedef uint8_t (*EkQueryBlockProc)(uint8_t tag, struct EkDisplayLine* line, struct EkView* view);
typedef uint8_t (*EkGetDisplayLineProc)(struct EkDisplayLine* line, int32_t lineNo, struct EkView* view);
typedef EkHighlighter* (*EkRegisterHighlighterProc)(EkReleaseProc release, EkEndStateProc endState,
                                                    EkScanProc scan, EkKeywordTable* tables, uint8_t tableCount,
                                                    uint8_t id, struct EkKernel* kernel);
typedef uint8_t (*EkIsHighlighterRegisteredProc)(uint8_t id, struct EkKernel* kernel);
typedef uint8_t (*EkNewHighlighterIdProc)(struct EkKernel* kernel);
typedef int (*EkHighlighterVisitor)(void* context, EkHighlighter* h);
typedef void (*EkEnumHighlightersProc)(void* context, EkHighlighterVisitor visitor, struct EkKernel* kernel);
typedef int32_t (*EkKeywordReadProc)(int32_t count, char* buffer, void* context);
typedef void (*EkReadKeywordFileProc)(EkKeywordTable** outTables, int16_t* outCount, uint8_t caseSensitive,
                                      const uint8_t* classes, const char* const* sectionNames, int16_t nameCount,
                                      void* readContext, EkKeywordReadProc read, struct EkKernel* kernel);
typedef void (*EkFreeKeywordTablesProc)(int16_t count, EkKeywordTable* tables, struct EkKernel* kernel);

/* A node of the list of highlighters with ids 4 and up. The record and its
 * nodes are allocated through the IDE's Alloc and hold no resource of the
 * library: the IDE frees them with its Free once it is done with the kernel. */
typedef struct EkHighlighterNode {
  struct EkHighlighterNode* next;
  EkHighlighter rec;
} EkHighlighterNode;

typedef struct EkKernel {
  uint32_t version;
  EkCreateBufferProc CreateBuffer;
  EkRunProc Run;
  EkDestroyBufferProc DestroyBuffer;
  EkQueryBlockProc QueryBlock;
  EkGetDisplayLineProc GetDisplayLine;
  EkRegisterHighlighterProc RegisterHighlighter;
  EkIsHighlighterRegisteredProc IsHighlighterRegistered;
  EkNewHighlighterIdProc NewHighlighterId;
  EkEnumHighlightersProc EnumHighlighters;
  EkReadKeywordFileProc ReadKeywordFile;
  EkFreeKeywordTablesProc FreeKeywordTables;
  EkAllocProc Alloc;
  EkFreeProc Free;
  EkMoveProc Move;
  EkCharMapProc ToUpper;
  EkCharMapProc ToLower;
  EkCharTestProc IsUpper;
  EkCharTestProc IsWordChar;
  EkCharTestProc IsBlank;
  EkCharTestProc IsDelimiter;
  EkCharTestProc IsLeadByte;
  uint8_t doubleByte;
  uint8_t byteOffsets;
  uint8_t nextHighlighterId;
  EkHighlighter highlighterSlots[4];
  void* highlighterList;
  uint8_t upperTable[256];
  uint8_t leadByteTable[256];
} EkKernel;

typedef struct EkNotifySlot {
  uint16_t mask;
  EkNotifyProc callback;
  void* context;
} EkNotifySlot;

/* The part of a kernel buffer the IDE sees (a view's buffer field). */
typedef struct EkBufferState {
  int32_t lineCount;
  uint16_t stateWord;
  uint32_t modeWord;
  uint8_t undoAvailable;
  uint8_t redoAvailable;
  uint16_t readOnly;
  void* owner;
  EkNotifySlot notify[3];
  void* pairTable;
  uint16_t pairCount;
  uint16_t gutterWidth;
  uint16_t rightMargin;
  uint16_t reserved;
  struct EkView* currentView;
  EkTabStops* tabStops;
  uint8_t extending;
  uint8_t blockKind;
  uint8_t inUndoGroup;
  uint8_t highlighterId;
  EkHighlighter* highlighter;
  uint32_t undoLimit;
  uint32_t undoGroups;
  uint32_t marks[EK_MARK_COUNT];
  EkPos columnBlockBegin;
  EkPos columnBlockEnd;
  uint32_t extendAnchor;
  int32_t colouredUpTo;
  uint8_t groupingOverride;
  uint8_t groupingClass;
  uint8_t matchShown;
  EkBlockValue matchBlock;
  uint16_t notifyMask;
  uint8_t endedWithCtrlZ;
  uint8_t textChanged;
  uint8_t pendingRelease;
  EkPos releaseBegin;
  EkPos releaseEnd;
  /* Set when the loaded text had lines longer than EK_MAX_LINE: they are
   * kept whole, stored as several lines joined by EK_TERM_CONTINUED. */
  uint8_t longLinesContinued;
} EkBufferState;

typedef struct EkRow {
  int16_t lineShift;
  uint32_t repaint;
} EkRow;

/* A view; allocated and zero-filled by the IDE. */
typedef struct EkView {
  struct EkView* next;
  struct EkView* prev;
  void* owner;
  EkBufferState* buffer;
  uint16_t cursorColumn;
  int32_t cursorLine;
  uint16_t leftColumn;
  int32_t topLine;
  int32_t windowLines;
  uint16_t windowColumns;
  uint32_t ideWord;
  int32_t rowBase;
  EkRow rows[EK_VIEW_ROWS];
  uint8_t secondHalf;
} EkView;

/* Attribute run of a display line: mark 0 plain, 1 block, 2 match. */
typedef struct EkAttrRun {
  uint8_t mark;
  uint8_t attr;
  uint16_t lastColumn;
} EkAttrRun;

typedef struct EkDisplayLine {
  char* text;
  int16_t textCapacity;
  int16_t runCount;
  EkAttrRun* runs;
  int16_t runCapacity;
  int16_t cellCount;
  int16_t length;
  uint16_t lineAttributes;
  int32_t originalLine;
  const char* lineText;
  uint8_t highlighterId;
  uint8_t blockShown;
  EkPos blockBegin;
  EkPos blockEnd;
  uint8_t tag;
} EkDisplayLine;

#pragma pack(pop)

/* Opcodes: X(name, opcode, length, flags). Lengths count opcode and status
 * byte; pointer operands take 8 bytes, little-endian, unaligned. */
#define EK_OPCODES(X)                   \
  X(NullCmd, 0, 2, 0x00)                \
  X(CommitEnd, 1, 2, 0x00)              \
  X(BeginUndoGroup, 2, 2, 0x10)         \
  X(EndUndoGroup, 3, 2, 0x10)           \
  X(LoadText, 4, 18, 0x11)              \
  X(SaveText, 5, 19, 0x10)              \
  X(InsertStream, 6, 18, 0x11)          \
  X(SaveBlock, 7, 19, 0x10)             \
  X(PaintScreen, 8, 2, 0x10)            \
  X(BeginSearch, 9, 28, 0x10)           \
  X(SearchAgain, 10, 18, 0x10)          \
  X(StartTracking, 11, 2, 0x10)         \
  X(CompactStore, 12, 10, 0x11)         \
  X(ClearBuffer, 13, 2, 0x11)           \
  X(GotoOriginalLine, 14, 6, 0x40)      \
  X(QueryOriginalLine, 15, 14, 0x10)    \
  X(CursorRight, 16, 2, 0x40)           \
  X(CursorLeft, 17, 2, 0x40)            \
  X(CursorCharRight, 18, 2, 0x40)       \
  X(CursorCharLeft, 19, 2, 0x40)        \
  X(CursorUp, 20, 2, 0x40)              \
  X(CursorDown, 21, 2, 0x40)            \
  X(ScrollScreenUp, 22, 2, 0x40)        \
  X(ScrollScreenDown, 23, 2, 0x40)      \
  X(ScrollPageBack, 24, 2, 0x40)        \
  X(ScrollPageForward, 25, 2, 0x40)     \
  X(LeftOfLine, 26, 2, 0x40)            \
  X(RightOfLine, 27, 2, 0x40)           \
  X(TopOfScreen, 28, 2, 0x40)           \
  X(BottomOfScreen, 29, 2, 0x40)        \
  X(HomeCursor, 30, 2, 0x40)            \
  X(EndCursor, 31, 2, 0x40)             \
  X(RunNested, 32, 10, 0x10)            \
  X(EndBranch, 33, 2, 0x10)             \
  X(DeleteChar, 34, 2, 0x31)            \
  X(BackspaceDelete, 35, 2, 0x31)       \
  X(HighlightBlock, 36, 2, 0x10)        \
  X(ToggleHideBlock, 37, 2, 0x10)       \
  X(CopyBlock, 38, 2, 0x11)             \
  X(MoveBlock, 39, 2, 0x11)             \
  X(RemoveBlock, 40, 3, 0x11)           \
  X(SwapPrevPos, 41, 2, 0x40)           \
  X(MoveToMark, 42, 4, 0x40)            \
  X(SetMark, 43, 4, 0x10)               \
  X(InsertChar, 44, 4, 0x21)            \
  X(OffsetToPos, 45, 16, 0x10)          \
  X(CopyOut, 46, 28, 0x10)              \
  X(GetLineCount, 47, 10, 0x10)         \
  X(FixCursorPos, 48, 2, 0x00)          \
  X(FixScreenPos, 49, 2, 0x00)          \
  X(CenterFixScreenPos, 50, 2, 0x00)    \
  X(ReplaceMatch, 51, 18, 0x11)         \
  X(ReadNextChar, 52, 10, 0x10)         \
  X(InsertText, 53, 10, 0x21)           \
  X(ShiftBlock, 54, 4, 0x11)            \
  X(MatchPair, 55, 4, 0x40)             \
  X(HideBlock, 56, 2, 0x10)             \
  X(SmartTab, 57, 2, 0x21)              \
  X(CursorSwitchedRight, 58, 2, 0x40)   \
  X(CursorSwitchedLeft, 59, 2, 0x40)    \
  X(PageUp, 60, 2, 0x40)                \
  X(PageDown, 61, 2, 0x40)              \
  X(EndSearch, 62, 10, 0x10)            \
  X(GetHighlighter, 63, 10, 0x10)       \
  X(SetHighlighter, 64, 3, 0x10)        \
  X(UndoStep, 65, 2, 0x11)              \
  X(RedoStep, 66, 2, 0x11)              \
  X(LockBuffer, 67, 10, 0x10)           \
  X(UnlockBuffer, 68, 2, 0x10)          \
  X(MoveCursorTo, 69, 8, 0x40)          \
  X(ExtendBlockBeg, 70, 2, 0x10)        \
  X(ExtendBlockEnd, 71, 2, 0x10)        \
  X(GetOriginalLines, 72, 18, 0x10)     \
  X(SetOriginalLines, 73, 18, 0x10)     \
  X(GetTracking, 74, 10, 0x10)          \
  X(GetTabStops, 75, 10, 0x10)          \
  X(SetTabStops, 76, 10, 0x10)          \
  X(CursorLineToWindowTop, 77, 2, 0x40) \
  X(CursorLineToWindowBottom, 78, 2, 0x40) \
  X(UpperCaseBlock, 79, 2, 0x11)        \
  X(LowerCaseBlock, 80, 2, 0x11)        \
  X(SetBlockKind, 81, 3, 0x10)          \
  X(GetUndoLimit, 82, 10, 0x10)         \
  X(SetUndoLimit, 83, 6, 0x10)          \
  X(GetMemoryUse, 84, 18, 0x10)         \
  X(BeginTyping, 85, 2, 0x10)           \
  X(WatchLines, 86, 34, 0x10)           \
  X(UnwatchLines, 87, 10, 0x10)         \
  X(MoveToTextPos, 88, 8, 0x40)         \
  X(LeftOfScreen, 89, 2, 0x40)          \
  X(RightOfScreen, 90, 2, 0x40)         \
  X(CenterLineInWindow, 91, 2, 0x40)    \
  X(IfTest, 92, 7, 0x10)                \
  X(MarkOp, 93, 3, 0x40)                \
  X(SkipClass, 94, 3, 0x40)             \
  X(GetPosition, 95, 14, 0x10)          \
  X(SetPosition, 96, 12, 0x10)          \
  X(FirstNonBlank, 97, 2, 0x40)         \
  X(ToggleCase, 98, 2, 0x11)            \
  X(PushUndoCallback, 99, 18, 0x10)     \
  X(InsertLiteral, 100, 10, 0x21)       \
  X(GetLineText, 101, 18, 0x10)         \
  X(GetBlockKind, 102, 10, 0x10)        \
  X(GetLineFlags, 103, 14, 0x10)        \
  X(PutLineFlags, 104, 8, 0x10)         \
  X(GetMarkId, 105, 11, 0x10)           \
  X(RepaintLine, 106, 6, 0x10)          \
  X(CopyForeignBlock, 107, 10, 0x11)    \
  X(StopTracking, 108, 2, 0x10)         \
  X(GetCursorState, 109, 10, 0x00)      \
  X(GetLineLength, 110, 14, 0x10)       \
  X(MatchInString, 111, 36, 0x10)       \
  X(MatchCursor, 112, 3, 0x10)          \
  X(ClearMatch, 113, 2, 0x10)           \
  X(Test, 114, 13, 0x10)                \
  X(MoveToRightMargin, 115, 2, 0x40)    \
  X(SetUndoClass, 116, 3, 0x00)         \
  X(TabDistance, 117, 12, 0x00)         \
  X(TabMove, 118, 4, 0x40)              \
  X(GetBlock, 119, 26, 0x10)            \
  X(SetBlock, 120, 15, 0x10)            \
  X(ConvertPos, 121, 17, 0x10)

enum EkOpcode {
#define EK_OPCODE_ENUM(name, op, len, flags) EK_OP_##name = op,
  EK_OPCODES(EK_OPCODE_ENUM)
#undef EK_OPCODE_ENUM
  EK_OPCODE_COUNT = 122
};

enum EkOpLength {
#define EK_OPLEN_ENUM(name, op, len, flags) EK_LEN_##name = len,
  EK_OPCODES(EK_OPLEN_ENUM)
#undef EK_OPLEN_ENUM
  EK_LEN_DUMMY = 0
};

/* The one export. */
typedef EkKernel* (*EkInitProc)(uint8_t byteOffsets, uint8_t doubleByte, EkCharTestProc isLeadByte,
                                EkCharTestProc isDelimiter, EkCharTestProc isBlank, EkCharTestProc isWordChar,
                                EkCharTestProc isUpper, EkCharMapProc toLower, EkCharMapProc toUpper,
                                EkMoveProc move, EkFreeProc freeProc, EkAllocProc alloc, uint32_t version);

#ifdef __cplusplus
}
#endif

#endif
