// Regular expressions: a two-pass compiler into a node program (opcode, 16-bit
// link, operand) and a backtracking matcher with a bound on its work.
#include "Regex.h"

#include <cstring>


namespace ek {

namespace {

// Compiles a pattern into a byte program of linked nodes and runs it against text lines. rxCompile
// passes the pattern through Compiler twice, first without a buffer to learn the size, then into a
// block of that size, and afterwards notes facts that let a search reject text early. rxMatch
// applies those facts, then one Matcher tries the start positions, following the links and
// recursing where there is a choice. The positions found are stored in the EkRegex itself, so a
// caller must read them before the next try clears them.
enum Op : uint8_t {
  END = 0, BOL, EOL, ANY, ANYOF, ANYBUT, BRANCH, BACK, EXACTLY, NOTHING, STAR, MINSTAR, PLUS, MINPLUS,
  WORDSTART, WORDEND, CURSOR, GROUP, UNGROUP, NEWLINE, OPEN = 20, CLOSE = 30
};
constexpr uint8_t kMagic = 156;
// Links are signed 16-bit distances, so a program must not outgrow them: emitByte and insert
// accept 32767 bytes and raise at 32768.
constexpr int kMaxProg = 32766;

// HASWIDTH marks a piece that cannot match nothing, SIMPLE one that takes exactly one character
// and can be repeated by a plain loop.
enum : int { HASWIDTH = 1, SIMPLE = 2, SPSTART = 4 };

// '#', '@' and '%' are the lazy forms of '*', '+' and '?': they try the shorter match first.
bool isRepeat(char c) { return c == '*' || c == '+' || c == '?' || c == '#' || c == '@' || c == '%'; }
// These end a run of literals in atom. NUL is among them, which stops the run at the end of the
// pattern.
bool isSpecial(char c) {
  return c == 0 || c == '^' || c == '$' || c == '.' || c == '[' || c == '(' || c == ')' || c == '{' || c == '}' ||
         c == '|' || c == '\n' || c == '\\' || isRepeat(c);
}
int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of an escape that stands for a character (after the backslash);
// advances p past it.
uint8_t escapeChar(const char*& p) {
  char c = *p++;
  if (c == 't') return '\t';
  // Takes a decimal code and keeps its low byte: \d065 gives 65, \d300 gives 44. The 16-bit mask
  // stops a long digit run from overflowing without disturbing that byte.
  if (c == 'd') {
    if (*p < '0' || *p > '9') return 'd';
    unsigned v = 0;
    while (*p >= '0' && *p <= '9') v = (v * 10 + static_cast<unsigned>(*p++ - '0')) & 0xFFFF;
    return static_cast<uint8_t>(v & 0xFF);
  }
  // One or two hex digits: \x4 gives 4 and \x41 gives 65, while \xg gives the letter x and leaves
  // the g to the caller.
  if (c == 'x') {
    int h = hexVal(*p);
    if (h < 0) return 'x';
    ++p;
    int l = hexVal(*p);
    if (l >= 0) {
      ++p;
      h = h * 16 + l;
    }
    return static_cast<uint8_t>(h);
  }
  return static_cast<uint8_t>(c);
}

// Recursive descent: reg reads alternatives, branch a sequence, term an atom with its repetition,
// atom the smallest piece. Each returns the offset of its first node and passes flags up. Both
// passes must emit the same number of bytes, since the second writes into a block sized by the
// first. Whatever reads or sets links is therefore guarded by code_, while emission runs in both.
class Compiler {
 public:
  Compiler(const char* pat, uint8_t* code) : p_(pat), code_(code) {}

  int size() const { return size_; }
  bool hasNewline() const { return newline_; }

  void compile() {
    emitByte(kMagic);
    int flags;
    reg(0, &flags);
  }

