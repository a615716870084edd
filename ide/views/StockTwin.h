// The twin viewer of Java sources, HTML pages and IDL files: one viewer with
// a page per tab (source, rendered page or the class's documentation, and
// for Java sources the visual and bean designers), one page shown at a time; and the viewer of a Java element, which shows its
// file's twin viewer and moves to the element.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ide/ants/designer/JavaDesigners.h"
#include "ide/views/StockEditor.h"
#include "ide/views/StockHtml.h"

namespace ide::views {

class TStockTwinEditorAndHTML : public TAntViewer {
public:
    TStockTwinEditorAndHTML(TAnt* node, bool singlePage, ide::editor::TEditBuffer* buffer, TPaneControl* pane);
    ~TStockTwinEditorAndHTML() override;
    void tabChanging(int index, bool& allow) override;
    void* getEditView() override { return editor_->getEditView(); }
    std::string getMasterName() override;
    TAntMasterViewer* createMasterViewer() override { return editor_->createMasterViewer(); }
    void setMaster(TAntMasterViewer* master) override { editor_->setMaster(master); }
    void show() override;
    void hide() override;
    void focus() override { Current()->focus(); }
    void activate(bool takeFocus, bool flag) override;
    void print() override { Current()->print(); }
    void setReadOnly(bool readOnly) override { editor_->setReadOnly(readOnly); }
    void holdMaster() override { Current()->holdMaster(); }
    void releaseMaster() override { Current()->releaseMaster(); }
    void setup(ants::IPaneClient* toolbar, ants::IPaneClient* space, ants::IPaneStatus* status,
               ants::IPaneTabs* tabs) override;

    void ViewChanged() { FireShowEvents(); }
    void SelectSourcePage();
    void ShowLine(int line) { editor_->ShowLine(line); }
    void GotoLine(int line);
    int GetCaretLine() { return editor_->GetCaretLine(); }
    int GetCaretColumn() { return editor_->GetCaretColumn(); }
    int PixelToColumn(int x) { return editor_->PixelToColumn(x); }
    int PixelToLine(int y) { return editor_->PixelToLine(y); }
    std::string GetLineText(int line) { return editor_->GetLineText(line); }
    bool GotoAnchor(const std::string& name) { return html_->GotoAnchor(name); }
    void ShowElement(TAnt* element);

    TStockEditor* EditorPage() const { return editor_.get(); }
    TStockHTMLViewer* HtmlPage() const { return html_.get(); }
    designer::TJavaVCDViewer* DesignPage() const { return design_.get(); }
    designer::TJavaBeanViewer* BeanPage() const { return bean_.get(); }
    TAntViewer* Current() const { return current_; }
    bool SourceShown() const { return current_ == editor_.get(); }
    const std::vector<std::string>& Tabs() const { return tabTexts_; }
    int SourcePageIndex() const { return sourcePage_; }
    int HtmlPageIndex() const { return htmlPage_; }
    int DesignPageIndex() const { return designPage_; }
    int BeanPageIndex() const { return beanPage_; }
    // The documentation of the Java class: the file found, or the fallback page.
    void FindDocumentation();

private:
    bool IsHtmlFile() const;
    // The pages present, source first.
    std::vector<TAntViewer*> Pages() const;
    int IndexOf(TAntViewer* page) const;
    std::unique_ptr<TStockEditor> editor_;
    std::unique_ptr<TStockHTMLViewer> html_;
    // The designer pages: for every node that is not an HTML file.
    std::unique_ptr<designer::TJavaVCDViewer> design_;
    std::unique_ptr<designer::TJavaBeanViewer> bean_;
    TAntViewer* current_ = nullptr;
    bool singlePage_;
    bool htmlLoaded_ = false;
    std::vector<std::string> tabTexts_;
    int sourcePage_ = -99, designPage_ = -99, beanPage_ = -99, htmlPage_ = -99;
};

class TStockEditorChild : public TAntViewer {
public:
    TStockEditorChild(TAnt* element, int line, TAnt* fileNode, TPaneControl* pane);
    ~TStockEditorChild() override;
    std::string getMasterName() override;
    TAntMasterViewer* createMasterViewer() override;
    void setMaster(TAntMasterViewer* master) override;
    void show() override;
    void hide() override;
    void activate(bool takeFocus, bool flag) override;
    void print() override;
    bool canBecomeCurrent() override { return false; }
    // The file's viewer in this pane, looked up on each use (it may have gone).
    TAntViewer* Parent() const;

private:
    TAnt* file_;
};

}  // namespace ide::views
