/*
 * Holds the one set of callbacks through which viewers reach the shell, and ties node kinds to the
 * functions that build their viewers. RegisterStockViewers must run before the registry can supply
 * these viewers. Each maker checks the node's real class and returns an empty viewer when it does
 * not fit.
 */
#include "ide/views/ViewerServices.h"

#include <cstdio>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntViewer.h"
#include "ide/ants/filenodes/HtmlNodes.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/ants/filenodes/TextFileNode.h"
#include "ide/views/StockEditor.h"
#include "ide/views/StockHtml.h"
#include "ide/views/StockTwin.h"

namespace ide::views {

using namespace ide::ants;

// Built on the first call and shared by all callers, who fill it through the reference. Calling an
// empty std::function throws, so test a member before using it.
TViewerServices& ViewerServices() {
    static TViewerServices s;
    return s;
}

void ViewerMessage(const std::string& caption, const std::string& text) {
    if (ViewerServices().message)
        ViewerServices().message(caption, text);
    else
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

namespace {
TAntViewer* TextViewer(TAnt* node, TPaneControl* pane, bool) {
    // The kind a maker is registered for does not prove the node's class, so the cast decides.
    auto* text = dynamic_cast<TAnt_TextFile*>(node);
    if (!text) return new TStockEmpty(node, pane);
    auto* v = new TStockEditor(node, pane);
    v->SetBuffer(text->GetEditBuffer());
    return v;
}

// flag: offer only the first page.
TAntViewer* TwinViewer(TAnt* node, TPaneControl* pane, bool flag) {
    auto* text = dynamic_cast<TAnt_TextFile*>(node);
    if (!text) return new TStockEmpty(node, pane);
    return new TStockTwinEditorAndHTML(node, flag, text->GetEditBuffer(), pane);
}

TAntViewer* ImageViewer(TAnt* node, TPaneControl* pane, bool) {
    auto* image = dynamic_cast<TAnt_ImageFile*>(node);
    if (!image) return new TStockEmpty(node, pane);
    auto* v = new TStockHTMLViewer(node, 0, pane);
    v->SetBuffer(image->GetEditBuffer());
    // Replaces the viewer's default base of "." with the image's own.
    v->SetBaseDirectory(image->BaseDirectory());
    return v;
}

// Anchors, links and Java elements are plain nodes; the rest shows nothing.
TAntViewer* OtherViewer(TAnt* node, TPaneControl* pane, bool) {
    // A link passes this cast too and gets an empty anchor name. An anchor without a page falls
    // through to the tests below.
    if (auto* anchor = dynamic_cast<TAnt_HTMLAnchor*>(node); anchor && anchor->Page()) {
        bool link = dynamic_cast<TAnt_HTMLLink*>(node) != nullptr;
        return new TStockHTMLAnchor(node, link ? "" : node->DisplayName(), anchor->Page(), pane);
    }
    // The constructor throws if the file has no viewer in this pane, so that one must be made
    // first.
    if (auto* child = dynamic_cast<TAnt_JavaChild*>(node); child && child->File())
        return new TStockEditorChild(node, child->Line(), child->File(), pane);
    return new TStockEmpty(node, pane);
}
}  // namespace

void RegisterStockViewers() {
    RegisterViewerMaker(AntKind::TextFile, TextViewer);
    RegisterViewerMaker(AntKind::DeployableFile, TextViewer);
    RegisterViewerMaker(AntKind::JavaFile, TwinViewer);
    RegisterViewerMaker(AntKind::HTMLFile, TwinViewer);
    RegisterViewerMaker(AntKind::IDLFile, TwinViewer);
    RegisterViewerMaker(AntKind::ImageFile, ImageViewer);
    RegisterDefaultViewerMaker(OtherViewer);
}

}  // namespace ide::views