 private:
  // Emission: in the counting pass code_ is null and only size_ grows.
  void emitByte(uint8_t b) {
    if (code_) code_[size_] = b;
    ++size_;
    if (size_ > kMaxProg + 1) raise(kRxTooLong);
  }
  int node(uint8_t op) {
    int at = size_;
    emitByte(op);
    emitByte(0);
    emitByte(0);
    return at;
  }
  // Inserts a node before the operand at `at`, moving the operand up.
  void insert(uint8_t op, int at) {
    if (code_) {
      // Links are distances, so those inside the moved part stay right. Callers insert before they
      // link the operand to anything behind it.
      std::memmove(code_ + at + 3, code_ + at, static_cast<size_t>(size_ - at));
      code_[at] = op;
      code_[at + 1] = code_[at + 2] = 0;
    }
    size_ += 3;
    if (size_ > kMaxProg + 1) raise(kRxTooLong);
  }
  // Only BACK counts its distance backwards. Returns -1 at the end of a chain, and needs code_, so
  // it is for the second pass.
  int next(int n) const {
    int16_t off;
    std::memcpy(&off, code_ + n + 1, 2);
    if (!off) return -1;
    return code_[n] == BACK ? n - off : n + off;
  }
  void setNext(int n, int target) {
    int16_t off = static_cast<int16_t>(code_[n] == BACK ? n - target : target - n);
    std::memcpy(code_ + n + 1, &off, 2);
  }
  // Links the last node of the chain starting at n to target.
  void tail(int n, int target) {
    if (!code_ || n < 0) return;
    // The walk ends only if the chain has no loop. The BACK nodes made by term stand inside a
    // BRANCH operand, off this path.
    for (int t; (t = next(n)) >= 0;) n = t;
    setNext(n, target);
  }
  // Extends the chain inside a BRANCH, which begins right after its three-byte header. Other
  // opcodes are left alone, so reg can call it on each node of its own chain.
  void opTail(int n, int target) {
    if (!code_ || n < 0 || code_[n] != BRANCH) return;
    tail(n + 3, target);
  }

  // Expression: alternatives of terms (an atom and its repetition operator). paren 0 top level, 1 unnumbered, 2 numbered.
  int reg(int paren, int* flagp) {
    *flagp = HASWIDTH;
    int ret = -1, ender, number = 0;
    if (paren == 2) {
      // Groups are numbered by their opening braces. Nine is the limit because OPEN + 9 is 29,
      // just below CLOSE.
      if (groups_ >= 9) raise(kRxGroups);
      number = ++groups_;
      ret = node(static_cast<uint8_t>(OPEN + number));
    } else if (paren == 1) {
      ret = node(GROUP);
    }
    int flags;
    int br = branch(&flags);
    if (ret >= 0)
      tail(ret, br);
    else
      ret = br;
    // An expression has width only if all its alternatives have it: "(a|b*)" has none, so a '*'
    // after it is refused.
    if (!(flags & HASWIDTH)) *flagp &= ~HASWIDTH;
    *flagp |= flags & SPSTART;
    int branches = 1;
    while (*p_ == '|' || *p_ == '\n') {
      ++p_;
      br = branch(&flags);
      tail(ret, br);
      ++branches;
      if (!(flags & HASWIDTH)) *flagp &= ~HASWIDTH;
      *flagp |= flags & SPSTART;
    }
    if (paren == 0) branches_ = branches;
    // Whichever alternative matches must go on with what follows the group, so the last node of
    // each is joined to this one. In "(a|b)" the chain runs GROUP, BRANCH, BRANCH, UNGROUP, and a
    // and b both lead to UNGROUP.
    ender = node(paren == 2 ? static_cast<uint8_t>(CLOSE + number) : static_cast<uint8_t>(paren == 1 ? UNGROUP : END));
    tail(ret, ender);
    if (code_)
      for (int b = ret; b >= 0; b = next(b)) opTail(b, ender);
    if (paren == 2) {
      if (*p_ != '}') raise(kRxBrace);
      ++p_;
    } else if (paren == 1) {
      if (*p_ != ')') raise(kRxParen);
      ++p_;
    } else if (*p_) {
      raise(*p_ == ')' ? kRxParen : *p_ == '}' ? kRxBrace : kRxInternal);
    }
    return ret;
  }

  int branch(int* flagp) {
    *flagp = 0;
    int ret = node(BRANCH), chain = -1;
    bool firstPiece = true;
    while (*p_ && *p_ != '|' && *p_ != '\n' && *p_ != ')' && *p_ != '}') {
      int flags;
      int latest = term(&flags);
      *flagp |= flags & HASWIDTH;
      if (firstPiece) *flagp |= flags & SPSTART;
      firstPiece = false;
      if (chain >= 0) tail(chain, latest);  // the first term follows the BRANCH directly
      chain = latest;
    }
    // An empty alternative, as in "a|", still needs an operand behind its BRANCH.
    if (chain < 0) node(NOTHING);
    return ret;
  }

