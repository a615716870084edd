/*
 * Keeps an INI file as a list of lines, each with its raw text, its line end and, where
 * recognised, a parsed section or key. Reads search the parsed fields, while ToString joins the
 * raw text, so comments, blank lines and spacing survive a load and save. An edit must therefore
 * change both. Lookups go through FindSection and FindKey, ignore ASCII case and take the first
 * match. Edits stay in memory, flagged by modified_, until SaveAs puts a complete new file in
 * place.
 */
#include "platform/IniFile.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Error.h"

namespace platform {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Accepts blanks around the number, a sign, and 0x or $ as a hex prefix: "-$1F" gives -31, while
// "12px", "$" and "" give false. When the result is false, out is left alone.
bool ParseLong(std::string_view s, long& out) {
    s = Trim(s);
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    unsigned long long v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && Lower(c) >= 'a' && Lower(c) <= 'f') d = Lower(c) - 'a' + 10;
        else return false;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > static_cast<unsigned long long>(LONG_MAX) + 1ull) return false;
    }
    if (!neg && v > static_cast<unsigned long long>(LONG_MAX)) {
        // "$FFFFFFFF"-style values are accepted as their two's complement in 32 bits.
        if (base == 16 && v <= 0xFFFFFFFFull) {
            out = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(v)));
            return true;
        }
        return false;
    }
    out = neg ? static_cast<long>(-static_cast<long long>(v)) : static_cast<long>(v);
    return true;
}

}  // namespace

// ---- parsing and writing ------------------------------------------------------------

void IniFile::Parse(std::string_view text) {
    lines_.clear();
    newline_.clear();
    modified_ = false;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] != '\n' && text[j] != '\r') ++j;
        Line line;
        line.text.assign(text.substr(i, j - i));
        if (j < text.size()) {
            // Each line keeps its own end, so a file that mixes "\n", "\r\n" and lone "\r" is
            // written back as it was.
            if (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') line.end = "\r\n";
            else line.end = std::string(1, text[j]);
        }
        // The first line end found is the one used for lines added later; text without any falls
        // back to "\n".
        if (newline_.empty() && !line.end.empty()) newline_ = line.end;
        i = j + line.end.size();

        std::string_view t = Trim(line.text);
        if (!t.empty() && t[0] == '[') {
            std::size_t close = t.find(']');
            line.kind = Kind::Section;
            // Without a closing bracket the rest of the line is the name. Text after the bracket
            // is left out of the name but stays in line.text: "[ Net ] x" gives "Net".
            line.name.assign(Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
        } else if (!t.empty() && t[0] != ';' && t[0] != '#') {
            // Only the first '=' splits: "a = b=c" gives the name "a" and the value "b=c". A ';'
            // later in the line does not start a comment, so "x=1 ; y" has the value "1 ; y".
            // Lines without '=' or without a name are carried along as plain text.
            std::size_t eq = t.find('=');
            if (eq != std::string_view::npos && !Trim(t.substr(0, eq)).empty()) {
                line.kind = Kind::Key;
                line.name.assign(Trim(t.substr(0, eq)));
                line.value.assign(Trim(t.substr(eq + 1)));
            }
        }
        lines_.push_back(std::move(line));
    }
    if (newline_.empty()) newline_ = "\n";
}

std::string IniFile::ToString() const {
    std::string out;
    std::size_t n = 0;
    for (const Line& l : lines_) n += l.text.size() + l.end.size();
    out.reserve(n);
    for (const Line& l : lines_) {
        out += l.text;
        out += l.end;
    }
    return out;
}

bool IniFile::Load(const std::string& path, std::string& error, bool missingIsEmpty) {
    // Set before anything can fail, so a later Save aims at this path even after a failed load. A
    // failure also discards the lines held before. With missingIsEmpty, a file that does not exist
    // loads as an empty one, while other errors still fail.
    path_ = path;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        Parse({});
        if (e == ENOENT && missingIsEmpty) return true;
        error = ErrnoMessage("cannot read '" + path + "'", e);
        return false;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            Parse({});
            error = ErrnoMessage("cannot read '" + path + "'", e);
            return false;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    Parse(text);
    return true;
}

