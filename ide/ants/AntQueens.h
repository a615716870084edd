// The two node makers: TAntQueen_Moxet for the product's own "moxet" scheme
// and TAntQueen_File for file, http and ftp URLs and plain paths. Node classes
// of other subsystems register with RegisterAntClass; a kind without a
// registered class is made as a plain TAnt_Base of that kind.
#pragma once

#include <functional>
#include <string>

#include "ide/ants/AntFactory.h"

namespace ide::ants {

using AntClassFactory = std::function<TAnt*(const std::string& url, TAntHill* hill, TAntQueen* queen)>;
void RegisterAntClass(AntKind kind, AntClassFactory factory);

class TAntQueen_File : public TAntQueen {
public:
    explicit TAntQueen_File(TAntHill* hill);
    std::vector<std::string> GetPatterns() override { return {"*", "\\"}; }
    std::vector<std::string> GetProtocols() override { return {}; }
    std::string CanonicalURL(const std::string& url) override;
    std::string ResolveReference(TAnt* node, bool quiet) override;
    TAnt* CreateAnt(const std::string& url) override;
    std::string OwnerURL(const std::string& url) override { return url; }
    bool Accepts(const std::string&) override { return true; }
    std::string GetPlainURL(const std::string& url) override { return url; }

    static void AddTextFileExtension(const std::string& extension);
    static bool IsTextFileExtension(const std::string& extension);
    static std::vector<std::string> TextFileExtensions();
};

class TAntQueen_Moxet : public TAntQueen {
public:
    explicit TAntQueen_Moxet(TAntHill* hill) : TAntQueen(hill) {}
    std::vector<std::string> GetPatterns() override { return {}; }
    std::vector<std::string> GetProtocols() override { return {"moxet"}; }
    std::string CanonicalURL(const std::string& url) override;
    std::string ResolveReference(TAnt* node, bool quiet) override;
    TAnt* CreateAnt(const std::string& url) override;
    std::string OwnerURL(const std::string& url) override;
    bool Accepts(const std::string& url) override;
    std::string GetPlainURL(const std::string& url) override;
};

// A free "Untitled<n>" name for a new source or project URL; false when the
// URL does not ask for a new one.
bool NewUntitledName(TAntHill* hill, std::string& url);

}  // namespace ide::ants