  int term(int* flagp) {
    int flags;
    int ret = atom(&flags);
    char op = *p_;
    if (!isRepeat(op)) {
      *flagp = flags;
      return ret;
    }
    // A loop over something that can match nothing would return to the same place for ever. '?'
    // runs its operand at most once.
    if (op != '?' && !(flags & HASWIDTH)) raise(kRxEmptyRepeat);
    *flagp = (op == '*' || op == '#' || op == '?' || op == '%') ? SPSTART : (HASWIDTH | SPSTART);
    bool simple = flags & SIMPLE;
    // A one-character atom gets a single node that matches in a counting loop: "a*" becomes STAR
    // followed by EXACTLY "a". Other operands need BRANCH nodes, where each pass costs recursion
    // depth.
    if (simple && (op == '*' || op == '#' || op == '+' || op == '@')) {
      insert(op == '*' ? STAR : op == '#' ? MINSTAR : op == '+' ? PLUS : MINPLUS, ret);
    } else if (op == '*') {
      // (x BACK) | NOTHING
      insert(BRANCH, ret);
      int back = node(BACK);
      // The order matters: the first call links the operand to BACK, and the second then finds
      // BACK at the end of that chain and points it at the BRANCH.
      opTail(ret, back);
      opTail(ret, ret);
      // The NOTHING emitted next lies where the operand of b2 begins, so it serves both as that
      // operand and as the way out.
      int b2 = node(BRANCH);
      tail(ret, b2);
      tail(ret, node(NOTHING));
    } else if (op == '#') {
      // NOTHING | (x BACK): leaving is tried first
      insert(BRANCH, ret);
      insert(NOTHING, ret);
      insert(BRANCH, ret);
      int b1 = ret, n1 = ret + 3, b2 = ret + 6;
      if (code_) setNext(b1, b2);
      int back = node(BACK);
      tail(b2 + 3, back);
      if (code_) setNext(back, b1);
      int exit = node(NOTHING);
      tail(b1, exit);
      if (code_) setNext(n1, exit);
    } else if (op == '+') {
      // x (BACK | NOTHING)
      int b1 = node(BRANCH);
      tail(ret, b1);
      int back = node(BACK);
      if (code_) setNext(back, ret);
      int b2 = node(BRANCH);
      tail(b1, b2);
      tail(ret, node(NOTHING));
    } else if (op == '@') {
      // x (NOTHING | BACK)
      int b1 = node(BRANCH);
      tail(ret, b1);
      int n1 = node(NOTHING);
      int b2 = node(BRANCH);
      if (code_) setNext(b1, b2);
      int back = node(BACK);
      if (code_) setNext(back, ret);
      int exit = node(NOTHING);
      tail(ret, exit);
      if (code_) setNext(n1, exit);
    } else if (op == '?') {
      // x | NOTHING
      insert(BRANCH, ret);
      int b2 = node(BRANCH);
      tail(ret, b2);
      int n = node(NOTHING);
      tail(ret, n);
      opTail(ret, n);
    } else {
      // '%': NOTHING | x
      insert(BRANCH, ret);
      insert(NOTHING, ret);
      insert(BRANCH, ret);
      int b1 = ret, n1 = ret + 3, b2 = ret + 6;
      if (code_) setNext(b1, b2);
      int exit = node(NOTHING);
      tail(b2 + 3, exit);
      tail(b1, exit);
      if (code_) setNext(n1, exit);
    }
    ++p_;
    if (isRepeat(*p_)) raise(kRxNestedRepeat);
    return ret;
  }

  static void setMember(bool* set, int c) { set[c & 0xFF] = true; }  // NUL never: it ends the operand