bool IniFile::Save(std::string& error) { return SaveAs(path_, error); }

// Writes the text to a temporary file and renames it over the target, so a reader sees the old
// contents or the new, not a mixture. Until the rename the old file is untouched; a failure before
// that removes the temporary file and leaves path_ and modified_ as they were.
bool IniFile::SaveAs(const std::string& pathIn, std::string& error) {
    if (pathIn.empty()) {
        error = "cannot save the INI file: no file name";
        return false;
    }
    std::string path = pathIn;
    // Saving through a symbolic link replaces the file it points to, not the link.
    struct stat lst;
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    const std::string what = "cannot save '" + pathIn + "'";
    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        error = what + ": it is a directory";
        return false;
    }
    // mkstemp creates its file with mode 0600, so the old file's mode is remembered here and put
    // back with fchmod. A new file gets 0644 whatever the umask, which fchmod ignores.
    mode_t mode = exists ? (st.st_mode & 07777) : 0644;

    std::string dir, base;
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        base = path;
    } else {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
    // rename cannot cross file systems, so the temporary file goes in the target's own directory:
    // "/etc/a.ini" gives the pattern "/etc/.a.ini.XXXXXX".
    std::string tmp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." + base + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        error = ErrnoMessage(what + ": cannot create a temporary file in '" + dir + "'", errno);
        return false;
    }
    auto fail = [&](const std::string& msg, int e) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        error = ErrnoMessage(what + msg, e);
        return false;
    };
    const std::string text = ToString();
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(": cannot write the temporary file '" + tmp + "'", errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, mode) != 0) return fail(": cannot set the permissions of '" + tmp + "'", errno);
    if (::fsync(fd) != 0) return fail(": cannot flush '" + tmp + "'", errno);
    if (::close(fd) != 0) {
        // Linux releases the descriptor even when close reports an error, so fail must not close
        // it again.
        fd = -1;
        return fail(": cannot close '" + tmp + "'", errno);
    }
    fd = -1;
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("", errno);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);  // best effort: make the rename itself durable
        ::close(dfd);
    }
    // Keeps the path as given, not the resolved one, so the next Save follows a symbolic link
    // afresh.
    path_ = pathIn;
    modified_ = false;
    return true;
}

// ---- lookup ----------------------------------------------------------------------------

IniFile::Range IniFile::FindSection(std::string_view section) const {
    std::size_t begin = npos;
    // An empty name stands for the lines before the first header. That range exists even with no
    // lines in it, so begin is npos only when a named section was not found.
    if (section.empty()) {
        begin = 0;
    } else {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].kind == Kind::Section && IEquals(lines_[i].name, section)) {
                begin = i + 1;
                break;
            }
        }
        if (begin == npos) return {npos, npos};
    }
    // The header itself is outside the range: with "[a]" at index 0, two keys, and "[b]" at index
    // 3, section a is {1, 3}.
    std::size_t end = begin;
    while (end < lines_.size() && lines_[end].kind != Kind::Section) ++end;
    return {begin, end};
}

std::size_t IniFile::FindKey(const Range& r, std::string_view key) const {
    if (r.begin == npos) return npos;
    for (std::size_t i = r.begin; i < r.end; ++i)
        if (lines_[i].kind == Kind::Key && IEquals(lines_[i].name, key)) return i;
    return npos;
}

