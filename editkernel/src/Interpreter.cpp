// The command interpreter: kernel entry 2, EkRun.
#include <algorithm>
#include <new>

#include "Edit.h"

namespace ek {

namespace {

// Executes a byte sequence of commands against a buffer and reports the outcome as status bits.
// entryRun checks its arguments and catches exceptions, run prepares the buffer and settles it
// afterwards, and runSequence steps through the commands, calling itself for nested sequences and
// taken branches. Command lengths and flags come from kOps, handlers from the dispatch table.
// Statuses are combined with OR, so a failing command doesn't stop those after it; only an opcode
// out of range aborts the run.
struct OpInfo {
  uint8_t len;
  uint8_t flags;
};

// Indexed by opcode although the macro ignores its op argument, so EK_OPCODES must list the
// commands in opcode order without gaps. In flags, bit 0 bars a command from read-only buffers and
// the upper four bits give its grouping class.
constexpr OpInfo kOps[EK_OPCODE_COUNT] = {
#define EK_OPINFO(name, op, len, flags) {len, flags},
    EK_OPCODES(EK_OPINFO)
#undef EK_OPINFO
};

struct Dispatch {
  Handler table[EK_OPCODE_COUNT] = {};
  Dispatch() {
    registerCoreCommands(table);
    registerExchangeCommands(table);
    registerDisplayCommands(table);
    registerBlockCommands(table);
    registerSearchCommands(table);
    registerHighlighterCommands(table);
  }
};

const Dispatch& dispatch() {
  static const Dispatch d;
  return d;
}

bool endsSequence(uint8_t op) { return op == EK_OP_NullCmd || op == EK_OP_CommitEnd || op == EK_OP_EndBranch; }

}  // namespace

// Runs commands from seq up to the first ending opcode. *bad is set when an
// opcode is out of range: the whole run then answers 1.
int runSequence(Buffer& b, uint8_t* seq, bool* bad) {
  EkBufferState& s = b.state;
  uint16_t st = 0;
  uint8_t* p = seq;
  for (;;) {
    uint8_t op = p[0];
    // Byte 1 is the command's result byte, written back into the sequence, which must therefore be
    // writable. A handler's result ends up in the high byte of the status.
    p[1] = 0;
    if (op >= EK_OPCODE_COUNT) {
      *bad = true;
      return EK_RUN_BAD_OPCODE;
    }
    const OpInfo& info = kOps[op];
    if (s.readOnly && (info.flags & 1)) {
      st |= EK_RUN_LOCKED;
    } else if (op == EK_OP_RunNested) {
      if (uint8_t* q = rdPtr<uint8_t>(p, 2)) {
        st |= runSequence(b, q, bad);
        if (*bad) return EK_RUN_BAD_OPCODE;
      }
    } else if (op == EK_OP_IfTest) {
      int value = evalTest(b, p[2]);
      // p[5] counts the commands of the first branch and p[6] those of the alternative; the 1 is
      // for IfTest itself. With 3 and 2, a match runs the first branch and skips 6 commands.
      // Otherwise 4 are skipped and the alternative runs in this loop. The first branch needs an
      // ending opcode of its own, because the nested call stops only there.
      int n = p[5] + 1;
      if (static_cast<int16_t>(value) == rd<int16_t>(p, 3)) {
        st |= runSequence(b, p + info.len, bad);
        if (*bad) return EK_RUN_BAD_OPCODE;
        n += p[6];
      }
      for (int i = 0; i < n; ++i) {
        if (p[0] >= EK_OPCODE_COUNT) {
          *bad = true;
          return EK_RUN_BAD_OPCODE;
        }
        p += kOps[p[0]].len;
      }
      continue;
    } else {
      if (!s.groupingOverride) s.groupingClass = info.flags >> 4;
      if (Handler h = dispatch().table[op]) {
        try {
          h(b, p);
          st |= static_cast<uint16_t>(p[1] << 8);
        } catch (const EkError& e) {
          st |= e.code == kErrNoMemory ? EK_RUN_NO_MEMORY : EK_RUN_ERROR;
        } catch (const std::bad_alloc&) {
          st |= EK_RUN_NO_MEMORY;
        } catch (...) {
          st |= EK_RUN_ERROR;
        }
      }
    }
    if (endsSequence(op)) break;
    p += info.len;
  }
  return st;
}

namespace {

uint16_t run(uint8_t* seq, EkView* view) {
  EkBufferState* st = view->buffer;
  Buffer& b = *Buffer::of(st);
  EkBufferState& s = b.state;
  s.currentView = view;
  s.pendingRelease = 0;
  if (s.notifyMask & 1) s.textChanged = 0;
  uint8_t savedRecording = b.undo.recording;
  if (s.modeWord & EK_MODE_NO_UNDO) b.undo.recording = 0;
  bool validBefore = blockValid(b);

  bool bad = false;
  uint16_t status = static_cast<uint16_t>(runSequence(b, seq, &bad));
  // Commands before the bad opcode keep their effect, but colouring, cursor clamping and
  // notification are skipped.
  if (bad) {
    b.undo.recording = savedRecording;
    return EK_RUN_BAD_OPCODE;
  }

  s.lineCount = b.text.lineCount();
  try {
    colourAfterRun(b);
  } catch (...) {
    status |= EK_RUN_ERROR;
  }
  EkView& v = *view;
  if (s.modeWord & EK_MODE_PAST_EOL) {
    v.cursorColumn = vmin<uint16_t>(v.cursorColumn, EK_MAX_COLUMN);
  } else if (v.cursorLine > b.text.lineCount()) {
    v.cursorColumn = 1;  // below the text there is no line to clamp to
  } else {
    v.cursorColumn = static_cast<uint16_t>(vmin<int>(v.cursorColumn, endOfLineColumn(b, v.cursorLine)));
  }
  if (v.cursorColumn < 1) v.cursorColumn = 1;

  uint16_t changes = 0;
  // While recording is off, the availability last reported is left as it is.
  if (b.undo.recording) {
    uint8_t u = b.undo.canUndo(), r = b.undo.canRedo();
    if (u != s.undoAvailable || r != s.redoAvailable) {
      s.undoAvailable = u;
      s.redoAvailable = r;
      changes |= EK_CHANGE_UNDO;
    }
  }
  if (blockValid(b) != validBefore) changes |= EK_CHANGE_BLOCK;
  if (s.textChanged) changes |= EK_CHANGE_TEXT;
  // Restored before notify, so that a callback sees the caller's recording setting along with the
  // updated line count, colours and cursor.
  b.undo.recording = savedRecording;
  if (changes) b.notify(changes);
  if (s.pendingRelease || b.pendingScratch) {
    try {
      b.flushScratch();
    } catch (...) {
      status |= EK_RUN_ERROR;
    }
  }
  return status;
}

}  // namespace

uint16_t entryRun(uint8_t* seq, EkView* view) {
  if (!seq || !view || !view->buffer) return EK_RUN_ERROR;
  try {
    return run(seq, view);
  } catch (const EkError& e) {
    return e.code == kErrNoMemory ? EK_RUN_NO_MEMORY : EK_RUN_ERROR;
  } catch (...) {
    return EK_RUN_ERROR;
  }
}

}  // namespace ek
