/*
 * Splits node URL text into a protocol, an ordered list of tokens and a value per token, and
 * writes those parts back as text. Parse creates the object and DoParse fills it: text without
 * "//" is taken as a bare path, other text is split by protocol. Token presence is kept twice, as
 * bits in present_ for quick tests and as tokens_ for order, and AddToken and RemoveToken change
 * both together with values_. Changes to a finished URL go through Derive, which copies it, so
 * holders of the old object see no difference. The path helpers at the end expect backslash paths,
 * and their existence tests also decide whether a "#" starts an anchor.
 */
#include "ide/ants/Url.h"

#include <algorithm>
#include <filesystem>

#include "ide/util/HashTable.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "platform/Assert.h"

namespace ide::ants {

namespace {

// One table for protocol and token names (protocols first, then tokens).
const OrdHashtable& NameTable() {
    // Built on the first call, which the language makes thread-safe, and never freed, so it stays
    // usable while the program shuts down. Both loops count from 0, so a number alone does not
    // tell a protocol from a token.
    static const OrdHashtable* table = [] {
        auto* t = new OrdHashtable();
        for (size_t i = 0; i < kUrlProtocolNames.size(); ++i) t->Put(kUrlProtocolNames[i], int32_t(i));
        for (size_t i = 0; i < kUrlTokenNames.size(); ++i) t->Put(kUrlTokenNames[i], int32_t(i));
        return t;
    }();
    return *table;
}

std::string Lower(std::string_view s) { return AnsiLowerCase(s); }

[[noreturn]] void Invalid(std::string_view text) {
    throw EURLError("Invalid URL \"" + std::string(text) + "\"");
}

int ProtocolByName(std::string_view name) {
    std::string lower = Lower(name);
    if (!NameTable().ContainsKey(lower)) throw EURLError("Invalid URL protocol \"" + std::string(name) + "\"");
    return NameTable().Get(lower);
}

}  // namespace

std::string_view TURL::ProtocolName(int protocol) {
    // Any int may be passed: a number out of range gives an empty name instead of a read past the
    // array.
    return protocol >= 0 && protocol < int(kUrlProtocolNames.size()) ? kUrlProtocolNames[size_t(protocol)] : "";
}
std::string_view TURL::TokenName(int token) {
    return token >= 0 && token < kTokenCount ? kUrlTokenNames[size_t(token)] : "";
}

int TURL::TokenByName(std::string_view name) {
    std::string lower = Lower(name);
    if (!NameTable().ContainsKey(lower)) throw EURLError("Invalid URL token \"" + std::string(name) + "\"");
    int n = NameTable().Get(lower);
    // The table is shared with the protocol names; a protocol name is no token.
    bool isToken = false;
    // Without this test a protocol name would pass with its own number, and number 0 would come
    // back as tkCommand.
    for (auto t : kUrlTokenNames) isToken = isToken || t == lower;
    if (!isToken) throw EURLError("Invalid URL token \"" + std::string(name) + "\"");
    return n;
}

URLPtr TURL::Parse(std::string_view text) {
    // The pointer holds the object before parsing starts, so it is released when DoParse throws.
    URLPtr u(new TURL());
    u->DoParse(text);
    return u;
}

// Leaves protocol_ and text_ alone because DoParse sets them itself, and does not touch tag_.
void TURL::Reset() {
    barePath_ = false;
    present_ = 0;
    tokens_.clear();
    for (auto& v : values_) v.clear();
    displayName_.clear();
}

// The token must not be present yet. Its place in tokens_ is the order Format writes for moxet
// URLs. The 27 tokens fit in the 32 bits of present_.
void TURL::AddToken(int n, std::string value) {
    TW_ASSERT(n >= 0 && n < kTokenCount && !(present_ & (1u << n)));
    tokens_.push_back(uint8_t(n));
    present_ |= 1u << n;
    values_[n] = std::move(value);
}

void TURL::RemoveToken(int n) {
    if (!HasToken(n)) return;
    present_ &= ~(1u << n);
    // Absent tokens must keep an empty value, since Format writes some values, such as the HTTP
    // host, without asking whether the token is there.
    values_[n].clear();
    std::erase(tokens_, uint8_t(n));
}

void TURL::SetTokenValue(int n, std::string value) {
    TW_ASSERT(HasToken(n));
    if (values_[n] != value) values_[n] = std::move(value);
}

// A path: an anchor split off unless the whole path exists, then "/" made "\".
void TURL::ParseFilePath(std::string path) {
    // Only the first "#" is looked at. If "C:/a#b/c.txt" does not exist as a file or directory,
    // the filename becomes "C:\a" and the anchor "b/c.txt", with its slash kept.
    std::string anchor;
    bool hasAnchor = false;
    size_t hash = path.find('#');
    if (hash != std::string::npos) {
        // The existence tests need backslashes, so a copy is converted; converting path itself
        // here would also change the slashes of the anchor.
        std::string whole = path;
        std::replace(whole.begin(), whole.end(), '/', '\\');
        if (!FileExists(whole) && !DirectoryExists(whole)) {
            anchor = path.substr(hash + 1);
            path.resize(hash);
            hasAnchor = true;
        }
    }
    std::replace(path.begin(), path.end(), '/', '\\');
    AddToken(tkFilename, path);
    // Tested by flag and not by content, so "a.html#" still gets an anchor token with an empty
    // value. Added after the filename, it becomes the last token.
    if (hasAnchor) AddToken(tkAnchor, anchor);
}

void TURL::DoParse(std::string_view textIn) {
    // A nested call does nothing and leaves the parts as they are.
    if (parseDepth_ >= 1) return;
    ++parseDepth_;
    // Lowers the counter on every way out, including the exceptions thrown below; otherwise a
    // failed parse would block later ones on this object.
    struct Depth { int& d; ~Depth() { --d; } } depth{parseDepth_};
    Reset();
    text_ = std::string(textIn);
    const std::string& text = text_;

    // "C:/src/A.java" ends here with the filename "C:\src\A.java" and the display name "A.java".
    if (text.find("//") == std::string::npos) {
        barePath_ = true;
        protocol_ = protoFile;
        ParseFilePath(text);
        displayName_ = ExtractFileName(values_[tkFilename]);
        return;
    }
    size_t c = text.find(':');
    if (c == std::string::npos || c + 1 <= 2) Invalid(text);
    int proto = ProtocolByName(text.substr(0, c));
    std::string r = text.substr(c + 1);

    std::vector<int> local;
    for (;;) {
        // Reads token names up to the "//". From "java:class//P/X" the first pass takes "java", as
        // the colon comes before the slash; the second finds no colon, takes "class" up to the
        // slash and ends, leaving "/P/X".
        size_t p = r.find(':'), q = r.find('/');
        bool last = p == std::string::npos || (q != std::string::npos && q < p) ;
        if (p != std::string::npos && q == std::string::npos) last = true;  // no "/" at all
        if (last) p = q;
        if (p == std::string::npos) Invalid(text);
        std::string name = Lower(r.substr(0, p));
        r.erase(0, p + 1);
        if (!name.empty() || !last) local.push_back(TokenByName(name));
        if (last) break;
    }
    // The loop has consumed the first slash of "//", so the second must come next; a single slash
    // after the protocol is refused here.
    if (r.empty() || r[0] != '/') Invalid(text);
    r.erase(0, 1);
    if (proto > 3) Invalid(text);
    protocol_ = uint8_t(proto);

    // Splits at the first colon: "localhost:8080" gives host "localhost" and port "8080". The port
    // stays text and is not checked to be a number.
    auto hostPort = [&](const std::string& host) {
        size_t colon = host.find(':');
        if (colon != std::string::npos) {
            AddToken(tkHost, host.substr(0, colon));
            AddToken(tkPort, host.substr(colon + 1));
        } else {
            AddToken(tkHost, host);
        }
    };

    switch (protocol_) {
    case protoFtp: {
        displayName_ = r;
        size_t slash = r.find('/');
        if (slash == std::string::npos) Invalid(text);
        std::string host = r.substr(0, slash);
        r.erase(0, slash + 1);
        // Searched only in the part before the first slash, so an "@" in the path is left alone.
        // "u:p@h:21/x" gives user "u", password "p", host "h", port "21" and filename "x".
        size_t at = host.find('@');
        if (at != std::string::npos) {
            std::string user = host.substr(0, at);
            size_t colon = user.find(':');
            if (colon != std::string::npos) {
                AddToken(tkUser, user.substr(0, colon));
                AddToken(tkPassword, user.substr(colon + 1));
            } else {
                AddToken(tkUser, user);
            }
            host.erase(0, at + 1);
        }
        hostPort(host);
        AddToken(tkFilename, r);
        break;
    }
    case protoHttp: {
        displayName_ = r;
        size_t slash = r.find('/');
        std::string host = slash == std::string::npos ? r : r.substr(0, slash);
        r = slash == std::string::npos ? std::string() : r.substr(slash + 1);
        hostPort(host);
        if (!r.empty()) ParseFilePath(r);
        break;
    }
    case protoFile: {
        size_t slash = r.find('/');
        if (slash == std::string::npos) Invalid(text);
        std::string host = r.substr(0, slash);
        if (!host.empty()) AddToken(tkHost, host);
        ParseFilePath(r.substr(slash + 1));
        displayName_ = ExtractFileName(values_[tkFilename]);
        break;
    }
    default: {  // moxet
        // A single token takes all the remaining text, slashes included.
        if (local.size() == 1) {
            AddToken(local[0], r);
            displayName_ = r;
        } else if (local.empty()) {
            displayName_ = r;
        } else {
            std::vector<std::string> vals;
            // Each value but the last ends at the next "/", so only the last may contain one;
            // paths fit in front because they use backslashes. "moxet:java:class//C:\s\A.java/p.A"
            // gives java "C:\s\A.java" and class "p.A".
            for (size_t i = 0; i < local.size(); ++i) {
                if (i + 1 == local.size()) {
                    vals.push_back(r);
                } else {
                    size_t slash = r.find('/');
                    if (slash == std::string::npos) Invalid(text);
                    vals.push_back(r.substr(0, slash));
                    r.erase(0, slash + 1);
                }
            }
            for (size_t i = 0; i < local.size(); ++i) AddToken(local[i], vals[i]);
            displayName_ = vals.back();
        }
        break;
    }
    }
}

std::string TURL::GetToken(int token) const {
    return HasToken(token) ? values_[token] : std::string();
}

bool TURL::HasToken(int token) const {
    // The limit of 32 keeps the shift defined; bits from kTokenCount up are never set.
    return token >= 0 && token < 32 && (present_ & (1u << token));
}

// tag_ is not copied and starts at 0 in the new object. text_ and displayName_ stay as first
// parsed, so after a change only Format gives the current URL.
URLPtr TURL::Derive() const {
    URLPtr u(new TURL());
    u->barePath_ = barePath_;
    u->protocol_ = protocol_;
    u->present_ = present_;
    u->tokens_ = tokens_;
    for (int i = 0; i < kTokenCount; ++i) u->values_[i] = values_[i];
    u->displayName_ = displayName_;
    u->text_ = text_;
    return u;
}

URLPtr TURL::WithTokenValue(int token, std::string_view value) const {
    // An unchanged value returns this same object, so callers must not expect a new one. The cast
    // is there because the pointer type takes a non-const object. A token that is absent fails the
    // assertion in SetTokenValue.
    if (HasToken(token) && values_[token] == value) return URLPtr(const_cast<TURL*>(this));
    URLPtr u = Derive();
    ++u->parseDepth_;
    u->SetTokenValue(token, std::string(value));
    --u->parseDepth_;
    return u;
}

URLPtr TURL::WithoutToken(int token) const {
    if (!HasToken(token)) return URLPtr(const_cast<TURL*>(this));
    URLPtr u = Derive();
    u->RemoveToken(token);
    return u;
}

// The token must be absent, or AddToken asserts. It is appended, so GetLastToken of the result
// answers it.
URLPtr TURL::WithToken(int token, std::string_view value) const {
    URLPtr u = Derive();
    u->AddToken(token, std::string(value));
    return u;
}

// Throws when there are no tokens, unlike GetLastTokenValue, which then gives an empty text.
uint8_t TURL::GetLastToken() const {
    if (tokens_.empty()) throw EURLError("No protocols available in URL: " + text_);
    return tokens_.back();
}

std::string TURL::GetLastTokenValue() const {
    return tokens_.empty() ? std::string() : values_[tokens_.back()];
}

std::string TURL::Format() const {
    std::string s;
    switch (protocol_) {
    case protoFtp:
        s = "ftp://";
        if (HasToken(tkUser)) {
            s += values_[tkUser];
            if (HasToken(tkPassword)) s += ":" + values_[tkPassword];
            if (HasToken(tkHost)) s += "@";
        }
        if (HasToken(tkHost)) {
            s += values_[tkHost];
            if (HasToken(tkPort)) s += ":" + values_[tkPort];
        }
        s += "/" + values_[tkFilename];
        return s;
    case protoHttp:
        s = "http://" + values_[tkHost];
        if (HasToken(tkPort)) s += ":" + values_[tkPort];
        if (HasToken(tkFilename)) s += "/" + values_[tkFilename];
        if (HasToken(tkAnchor)) s += "#" + values_[tkAnchor];
        return s;
    case protoFile:
        if (!barePath_) {
            // A file URL that is not a bare path can only come from text with this prefix, in any
            // letter case.
            TW_ASSERT(text_.size() >= 7 && AnsiLowerCase(text_.substr(0, 7)) == "file://");
            s = "file://";
            if (HasToken(tkHost)) s += values_[tkHost];
            s += "/";
        }
        return s + values_[tkFilename];
    default:
        s = std::string(ProtocolName(protocol_));
        if (tokens_.empty()) return s + "://";
        // Names are joined with ":" and values with "/" in the same order, the layout DoParse
        // splits, so two tokens give "moxet:java:class//a/b".
        for (uint8_t t : tokens_) s += ":" + std::string(TokenName(t));
        s += "//";
        for (size_t i = 0; i < tokens_.size(); ++i) {
            if (i) s += "/";
            s += values_[tokens_[i]];
        }
        return s;
    }
}

std::string ExtractFileName(std::string_view path) {
    // A colon ends the search too, so "C:a.txt" gives "a.txt". "/" is not a separator here, so
    // paths must be converted first.
    size_t i = path.find_last_of("\\:");
    return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

std::string ExtractFilePath(std::string_view path) {
    size_t i = path.find_last_of("\\:");
    return i == std::string_view::npos ? std::string() : std::string(path.substr(0, i + 1));
}

std::string ExtractFileExt(std::string_view path) {
    // Separators are searched along with the dot, so a dot in a directory name is not mistaken for
    // an extension: "C:\v1.2\readme" stops at the last backslash and gives "".
    size_t i = path.find_last_of(".\\:");
    if (i == std::string_view::npos || path[i] != '.') return {};
    return std::string(path.substr(i));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    size_t i = path.find_last_of(".\\:");
    // With no extension to replace, ext is appended. It must bring its own dot: "A.java" with
    // ".class" gives "A.class".
    if (i == std::string_view::npos || path[i] != '.') return std::string(path) + std::string(ext);
    return std::string(path.substr(0, i)) + std::string(ext);
}

bool FileExists(std::string_view internalPath) {
    if (internalPath.empty()) return false;
    // With an error code the call does not throw on file system errors; a path that cannot be
    // examined counts as missing.
    std::error_code ec;
    return std::filesystem::is_regular_file(ToNativePath(internalPath), ec);
}

bool DirectoryExists(std::string_view internalPath) {
    if (internalPath.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_directory(ToNativePath(internalPath), ec);
}

}  // namespace ide::ants
