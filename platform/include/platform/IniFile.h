// An order-preserving INI file (the replacement for GetPrivateProfileString and
// friends, and for Delphi's TIniFile / TMemIniFile).
//
// Every line is kept: sections, keys, comments (';' or '#'), blank lines and lines
// that are none of these, each with its own line end ("\r\n", "\n", "\r" or none
// on the last line). An untouched file is written back byte for byte. A changed
// key line keeps everything up to the value (spelling, spaces around '=') and gets
// the new value; a new key ("key=value") goes after the last key of its section;
// a new section goes at the end. Keys before the first section header belong to
// the section named "".
//
// Section and key names compare without regard to ASCII case and keep their
// spelling. With duplicate sections, the first of a name is the one read and
// written (EraseSection removes them all); with duplicate keys in it, the first
// key is the one read and written (DeleteKey removes them all). Values are
// trimmed; a value enclosed in matching single or double quotes is read without
// them (as Windows does). Not thread-safe: one owner at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniFile {
public:
    IniFile() = default;
    // Remembers the path (for Save) without reading.
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    // Reads the file; its previous contents are dropped. A missing file gives an
    // empty IniFile and true when missingIsEmpty, else false with error.
    bool Load(const std::string& path, std::string& error, bool missingIsEmpty = true);
    // Replaces the contents by `text` (the path stays).
    void Parse(std::string_view text);
    // The file's text as it would be saved.
    std::string ToString() const;

    // Saves to the path given to Load / the constructor, or to `path`: the text is
    // written to a temporary file beside the target, flushed, and renamed over the
    // target, so a failed save leaves the old file as it was. False with a clear
    // error on failure (the temporary file is removed). The new file keeps the old
    // one's permission bits.
    bool Save(std::string& error);
    bool SaveAs(const std::string& path, std::string& error);

    const std::string& Path() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }
    // True after a change since the last Load, Parse or Save.
    bool IsModified() const { return modified_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // Decimal, "0x"/"$" hexadecimal, optional sign; anything else (or no key) gives def.
    long ReadInteger(std::string_view section, std::string_view key, long def = 0) const;
    // "1"/nonzero integer, "true", "yes", "on" are true; "0", "false", "no", "off" false; else def.
    bool ReadBool(std::string_view section, std::string_view key, bool def = false) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, long value);
    void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"

    // Removes the key's line(s) (every duplicate, in the first section of the name). False when there was none.
    bool DeleteKey(std::string_view section, std::string_view key);
    // Removes the section (every section of that name) with all its lines. False when none.
    bool EraseSection(std::string_view section);

    bool SectionExists(std::string_view section) const;
    bool KeyExists(std::string_view section, std::string_view key) const;
    // Section names in file order, each name once (first spelling).
    std::vector<std::string> SectionNames() const;
    // The section's key names in file order, each name once (first spelling).
    std::vector<std::string> KeyNames(std::string_view section) const;

    // Line end used for new lines: the first line end in the file, else "\n".
    const std::string& NewLineEnd() const { return newline_; }

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        Kind kind = Kind::Other;
        std::string text;  // the line without its end
        std::string end;   // "\r\n", "\n", "\r" or ""
        std::string name;  // section name or key (trimmed)
        std::string value; // key value (trimmed, raw)
    };
    // Index range [begin, end) of the first section named `section` (its header
    // line at begin-1), or begin == npos. The empty name means the lines before the
    // first section header.
    struct Range { std::size_t begin, end; };
    Range FindSection(std::string_view section) const;
    std::size_t FindKey(const Range& r, std::string_view key) const;
    void AppendLine(std::size_t at, Line line);

    std::string path_;
    std::vector<Line> lines_;
    std::string newline_ = "\n";
    bool modified_ = false;
};

}  // namespace platform
