// Binds the kernel library by absolute path, as the IDE does, and offers a
// small builder for command sequences.
#pragma once

#include <editkernel/EkKernel.h>
#include <gtest/gtest.h>
#include <platform/DynamicLibrary.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ektest {

// Allocation callback with failure injection: failAfter counts down the
// allocations that still succeed (-1: never fail).
inline long gFailAfter = -1;
inline long gAllocs = 0;
inline void* testAlloc(size_t n) {
  // The zero check comes before the countdown: from 2, two requests succeed, the third gets null,
  // and so do later ones until a test sets -1 again.
  if (gFailAfter == 0) return nullptr;
  if (gFailAfter > 0) --gFailAfter;
  ++gAllocs;
  // malloc(0) may return null, which would look like a failed allocation.
  return std::malloc(n ? n : 1);
}
inline void testFree(void* p) { std::free(p); }
inline void* testMove(size_t n, const void* s, void* d) { return std::memmove(d, s, n); }
inline int cbUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
inline int cbLower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline int cbIsUpper(int c) { return c >= 'A' && c <= 'Z'; }
inline int cbWord(int c) { return c < 256 && (std::isalnum(c) || c == '_'); }
inline int cbBlank(int c) { return c == ' ' || c == '\t'; }
inline int cbDelim(int c) { return !cbWord(c) && !cbBlank(c); }
inline int cbLead(int) { return 0; }

class Kernel {
 public:
  static Kernel& get() {
    static Kernel k;
    return k;
  }
  EkInitProc init = nullptr;
  EkKernel* kernel = nullptr;
  // Each call asks for a further record, which the caller then owns. init must be set by then, so
  // the constructor calls this after the symbol lookup.
  EkKernel* make(uint32_t version = EK_VERSION) {
    return init(1, 0, cbLead, cbDelim, cbBlank, cbWord, cbIsUpper, cbLower, cbUpper, testMove, testFree, testAlloc,
                version);
  }

 private:
  Kernel() {
    std::string err;
    lib_ = platform::DynamicLibrary::Load(TWEDIT_PATH, err);
    if (!lib_) {
      // The ASSERT macros of gtest cannot be used in a constructor, so a load error is recorded
      // here and init and kernel stay null for a test to check.
      ADD_FAILURE() << err;
      return;
    }
    init = reinterpret_cast<EkInitProc>(lib_->Symbol("EK_INIT", err));
    if (init) kernel = make();
  }
  std::unique_ptr<platform::DynamicLibrary> lib_;
};

