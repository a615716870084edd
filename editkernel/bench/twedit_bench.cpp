// Speed figures of the editor kernel: loading and saving a 100 MB text, and
// inserting and undoing at random places in buffers of growing size, to show
// that an edit's cost does not grow with the buffer.
#include <editkernel/EkKernel.h>
#include <platform/DynamicLibrary.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <random>
#include <string>
#include <vector>

namespace {

void* cbAlloc(size_t n) { return std::malloc(n ? n : 1); }
void cbFree(void* p) { std::free(p); }
void* cbMove(size_t n, const void* s, void* d) { return std::memmove(d, s, n); }
int cbUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
int cbLower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
int cbIsUpper(int c) { return c >= 'A' && c <= 'Z'; }
int cbWord(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
int cbBlank(int c) { return c == ' ' || c == '\t'; }
int cbDelim(int c) { return !cbWord(c) && !cbBlank(c); }
int cbLead(int) { return 0; }

struct Src {
  const std::string* data;
  size_t pos;
};
int32_t readCb(int32_t count, char* buf, void* ctx) {
  auto* s = static_cast<Src*>(ctx);
  size_t n = std::min<size_t>(static_cast<size_t>(count), s->data->size() - s->pos);
  std::memcpy(buf, s->data->data() + s->pos, n);
  s->pos += n;
  return static_cast<int32_t>(n);
}
int32_t writeCb(int32_t count, const char* buf, void* ctx) {
  static_cast<std::string*>(ctx)->append(buf, static_cast<size_t>(count));
  return count;
}

class Seq {
 public:
  Seq& op(uint8_t c) {
    b_.push_back(c);
    b_.push_back(0);
    return *this;
  }
  template <class T>
  Seq& arg(T v) {
    size_t at = b_.size();
    b_.resize(at + sizeof v);
    std::memcpy(b_.data() + at, &v, sizeof v);
    return *this;
  }
  uint8_t* data() { return b_.data(); }

 private:
  std::vector<uint8_t> b_;
};

double seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

std::string makeText(size_t lines, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string t;
  t.reserve(lines * 48);
  for (size_t i = 0; i < lines; ++i) {
    int len = 10 + static_cast<int>(rng() % 70);
    for (int j = 0; j < len; ++j) t.push_back(static_cast<char>('a' + rng() % 26));
    t += (i % 3 == 0) ? "\r\n" : "\n";
  }
  return t;
}

struct Buffer {
  EkKernel* k;
  EkView* v;
  Buffer(EkKernel* kernel) : k(kernel) {
    v = static_cast<EkView*>(std::calloc(1, sizeof(EkView)));
    v->windowLines = 40;
    v->windowColumns = 100;
    k->CreateBuffer(0, v, k);
    v->buffer->modeWord = EK_MODE_INSERT | EK_MODE_TABBING | EK_MODE_KEEP_TRAILING | EK_MODE_PAST_EOL;
  }
  ~Buffer() {
    k->DestroyBuffer(v->buffer);
    std::free(v);
  }
  uint16_t run(Seq& s) { return k->Run(s.data(), v); }
};

// Loads the text into the buffer; answers the seconds it took.
double loadInto(Buffer& b, const std::string& text, uint16_t* status = nullptr) {
  Src src{&text, 0};
  Seq load;
  load.op(EK_OP_LoadText).arg(&readCb).arg<void*>(&src).op(EK_OP_NullCmd);
  auto t0 = std::chrono::steady_clock::now();
  uint16_t st = b.run(load);
  if (status) *status = st;
  return seconds(t0);
}

void v_top(Buffer& b) {
  b.v->cursorLine = 1;
  b.v->cursorColumn = 1;
}

// Average cost of one {move, type, commit} plus one undo at random lines.
double editCost(EkKernel* k, size_t lines, int edits, size_t window) {
  std::string text = makeText(lines, 7);
  Buffer b(k);
  loadInto(b, text);
  Seq lim;
  lim.op(EK_OP_SetUndoLimit).arg<uint32_t>(32767).op(EK_OP_NullCmd);
  b.run(lim);
  std::mt19937 rng(11);
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < edits; ++i) {
    size_t base = window < lines ? (lines / 2) : 0;
    int32_t line = 1 + static_cast<int32_t>(base + rng() % std::min(window, lines));
    int16_t col = static_cast<int16_t>(1 + rng() % 10);
    Seq s;
    s.op(EK_OP_MoveCursorTo).arg(col).arg(line).op(EK_OP_BeginTyping);
    s.op(EK_OP_InsertChar).arg<uint16_t>('X').op(EK_OP_CommitEnd);
    b.run(s);
    if (i % 2) {
      Seq u;
      u.op(EK_OP_UndoStep).op(EK_OP_CommitEnd);
      b.run(u);
    }
  }
  return seconds(t0) / edits * 1e6;
}

}  // namespace