  // Anchors, word limits and \c leave the flags at 0, so a '*' after them raises kRxEmptyRepeat.
  int atom(int* flagp) {
    *flagp = 0;
    int ret;
    char c = *p_;
    switch (c) {
      case '^':
        ++p_;
        return node(BOL);
      case '$':
        ++p_;
        return node(EOL);
      case '.':
        ++p_;
        *flagp = HASWIDTH | SIMPLE;
        return node(ANY);
      case '[': {
        ++p_;
        bool neg = false;
        if (*p_ == '^') {
          neg = true;
          ++p_;
        }
        bool set[256] = {};
        // Directly after "[" or "[^" these two are plain members: "[]a]" holds ']' and 'a'.
        if (*p_ == ']' || *p_ == '-') setMember(set, static_cast<uint8_t>(*p_++));
        while (*p_ && *p_ != ']') {
          int lo;
          if (*p_ == '\\' && p_[1]) {
            ++p_;
            lo = escapeChar(p_);
          } else {
            lo = static_cast<uint8_t>(*p_++);
          }
          // A '-' just before the closing bracket is no range: "[a-]" holds 'a' and '-'.
          if (*p_ == '-' && p_[1] && p_[1] != ']') {
            ++p_;
            int hi;
            if (*p_ == '\\' && p_[1]) {
              ++p_;
              hi = escapeChar(p_);
            } else {
              hi = static_cast<uint8_t>(*p_++);
            }
            if (hi < lo) raise(kRxRange);
            for (int x = lo; x <= hi; ++x) setMember(set, x);
          } else {
            setMember(set, lo);
          }
        }
        if (*p_ != ']') raise(kRxSet);
        ++p_;
        ret = node(neg ? ANYBUT : ANYOF);
        // Going through the table writes a member once, however often the pattern names it, as a
        // string that simpleAt can hand to strchr.
        for (int m = 1; m < 256; ++m)
          if (set[m]) emitByte(static_cast<uint8_t>(m));
        emitByte(0);
        *flagp = HASWIDTH | SIMPLE;
        return ret;
      }
      case '(':
      case '{': {
        ++p_;
        int flags;
        // SIMPLE is not passed on: even "(a)" is several nodes, which simpleAt cannot test.
        ret = reg(c == '{' ? 2 : 1, &flags);
        *flagp = flags & (HASWIDTH | SPSTART);
        return ret;
      }
      case 0:
      case '|':
      case '\n':
      case ')':
      case '}':
        // branch tests for these characters before it calls term, so no pattern leads here.
        raise(kRxInternal);
      case '\\':
        if (!p_[1]) raise(kRxTrailingBackslash);
        switch (p_[1]) {
          case '<':
            p_ += 2;
            return node(WORDSTART);
          case '>':
            p_ += 2;
            return node(WORDEND);
          case 'c':
            p_ += 2;
            return node(CURSOR);
          case 'n':
            p_ += 2;
            // Tells rxCompile not to choose a required literal, as that could stand on a later
            // line than the start of the match.
            newline_ = true;
            *flagp = HASWIDTH;
            return node(NEWLINE);
          default:
            break;
        }
        break;
      default:
        if (isRepeat(c)) raise(kRxRepeatNothing);
        break;
    }
    // A run of literal characters; before a repetition operator the last
    // character stands alone.
    ret = node(EXACTLY);
    int count = 0;
    for (;;) {
      const char* at = p_;
      uint8_t ch;
      if (*p_ == '\\') {
        char e = p_[1];
        if (!e) {
          if (count) break;
          raise(kRxTrailingBackslash);
        }
        if (e == '<' || e == '>' || e == 'c' || e == 'n') break;
        ++p_;
        ch = escapeChar(p_);
      } else if (isSpecial(*p_)) {
        break;
      } else {
        ch = static_cast<uint8_t>(*p_++);
      }
      // "abc*" becomes "ab" and then "c" under STAR. At c the count is 2 and '*' follows, so p_
      // goes back and the next call of atom reads c alone.
      if (count >= 1 && isRepeat(*p_)) {
        p_ = at;  // the last character goes to its own atom
        break;
      }
      // A NUL, as from \x0, would end the operand early and is dropped. If nothing else is in the
      // run, the flags become 0 below.
      if (ch) {
        emitByte(ch);
        ++count;
      }
      if (isRepeat(*p_)) break;
    }
    emitByte(0);
    *flagp = HASWIDTH | (count == 1 ? SIMPLE : 0);
    if (count == 0) *flagp = 0;
    return ret;
  }

 public:
  int branches_ = 0;