// A command sequence under construction.
class Seq {
 public:
  // A command is its code, a status byte and then its packed arguments; start_ marks where the
  // newest one begins.
  Seq& op(uint8_t code) {
    start_ = bytes_.size();
    bytes_.push_back(code);
    bytes_.push_back(0xEE);  // status, cleared by the kernel
    return *this;
  }
  // Appends the raw bytes with no padding, so the type of v fixes the layout: a plain 1 takes four
  // bytes as an int, a uint16_t two. Arguments may land unaligned, hence the memcpy.
  template <class T>
  Seq& arg(T v) {
    size_t at = bytes_.size();
    bytes_.resize(at + sizeof v);
    std::memcpy(bytes_.data() + at, &v, sizeof v);
    return *this;
  }
  // Stores the address alone, so the target must live until the sequence has run.
  Seq& ptr(const void* p) { return arg(p); }
  Seq& end(uint8_t code = EK_OP_NullCmd) { return op(code); }
  uint8_t* data() { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  // cmdOffset is a byte offset, not an index: after a BeginTyping without arguments the next
  // command is at 2 and its status at 3.
  uint8_t statusAt(size_t cmdOffset) const { return bytes_[cmdOffset + 1]; }
  size_t last() const { return start_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t start_ = 0;
};

// One buffer with its master view.
class Buf {
 public:
  explicit Buf(int16_t blockSize = 0, EkKernel* k = nullptr) : k_(k ? k : Kernel::get().kernel) {
    view_ = static_cast<EkView*>(std::calloc(1, sizeof(EkView)));
    view_->windowLines = 25;
    view_->windowColumns = 80;
    ok = k_->CreateBuffer(blockSize, view_, k_) != 0;
  }
  ~Buf() {
    if (ok && view_->buffer) {
      // DestroyBuffer refuses a buffer whose readOnly is set, so one that a test left locked would
      // leak. The view is freed last, since the buffer was created with it.
      view_->buffer->readOnly = 0;
      k_->DestroyBuffer(view_->buffer);
    }
    std::free(view_);
  }
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;

  uint16_t run(Seq& s) { return k_->Run(s.data(), view_); }
  EkBufferState& st() { return *view_->buffer; }
  EkView& v() { return *view_; }
  EkKernel* kernel() { return k_; }

  uint16_t load(const std::string& bytes, int chunk = 8192);
  std::string save(uint8_t own = 1, uint16_t* status = nullptr);
  void type(const std::string& s, bool asKeys = true);  // each byte {85, 44 c, 1}
  uint16_t simple(uint8_t op);                           // {op, 1}
  uint16_t moveTo(int col, int line);
  std::string lineText(int line);
  int lineKind(int line);
  int lines() { return view_->buffer->lineCount; }

  bool ok = false;

 private:
  EkKernel* k_;
  EkView* view_;
};

struct ReadSrc {
  const std::string* data;
  size_t pos = 0;
  int chunk = 8192;
  int failAt = -1;  // answer -1 once pos reaches this
};
inline int32_t readCb(int32_t count, char* buf, void* ctx) {
  auto* r = static_cast<ReadSrc*>(ctx);
  // Checked before reading, so a chunk may run past failAt: with chunk 4 and failAt 6, pos goes 0,
  // 4, 8 and the third call answers -1.
  if (r->failAt >= 0 && r->pos >= static_cast<size_t>(r->failAt)) return -1;
  size_t n = std::min<size_t>({static_cast<size_t>(count), static_cast<size_t>(r->chunk), r->data->size() - r->pos});
  std::memcpy(buf, r->data->data() + r->pos, n);
  r->pos += n;
  return static_cast<int32_t>(n);
}
inline int32_t writeCb(int32_t count, const char* buf, void* ctx) {
  static_cast<std::string*>(ctx)->append(buf, static_cast<size_t>(count));
  return count;
}

inline uint16_t Buf::load(const std::string& bytes, int chunk) {
  ReadSrc src{&bytes, 0, chunk};
  Seq s;
  s.op(EK_OP_LoadText).arg(&readCb).ptr(&src).end();
  return run(s);
}

inline std::string Buf::save(uint8_t own, uint16_t* status) {
  std::string out;
  Seq s;
  s.op(EK_OP_SaveText).arg(&writeCb).ptr(&out).arg(own).end();
  uint16_t st = run(s);
  if (status) *status = st;
  return out;
}

inline void Buf::type(const std::string& text, bool) {
  // Going through unsigned char keeps bytes from 0x80 up at 128 to 255; a signed char would be
  // widened to 0xFFxx.
  for (unsigned char c : text) {
    Seq s;
    s.op(EK_OP_BeginTyping).op(EK_OP_InsertChar).arg<uint16_t>(c).end(EK_OP_CommitEnd);
    run(s);
  }
}

inline uint16_t Buf::simple(uint8_t op) {
  Seq s;
  s.op(op);
  if (op != EK_OP_CommitEnd) s.end(EK_OP_CommitEnd);
  return run(s);
}

inline uint16_t Buf::moveTo(int col, int line) {
  Seq s;
  s.op(EK_OP_MoveCursorTo).arg<int16_t>(static_cast<int16_t>(col)).arg<int32_t>(line).end(EK_OP_CommitEnd);
  return run(s);
}

inline std::string Buf::lineText(int line) {
  // The zeroed array has room for a 1024-byte line and its closing zero. A zero byte inside the
  // line cuts the returned string short.
  char out[1100] = {};
  Seq s;
  s.op(EK_OP_GetLineText).arg<uint16_t>(1).arg<int32_t>(line).arg<int16_t>(1100).ptr(out).end();
  run(s);
  return out;
}

inline int Buf::lineKind(int line) {
  // The kind shows in what a save writes after the line; read it through CopyOut.
  EkTextCursor tc{0, 0, 1, 0};
  int16_t len = 0;
  Seq q;
  q.op(EK_OP_GetLineLength).arg<int32_t>(line).ptr(&len).end();
  run(q);
  tc.line = line;
  // Puts the cursor right after the line's last byte, so that the copy starts with the line end,
  // if there is one.
  tc.column = static_cast<uint16_t>(len);
  char term[4] = {};
  int32_t n = 0;
  Seq s;
  s.op(EK_OP_CopyOut).ptr(&tc).ptr(term).arg<int16_t>(2).ptr(&n).end();
  run(s);
  std::string t(term, static_cast<size_t>(n));
  // The copy moves tc: reaching the next line without any bytes means that the line has no
  // terminator bytes.
  if (tc.line == line + 1 && t.empty()) return line == lines() ? EK_TERM_NONE : EK_TERM_CONTINUED;
  if (t == "\r\n") return EK_TERM_CRLF;
  if (t == "\n\r") return EK_TERM_LFCR;
  if (t == "\r") return EK_TERM_CR;
  if (t == "\n") return EK_TERM_LF;
  // A one-byte line end leaves room for one byte of the next line, as in CR followed by x, so
  // these checks must come after those for the two-byte pairs.
  if (t.size() == 2 && t[0] == '\r') return EK_TERM_CR;
  if (t.size() == 2 && t[0] == '\n') return EK_TERM_LF;
  return EK_TERM_CONTINUED;  // the next line's bytes follow at once
}

}  // namespace ektest