int main() {
  std::string err;
  auto lib = platform::DynamicLibrary::Load(TWEDIT_PATH, err);
  if (!lib) {
    std::fprintf(stderr, "cannot load the kernel: %s\n", err.c_str());
    return 1;
  }
  auto init = reinterpret_cast<EkInitProc>(lib->Symbol("EK_INIT", err));
  EkKernel* k = init(1, 0, cbLead, cbDelim, cbBlank, cbWord, cbIsUpper, cbLower, cbUpper, cbMove, cbFree, cbAlloc,
                     EK_VERSION);
  if (!k) return 1;

  // 100 MB load and save.
  std::string text = makeText(2200000, 3);
  std::printf("text: %.1f MB, %zu lines\n", static_cast<double>(text.size()) / 1e6, static_cast<size_t>(2200000));
  // A load into fresh memory (every block's pages are touched for the first
  // time, as when the IDE opens a large file), then, for comparison, the
  // cost of only touching that much fresh memory, and a load into memory
  // the process has used before (the allocator keeps what was freed).
  double fresh = 0;
  uint64_t used = 0;
  {
    Buffer b(k);
    fresh = loadInto(b, text);
    Seq mem;
    mem.op(EK_OP_GetMemoryUse).arg<void*>(&used).arg<void*>(nullptr).op(EK_OP_NullCmd);
    b.run(mem);
  }
  std::printf("load into fresh memory: %.3f s (%.0f MB/s), %.0f MB held\n", fresh, text.size() / 1e6 / fresh,
              static_cast<double>(used) / 1e6);
  {
    auto t0 = std::chrono::steady_clock::now();
    char* m = static_cast<char*>(std::malloc(used));
    for (uint64_t i = 0; i < used; i += 4096) m[i] = 1;
    double touch = seconds(t0);
    std::free(m);
    std::printf("touching %.0f MB of fresh memory alone: %.3f s\n", static_cast<double>(used) / 1e6, touch);
  }
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  double reused = 1e9;
  for (int round = 0; round < 4; ++round) {
    Buffer b(k);
    double t = loadInto(b, text);
    if (round > 0) reused = std::min(reused, t);
  }
  std::printf("load into memory used before: %.3f s (%.0f MB/s), best of 3\n", reused, text.size() / 1e6 / reused);
  {
    Buffer b(k);
    uint16_t st = 0;
    double tl = loadInto(b, text, &st);
    std::string out;
    out.reserve(text.size());
    Seq save;
    save.op(EK_OP_SaveText).arg(&writeCb).arg<void*>(&out).arg<uint8_t>(1).op(EK_OP_NullCmd);
    auto t0 = std::chrono::steady_clock::now();
    b.run(save);
    double ts = seconds(t0);
    std::printf("load again: %.3f s (%.0f MB/s), status %u, lines %d\n", tl, text.size() / 1e6 / tl, st,
                b.v->buffer->lineCount);
    std::printf("save: %.3f s (%.0f MB/s), identical: %s\n", ts, text.size() / 1e6 / ts, out == text ? "yes" : "NO");

    // Searching the whole buffer for a pattern that is not in it, so that
    // every line is looked at: a literal, a literal without case, and
    // regular expressions with and without a required string.
    struct Pat {
      const char* name;
      uint16_t options;
      const char* pattern;
    } pats[] = {
        {"literal", 0x01 | 0x04 | 0x08, "hello7"},
        {"literal, no case", 0x01 | 0x04, "hello7"},
        {"regex a[0-9]+z", 0x01 | 0x04 | 0x08 | 0x20, "a[0-9]+z"},
        {"regex x*q[0-9]", 0x01 | 0x04 | 0x08 | 0x20, "x*q[0-9]"},
    };
    for (const Pat& p : pats) {
      void* handle = nullptr;
      uint8_t found = 0;
      Seq s;
      s.op(EK_OP_BeginSearch).arg(p.options).arg(p.pattern).arg<void*>(&handle).arg<void*>(&found);
      s.op(EK_OP_EndSearch).arg<void*>(&handle).op(EK_OP_NullCmd);
      v_top(b);
      t0 = std::chrono::steady_clock::now();
      b.run(s);
      double t = seconds(t0);
      std::printf("search %-18s %.3f s (%.0f MB/s), found %d\n", p.name, t, text.size() / 1e6 / t, found);
    }
  }

  // Edit cost against buffer size.
  // Random places over the whole buffer, and random places within 2,000
  // lines of its middle: the second keeps the touched blocks in the CPU
  // caches and shows the kernel's own cost apart from memory latency.
  for (size_t lines : {10000u, 100000u, 1000000u}) {
    double us = editCost(k, lines, 200000, lines);
    double local = editCost(k, lines, 200000, 2000);
    std::printf("edit+undo, %7zu lines: %.2f us per edit anywhere, %.2f us within 2,000 lines\n", lines, us, local);
  }
  return 0;
}