 private:
  const char* p_;
  uint8_t* code_;
  int size_ = 0;
  int groups_ = 0;
  bool newline_ = false;
};

// The link is copied out because nodes can start at odd addresses.
int16_t linkOf(const uint8_t* n) {
  int16_t off;
  std::memcpy(&off, n + 1, 2);
  return off;
}
const uint8_t* nextNode(const uint8_t* n) {
  int16_t off = linkOf(n);
  if (!off) return nullptr;
  return n[0] == BACK ? n - off : n + off;
}
const char* operand(const uint8_t* n) { return reinterpret_cast<const char*>(n + 3); }

// --- matching ---------------------------------------------------------------------

struct Line {
  const char* text;
  const char* end;
};

// Runs the program from one line into those after it. match answers true only when the whole rest
// of the pattern has matched, so a recursive call speaks for more than its own piece. One object
// serves all start positions of an rxMatch call: fetched lines and the step count carry over
// between tries.
class Matcher {
 public:
  Matcher(EkRegex* re, const RxEnv& env, const char* lineStart, const char* lineEnd, const char* limit)
      : re_(re), env_(env) {
    lines_[0] = Line{lineStart, lineEnd};
    count_ = 1;
    limit_ = limit;
  }

  // Positions must be cleared first, since match fills in a group only while it is still null.
  bool tryAt(const char* s) {
    for (auto& p : re_->start) p = RxPos{0, nullptr};
    for (auto& p : re_->end) p = RxPos{0, nullptr};
    re_->cursor = RxPos{0, nullptr};
    RxPos pos{0, s};
    if (match(re_->prog + 1, pos, 0)) {
      re_->start[0] = RxPos{0, s};
      re_->end[0] = endPos_;
      return true;
    }
    return false;
  }

 private:
  uint8_t fold(char c) const {
    uint8_t u = static_cast<uint8_t>(c);
    return env_.fold ? env_.fold[u] : u;
  }
  // Where characters of line li end (the range limit on the first line).
  const char* endOf(int32_t li) const { return li == 0 ? limit_ : lines_[static_cast<size_t>(li)].end; }
  bool isWord(char c) const { return env_.isWord && env_.isWord(static_cast<uint8_t>(c)) != 0; }

  bool simpleAt(const uint8_t* n, const char* p, const char* e) const {
    if (p >= e) return false;
    switch (n[0]) {
      case ANY:
        return true;
      case EXACTLY:
        return fold(*p) == static_cast<uint8_t>(*operand(n));
      case ANYOF:
        // strchr also finds the terminating NUL, so a NUL in the text is ruled out here and
        // accepted by ANYBUT below.
        return std::strchr(operand(n), fold(*p)) != nullptr && fold(*p) != 0;
      case ANYBUT:
        return fold(*p) == 0 || std::strchr(operand(n), fold(*p)) == nullptr;
      default:
        raise(kRxInternal);
    }
  }

  bool step() {
    if (++steps_ > kRxStepLimit) raise(kRxInternal);
    return true;
  }

