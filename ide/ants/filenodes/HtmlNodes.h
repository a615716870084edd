// Nodes of web pages and of resources a build copies to the output
// directory: the HTML page with its anchors and links, text and binary
// deployable files, and the image file (shown through a generated page).
#pragma once

#include <string>
#include <vector>

#include "ide/ants/filenodes/TextFileNode.h"

namespace ide::ants {

class TAnt_HTMLFile;

// The text of an HTML fragment with its entities decoded (Latin-1
// characters as single bytes). farEast: the double-byte system's forms of
// nbsp, copy and reg (" ", "(c)", "(R)").
std::string DecodeHtmlEntities(const std::string& text, bool farEast = false);

// What a link's href names: the href as written, or for a relative target
// the normalised path below the page's folder (internal form).
std::string HtmlLinkTarget(const std::string& href, const std::string& pageFile, bool& external);

// An anchor ("<a name=...>") of a page. It knows its page only while the
// page keeps it in its structure.
class TAnt_HTMLAnchor : public TAnt_Base {
public:
    TAnt_HTMLAnchor(std::string url, std::string name, TAnt_HTMLFile* page);
    TAnt_HTMLFile* Page() const { return page_; }
    void Detach() { page_ = nullptr; }
    void setDate(AntDate) override {}
    AntDate getDate() override { return 0; }
    void load() override {}
    void setModified(bool) override {}
    void print() override {}
    void save(bool, bool) override {}
    void setReadOnly(bool) override {}
    void offerReload() override {}

private:
    TAnt_HTMLFile* page_;
};

class TAnt_HTMLLink : public TAnt_HTMLAnchor {
public:
    TAnt_HTMLLink(std::string url, std::string name, TAnt_HTMLFile* page, bool external);
    bool External() const { return external_; }
    const std::vector<TAnt*>* getStructure() override;

private:
    bool external_;
};

class TAnt_HTMLFile : public TAnt_TextFile {
public:
    TAnt_HTMLFile(std::string url, TAntHill* hill, TAntQueen* queen);
    ~TAnt_HTMLFile() override;
    void afterLoad() override;
    const std::vector<TAnt*>* getStructure() override;
    void clearStructure(bool release) override;
    void print() override;
    bool isRunnable() override { return true; }
};

class TAnt_DeployableFile : public TAnt_TextFile {
public:
    TAnt_DeployableFile(std::string url, TAntHill* hill, TAntQueen* queen, AntKind kind = AntKind::DeployableFile);
    bool isBuildable() override { return true; }
    // Where a build copies the file (native form), for the project's output
    // directory and browse path (internal forms, ";" separated).
    std::string DeployTarget(const std::string& outPath, const std::string& browsePath);
    // Copies the file to its target: 4 to go on, 2 when it failed. A target
    // that is the file itself (the same path, compared exactly) copies nothing.
    int Deploy(const std::string& outPath, const std::string& browsePath);
    int prepareBuild(TAnt_Project* project);
    virtual bool deployTo(const std::string& source, const std::string& target);

protected:
    void Warn(const std::string& text);
};

class TAnt_BinaryDeployableFile : public TAnt_DeployableFile {
public:
    TAnt_BinaryDeployableFile(std::string url, TAntHill* hill, TAntQueen* queen,
                              AntKind kind = AntKind::BinaryDeployableFile);
    bool deployTo(const std::string& source, const std::string& target) override;
    void save(bool, bool) override {}
    void print() override {}
    bool isModified() override { return false; }
    bool canPrint() override { return false; }
};

class TAnt_ImageFile : public TAnt_BinaryDeployableFile {
public:
    TAnt_ImageFile(std::string url, TAntHill* hill, TAntQueen* queen);
    // The buffer holds a small page that shows the image.
    void load() override;
    bool isChangedOnDisk(bool& refreshViews) override {
        refreshViews = false;
        return false;
    }
    bool canPrint() override { return true; }
    void print() override;
    // The folder that relative names of the page are taken against (the
    // image's own folder; the process's current directory is never changed).
    std::string BaseDirectory() const;
};

void RegisterHtmlNodes();

}  // namespace ide::ants