// Inserts before index at, where lines_.size() means the end. Indices and ranges that reach past
// at are out of date afterwards.
void IniFile::AppendLine(std::size_t at, Line line) {
    // The line before the new one must end, or the two would run together.
    if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = newline_;
    line.end = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    std::size_t i = FindKey(FindSection(section), key);
    if (i == npos) return std::string(def);
    const std::string& v = lines_[i].value;
    // One pair of matching quotes is removed, which lets a value keep blanks at its ends. A lone
    // quote character is too short for a pair and is returned as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

long IniFile::ReadInteger(std::string_view section, std::string_view key, long def) const {
    std::size_t i = FindKey(FindSection(section), key);
    if (i == npos) return def;
    long v;
    return ParseLong(ReadString(section, key), v) ? v : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    if (!KeyExists(section, key)) return def;
    std::string v = ReadString(section, key);
    long n;
    // A number decides first: "0" and "$0" are false, "2" and "-1" are true. The words come next,
    // and any other value yields def.
    if (ParseLong(v, n)) return n != 0;
    if (IEquals(v, "true") || IEquals(v, "yes") || IEquals(v, "on")) return true;
    if (IEquals(v, "false") || IEquals(v, "no") || IEquals(v, "off")) return false;
    return def;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::string v(Trim(value));
    modified_ = true;
    Range r = FindSection(section);
    if (r.begin == npos) {
        Line header;
        header.kind = Kind::Section;
        header.name.assign(section);
        header.text = "[" + std::string(section) + "]";
        AppendLine(lines_.size(), std::move(header));
        // The new section ends the file and has no lines yet, so its range starts and stops just
        // past its header.
        r = {lines_.size(), lines_.size()};
    }
    std::size_t i = FindKey(r, key);
    if (i != npos) {
        Line& l = lines_[i];
        // Only the part after '=' and its following blanks is replaced, so "Port  =  80" set to 90
        // becomes "Port  =  90". The '=' is there because a line is marked as a key only when it
        // has one.
        std::size_t eq = l.text.find('=');
        std::size_t valueStart = eq + 1;
        while (valueStart < l.text.size() && IsSpace(l.text[valueStart])) ++valueStart;
        l.text = l.text.substr(0, valueStart) + v;
        l.value = v;
        return;
    }
    // A new key goes right after the section's last key, ahead of blank lines or comments that
    // follow it. In a section without keys it goes directly under the header.
    std::size_t at = r.begin;
    for (std::size_t k = r.begin; k < r.end; ++k)
        if (lines_[k].kind == Kind::Key) at = k + 1;
    Line line;
    line.kind = Kind::Key;
    line.name.assign(Trim(key));
    line.value = v;
    line.text = line.name + "=" + v;
    AppendLine(at, std::move(line));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, long value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    Range r = FindSection(section);
    if (r.begin == npos) return false;
    bool any = false;
    // Walks backwards so that an erase does not shift lines still to be visited. Duplicates go
    // too, since removing just the first would let the next one show through in FindKey.
    for (std::size_t i = r.end; i-- > r.begin;) {
        if (lines_[i].kind == Kind::Key && IEquals(lines_[i].name, key)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            any = true;
        }
    }
    if (any) modified_ = true;
    return any;
}

bool IniFile::EraseSection(std::string_view section) {
    // The lines before the first header have no header of their own, so begin - 1 below would
    // point before the list.
    if (section.empty()) return false;
    bool any = false;
    // Each pass removes the first block of that name with its header, so a section split over
    // several headers goes completely. DeleteKey, by contrast, works on the first block only.
    for (;;) {
        Range r = FindSection(section);
        if (r.begin == npos) break;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r.begin - 1),
                     lines_.begin() + static_cast<std::ptrdiff_t>(r.end));
        any = true;
    }
    if (any) modified_ = true;
    return any;
}

bool IniFile::SectionExists(std::string_view section) const {
    if (section.empty()) return false;
    return FindSection(section).begin != npos;
}

bool IniFile::KeyExists(std::string_view section, std::string_view key) const {
    return FindKey(FindSection(section), key) != npos;
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> out;
    for (const Line& l : lines_) {
        if (l.kind != Kind::Section) continue;
        bool seen = false;
        // Names that differ only in case count as one and the first spelling is kept: "Net"
        // followed by "NET" gives just "Net".
        for (const auto& s : out) seen = seen || IEquals(s, l.name);
        if (!seen) out.push_back(l.name);
    }
    return out;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
    std::vector<std::string> out;
    Range r = FindSection(section);
    if (r.begin == npos) return out;
    for (std::size_t i = r.begin; i < r.end; ++i) {
        const Line& l = lines_[i];
        if (l.kind != Kind::Key) continue;
        bool seen = false;
        for (const auto& s : out) seen = seen || IEquals(s, l.name);
        if (!seen) out.push_back(l.name);
    }
    return out;
}

}  // namespace platform