  bool match(const uint8_t* n, RxPos pos, int depth) {
    // Guards the C++ stack. One pass of "(ab)*" costs one level, one of "{ab}*" three: the branch,
    // the opening and the closing.
    if (depth > kRxDepthLimit) raise(kRxInternal);
    while (n) {
      step();
      const uint8_t* nx = nextNode(n);
      const Line& ln = lines_[static_cast<size_t>(pos.line)];
      const char* e = endOf(pos.line);
      uint8_t op = n[0];
      switch (op) {
        case BOL:
          if (pos.p != ln.text) return false;
          break;
        case EOL:
          // Compares with the real line end, not the search limit, so a range that stops inside a
          // line does not create an end there.
          if (pos.p != ln.end) return false;
          break;
        case ANY:
          if (pos.p >= ln.end || pos.p >= e) return false;
          ++pos.p;
          break;
        case ANYOF:
        case ANYBUT:
          if (!simpleAt(n, pos.p, e)) return false;
          ++pos.p;
          break;
        case EXACTLY: {
          const char* s = operand(n);
          size_t len = std::strlen(s);
          if (static_cast<size_t>(e - pos.p) < len) return false;
          for (size_t i = 0; i < len; ++i)
            if (fold(pos.p[i]) != static_cast<uint8_t>(s[i])) return false;
          pos.p += len;
          break;
        }
        case WORDSTART:
          if (pos.p >= ln.end || !isWord(*pos.p)) return false;
          // Looks at the whole line, even ahead of the search range, so a range that starts inside
          // a word does not make a word start.
          if (pos.p > ln.text && isWord(pos.p[-1])) return false;
          break;
        case WORDEND:
          if (pos.p < ln.end && isWord(*pos.p)) return false;
          break;
        case NOTHING:
        case BACK:
        case GROUP:
        case UNGROUP:
          break;
        case CURSOR:
          // Matching the rest before storing the position means a failed path leaves nothing
          // behind. If \c is passed several times, the last pass is kept.
          if (!match(nx, pos, depth + 1)) return false;
          if (!re_->cursor.p) re_->cursor = pos;
          return true;
        case NEWLINE: {
          if (pos.p != ln.end) return false;
          // At the end of the pattern a break needs no following line, so "x\n" also matches on
          // the last line. The match then ends before the break.
          if (nx && nx[0] == END) {
            endPos_ = pos;
            return true;
          }
          int32_t li = pos.line + 1;
          // Lines are kept once fetched, since backtracking and later tries can cross the same
          // break again.
          if (li >= count_) {
            const char* t = nullptr;
            int len = 0;
            if (li >= kMaxLines) raise(kRxInternal);
            if (!env_.next || !env_.next(env_.ctx, li, &t, &len) || !t) return false;
            lines_[count_++] = Line{t, t + len};
          }
          pos = RxPos{li, lines_[static_cast<size_t>(li)].text};
          break;
        }
        case BRANCH:
          if (!nx || nx[0] != BRANCH) {
            nx = n + 3;  // only one alternative
          } else {
            for (const uint8_t* b = n; b && b[0] == BRANCH; b = nextNode(b))
              if (match(b + 3, pos, depth + 1)) return true;
            return false;
          }
          break;
        case STAR:
        case MINSTAR:
        case PLUS:
        case MINPLUS: {
          const uint8_t* atomN = n + 3;
          int mn = (op == PLUS || op == MINPLUS) ? 1 : 0;
          int count = 0;
          // Takes the longest run first; the rest of the pattern is then tried at each count, from
          // the top for the greedy forms and from the bottom for the lazy ones. If PLUS finds no
          // character, neither loop runs and the answer is false.
          while (simpleAt(atomN, pos.p + count, vmin(e, ln.end))) {
            ++count;
            step();
          }
          int hint = -1;
          // A literal that follows rules out counts without a call. For "a*ab" on "aaab" the run
          // is 3, but b stands there, so 3 is skipped and 2 leads to the match.
          if (nx && nx[0] == EXACTLY) hint = static_cast<uint8_t>(*operand(nx));
          auto tryCount = [&](int c) {
            const char* q = pos.p + c;
            if (hint >= 0 && (q >= e || fold(*q) != hint)) return false;
            return match(nx, RxPos{pos.line, q}, depth + 1);
          };
          if (op == STAR || op == PLUS) {
            for (int c = count; c >= mn; --c)
              if (tryCount(c)) return true;
          } else {
            for (int c = mn; c <= count; ++c)
              if (tryCount(c)) return true;
          }
          return false;
        }
        case END:
          endPos_ = pos;
          return true;
        default:
          if (op > OPEN && op <= OPEN + 9) {
            if (!match(nx, pos, depth + 1)) return false;
            // Calls unwind from the last pass to the first, so the last pass writes first and
            // stays: "{ab}*" on "abab" gives group 1 columns 2 to 4.
            RxPos& s = re_->start[op - OPEN];
            if (!s.p) s = pos;
            return true;
          }
          if (op > CLOSE && op <= CLOSE + 9) {
            if (!match(nx, pos, depth + 1)) return false;
            RxPos& s = re_->end[op - CLOSE];
            if (!s.p) s = pos;
            return true;
          }
          raise(kRxInternal);
      }
      n = nx;
    }
    raise(kRxInternal);  // a chain without END
  }

