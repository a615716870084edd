// HTML viewers ("IDE_HTML"): a page from a file or from a node's buffer in
// the pane's one HTML view; link clicks open project files in the IDE, run
// the moxet commands and send web links outside; the anchor viewer scrolls
// its page's viewer to an anchor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ide/ants/AntViewer.h"
#include "ide/util/PathList.h"
#include "ui/HtmlView.h"

namespace ide::editor {
class TEditBuffer;
}

namespace ide::views {

using ants::TAnt;
using ants::TAntMasterViewer;
using ants::TAntViewer;
using ants::TPaneControl;

// The tab texts of the HTML viewer's kinds: 0 "Viewer", 1 "Design".
const std::string& HtmlTabText(int kind);

class TStockMasterHTMLViewer : public TAntMasterViewer, private ide::IHtmlViewer {
public:
    explicit TStockMasterHTMLViewer(TPaneControl* pane);
    ~TStockMasterHTMLViewer() override;
    void show() override;
    void hide() override;
    void activate(bool focus) override;
    void print() override;

    bool GotoAnchor(const std::string& name);
    void LoadFromBuffer(ide::editor::TEditBuffer* buffer, const std::string& name, const std::string& baseDirectory);
    void LoadFromFile(const std::string& file);
    // A click on a link (href as written); true when the IDE handled it.
    bool HotSpotClick(const std::string& src);
    void Find();
    void FindNext(const std::string& text, bool caseSensitive);
    void SearchAgain();
    ui::HtmlView& View() { return *view_; }
    int Loads() const { return loads_; }

private:
    void SetBusy(bool busy) override;
    void SetDocumentName(const std::string& name) override;
    void LoadFromBuffer(const std::string& bytes) override;
    void PositionAt(const std::string& anchor) override;

    std::unique_ptr<ui::HtmlView> view_;
    ide::editor::TEditBuffer* loadedBuffer_ = nullptr;
    int32_t loadedChangeTime_ = 0;
    std::string loadedText_;
    std::string loadedFile_;
    int loads_ = 0;
};

class TStockHTMLViewer : public TAntViewer {
public:
    TStockHTMLViewer(TAnt* node, int tabKind, TPaneControl* pane);
    std::string getMasterName() override { return "IDE_HTML"; }
    TAntMasterViewer* createMasterViewer() override;
    void show() override;
    void hide() override;
    void activate(bool takeFocus, bool flag) override;
    void print() override;

    void SetBuffer(ide::editor::TEditBuffer* buffer) { buffer_ = buffer; }
    // Relative names of the page resolve here (native or internal form).
    void SetBaseDirectory(const std::string& dir) { baseDirectory_ = dir; }
    void SetFileName(const std::string& file) { fileName_ = file; }
    const std::string& FileName() const { return fileName_; }
    const std::string& BaseDirectory() const { return baseDirectory_; }
    bool GotoAnchor(const std::string& name);
    TStockMasterHTMLViewer* HtmlMaster() const { return static_cast<TStockMasterHTMLViewer*>(Master()); }

private:
    std::string fileName_;
    ide::editor::TEditBuffer* buffer_ = nullptr;
    std::string baseDirectory_ = ".";
    int tabKind_;
    std::vector<std::string> tabTexts_;
};

class TStockHTMLAnchor : public TAntViewer {
public:
    TStockHTMLAnchor(TAnt* node, const std::string& anchorName, TAnt* pageNode, TPaneControl* pane);
    ~TStockHTMLAnchor() override;
    std::string getMasterName() override;
    TAntMasterViewer* createMasterViewer() override;
    void setMaster(TAntMasterViewer* master) override;
    void show() override;
    void hide() override;
    void activate(bool takeFocus, bool flag) override;
    void print() override;
    bool canBecomeCurrent() override { return false; }
    // The page's viewer in this pane, looked up on each use (it may have gone).
    TAntViewer* Parent() const;

private:
    std::string anchorName_;
    TAnt* page_;
};

}  // namespace ide::views
