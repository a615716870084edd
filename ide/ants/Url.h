// Node URLs: a protocol, an ordered list of tokens and one value per token.
// Paths inside URLs are in the model's internal backslash form (PathForm.h).
// A TURL is immutable once made; derived URLs are new objects.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ide/util/InterfaceList.h"
#include "platform/Com.h"

namespace ide::ants {

using platform::ComPtr;

enum : uint8_t { protoFtp = 0, protoHttp = 1, protoMoxet = 2, protoFile = 3 };

enum : uint8_t {
    tkCommand, tkWithParm, tkAnchor, tkFilename, tkProject, tkContainer, tkUser, tkPassword, tkHost, tkPort,
    tkJava, tkIdl, tkPackage, tkClass, tkMethod, tkMember, tkPoly, tkError, tkImplements, tkImports,
    tkImportToPackage, tkSuperToClass, tkWorkset, tkSystem, tkFolder, tkAccessor, tkSearch,
    kTokenCount
};

// A URL that cannot be parsed ("Invalid URL \"%s\"", ...).
class EURLError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TURL : public platform::ComObject<IURL> {
public:
    // Parses the text; EURLError when it is not a URL.
    static ComPtr<TURL> Parse(std::string_view text);

    std::string GetToken(int token) const;
    ComPtr<TURL> WithTokenValue(int token, std::string_view value) const;
    ComPtr<TURL> WithoutToken(int token) const;
    ComPtr<TURL> WithToken(int token, std::string_view value) const;
    static int TokenByName(std::string_view name);
    bool HasToken(int token) const;
    std::string Format() const;
    const std::string& GetDisplayName() const { return displayName_; }
    uint8_t GetProtocol() const { return protocol_; }
    uint8_t GetLastToken() const;
    std::string GetLastTokenValue() const;
    const std::string& GetText() const { return text_; }
    uint64_t GetTag() const { return tag_; }
    TURL* SetTag(uint64_t tag) { tag_ = tag; return this; }
    bool IsBarePath() const { return barePath_; }
    const std::vector<uint8_t>& Tokens() const { return tokens_; }

    static std::string_view ProtocolName(int protocol);
    static std::string_view TokenName(int token);

private:
    TURL() = default;
    ComPtr<TURL> Derive() const;
    void DoParse(std::string_view text);
    void Reset();
    void AddToken(int n, std::string value);
    void RemoveToken(int n);
    void SetTokenValue(int n, std::string value);
    void ParseFilePath(std::string path);

    int parseDepth_ = 0;
    bool barePath_ = false;
    uint8_t protocol_ = protoFile;
    uint32_t present_ = 0;
    std::vector<uint8_t> tokens_;
    std::string values_[kTokenCount];
    std::string displayName_;
    std::string text_;
    uint64_t tag_ = 0;
};

using URLPtr = ComPtr<TURL>;

// The file-name part of an internal path (after the last "\" or ":").
std::string ExtractFileName(std::string_view path);
// The directory part with its trailing backslash.
std::string ExtractFilePath(std::string_view path);
// The extension with its dot ("" when none).
std::string ExtractFileExt(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// Existence tests on internal paths.
bool FileExists(std::string_view internalPath);
bool DirectoryExists(std::string_view internalPath);

}  // namespace ide::ants