  EkRegex* re_;
  const RxEnv& env_;
  // A pattern of at most 1023 bytes holds fewer than 512 line ends.
  static constexpr int kMaxLines = 520;
  Line lines_[kMaxLines];
  int32_t count_ = 0;
  const char* limit_;
  RxPos endPos_{0, nullptr};
  uint64_t steps_ = 0;
};

}  // namespace

// The caller owns the result and returns it through rxFree. The matcher folds the text but not the
// program, so a search that ignores case needs a pattern folded beforehand.
EkRegex* rxCompile(Pool& pool, const char* pattern, bool forward) {
  if (!pattern || !*pattern) raise(kRxEmpty);
  // ".*foo" is compiled as "foo", so its match begins at foo.
  if (pattern[0] == '.' && pattern[1] == '*') pattern += 2;
  if (!*pattern) pattern -= 2;  // ".*" alone keeps its meaning
  Compiler count(pattern, nullptr);
  count.compile();
  size_t total = offsetof(EkRegex, prog) + static_cast<size_t>(count.size());
  auto* re = static_cast<EkRegex*>(pool.allocZero(total));
  re->size = static_cast<uint32_t>(total);
  try {
    Compiler emit(pattern, re->prog);
    emit.compile();
    // Optimisation data for a single top-level alternative.
    const uint8_t* first = re->prog + 1;  // the BRANCH
    if (emit.branches_ == 1 && first[0] == BRANCH) {
      const uint8_t* n = first + 3;
      if (n[0] == EXACTLY) re->first = static_cast<uint8_t>(*operand(n));
      if (n[0] == BOL && forward) re->anchored = 1;
      // The longest literal every match must hold; searches look for it
      // before they try the program.
      if (!emit.hasNewline()) {
        const char* best = nullptr;
        size_t bestLen = 0;
        for (const uint8_t* m = n; m && m[0] != END; m = nextNode(m)) {
          if (m[0] == BACK) break;
          // The walk follows links and so passes over literals inside a BRANCH or under STAR,
          // which a match may do without. On equal length the later one wins: "foo.*bar" gives
          // bar.
          if (m[0] == EXACTLY && std::strlen(operand(m)) >= bestLen) {
            best = operand(m);
            bestLen = std::strlen(best);
          }
        }
        if (best && bestLen) {
          // Points into prog, so it lives as long as the program and is not released separately.
          re->must = best;
          re->mustLen = static_cast<int16_t>(bestLen);
        }
      }
    }
  } catch (...) {
    pool.release(re, total);
    throw;
  }
  return re;
}

void rxFree(Pool& pool, EkRegex* re) {
  if (re) pool.release(re, re->size);
}

bool rxMatch(EkRegex* re, const RxEnv& env, const char* lineStart, const char* lineEnd, const char* rangeStart,
             const char* rangeEnd, bool forward) {
  if (!re || re->prog[0] != kMagic) raise(kRxInternal);
  auto fold = [&](char c) { return env.fold ? env.fold[static_cast<uint8_t>(c)] : static_cast<uint8_t>(c); };
  // A backward range arrives with its higher end first. hi becomes the limit that no match may
  // pass.
  const char* lo = forward ? rangeStart : rangeEnd;
  const char* hi = forward ? rangeEnd : rangeStart;
  if (lo > hi) return false;
  if (re->must) {
    size_t n = static_cast<size_t>(re->mustLen);
    bool found = false;
    if (!env.fold) {
      found = n == 0 || (hi >= lo && memmem(lo, static_cast<size_t>(hi - lo), re->must, n) != nullptr);
    } else {
      found = n == 0;
      for (const char* p = lo; p + n <= hi && !found; ++p) {
        if (fold(*p) != static_cast<uint8_t>(re->must[0])) continue;
        size_t i = 1;
        while (i < n && fold(p[i]) == static_cast<uint8_t>(re->must[i])) ++i;
        found = i == n;
      }
    }
    if (!found) return false;
  }
  Matcher m(re, env, lineStart, lineEnd, hi);
  // Only the start of the line can satisfy '^'. If rangeStart lies further in, later positions
  // would fail as well.
  if (re->anchored && forward) return m.tryAt(rangeStart);
  if (forward) {
    // rangeEnd itself is tried, so that an empty match such as "$" is found there.
    for (const char* s = rangeStart; s <= rangeEnd; ++s) {
      if (re->first) {
        if (!env.fold) {
          s = static_cast<const char*>(std::memchr(s, re->first, static_cast<size_t>(rangeEnd - s)));
          if (!s) break;
        } else {
          while (s < rangeEnd && fold(*s) != re->first) ++s;
          if (s >= rangeEnd) break;
        }
      }
      if (m.tryAt(s)) return true;
    }
  } else {
    for (const char* s = rangeStart;; --s) {
      if (!re->first || (s < lineEnd && fold(*s) == re->first))
        if (m.tryAt(s)) return true;
      // Tested after the try, so rangeEnd is included and s does not step below it.
      if (s <= rangeEnd) break;
    }
  }
  return false;
}

}  // namespace ek
