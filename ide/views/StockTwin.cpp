/*
 * Runs one viewer whose tabs switch between a source editor, an HTML page and, for files that are
 * not HTML, two designer pages; a second, small viewer shows a Java element through its file's
 * viewer. The pages are built up front and current_ points to the one shown: tabChanging moves it,
 * and show, activate and the jump to an element follow it. The pages other than the editor get
 * their masters as a side effect of getMasterName. The element viewer finds the file's viewer by
 * pane and node on each call, so that viewer has to exist first.
 */
#include "ide/views/StockTwin.h"

#include <filesystem>

#include "ide/ants/AntHill.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/filenodes/HtmlNodes.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/common/ShellServices.h"
#include "ide/util/FileSystem.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/views/ViewerServices.h"
#include "ui/Application.h"

namespace ide::views {

namespace {
ants::TAntViewList& List() { return ants::TAntHill::Instance()->ViewList(); }

std::string Replace(std::string s, char from, char to) {
    for (char& c : s)
        if (c == from) c = to;
    return s;
}

// An empty path stays empty, so a name appended to it does not start with a backslash.
std::string WithBackslash(std::string s) {
    if (!s.empty() && s.back() != '\\') s += '\\';
    return s;
}
}  // namespace

// For an HTML file the editor and the HTML page get the same buffer. Page numbers start at -99,
// which matches no real tab, so a page that exists without a tab, such as the designers of a class
// file, is not picked by number.
TStockTwinEditorAndHTML::TStockTwinEditorAndHTML(TAnt* node, bool singlePage, ide::editor::TEditBuffer* buffer,
                                                 TPaneControl* pane)
    : TAntViewer(node, pane), singlePage_(singlePage) {
    editor_ = std::make_unique<TStockEditor>(node, pane);
    editor_->SetBuffer(buffer);
    html_ = std::make_unique<TStockHTMLViewer>(node, 0, pane);
    if (IsHtmlFile()) {
        html_->SetBuffer(buffer);
        // Relative names of the page resolve in the page's own folder.
        std::string file = node->ParsedURL() ? node->ParsedURL()->GetLastTokenValue() : std::string();
        std::string dir = ants::ExtractFilePath(file);
        // A file name without a folder falls back to the process's current directory.
        html_->SetBaseDirectory(dir.empty() ? ide::ToInternalPath(std::filesystem::current_path().string()) : dir);
    } else {
        design_ = std::make_unique<designer::TJavaVCDViewer>(node, pane);
        bean_ = std::make_unique<designer::TJavaBeanViewer>(node, pane);
        design_->Embedded = true;
        bean_->Embedded = true;
    }
    editor_->Embedded = true;
    html_->Embedded = true;
    // A view change in the editor is passed on as a show event of the twin itself.
    editor_->onViewChanged = [this] { ViewChanged(); };
    // The order of the tests matters: a class file fails the second and so gets no designer tabs,
    // while singlePage sends a Java file to the last branch, with "Source" alone.
    auto* java = dynamic_cast<ants::TAnt_JavaFile*>(node);
    if (IsHtmlFile()) {
        tabTexts_ = singlePage ? std::vector<std::string>{"View"} : std::vector<std::string>{"View", "Source"};
        htmlPage_ = 0;
        sourcePage_ = singlePage ? -99 : 1;
        current_ = html_.get();
    } else if (java && !java->IsClassFile() && !singlePage) {
        tabTexts_ = {"Source", "Design", "Bean", "Doc"};
        sourcePage_ = 0;
        designPage_ = 1;
        beanPage_ = 2;
        htmlPage_ = 3;
        current_ = editor_.get();
    } else if (java && !singlePage) {
        tabTexts_ = {"Source", "Doc"};
        sourcePage_ = 0;
        htmlPage_ = 1;
        current_ = editor_.get();
    } else {
        tabTexts_ = {"Source"};
        sourcePage_ = 0;
        current_ = editor_.get();
    }
}

// Left to themselves, the members would die in reverse order of declaration, html_ before editor_;
// here the editor goes first. current_ owns nothing and is cleared before its page is destroyed.
TStockTwinEditorAndHTML::~TStockTwinEditorAndHTML() {
    current_ = nullptr;
    bean_.reset();
    design_.reset();
    editor_.reset();
    html_.reset();
}

bool TStockTwinEditorAndHTML::IsHtmlFile() const { return GetAnt()->Kind() == ants::AntKind::HTMLFile; }

// The designers are listed only when they were built, so callers can use each entry without a null
// check.
std::vector<TAntViewer*> TStockTwinEditorAndHTML::Pages() const {
    std::vector<TAntViewer*> pages{editor_.get(), html_.get()};
    if (design_) pages.push_back(design_.get());
    if (bean_) pages.push_back(bean_.get());
    return pages;
}

int TStockTwinEditorAndHTML::IndexOf(TAntViewer* page) const {
    if (page == editor_.get()) return sourcePage_;
    if (page == design_.get()) return designPage_;
    if (page == bean_.get()) return beanPage_;
    return htmlPage_;
}

// The name returned is the editor's, and createMasterViewer and setMaster also forward to the
// editor, so the caller deals with that one master only.
std::string TStockTwinEditorAndHTML::getMasterName() {
    // The pages' own masters are connected here, in this pane.
    auto connect = [this](TAntViewer* page, const char* kind) {
        // The designers are null for an HTML file, and a page that already has a master keeps it
        // when this runs again.
        if (!page || page->Master()) return;
        // A master of this kind already in the pane is shared; otherwise a new one is created and
        // added to the list.
        if (TAntMasterViewer* m = List().FindMasterViewer(GetPaneControl(), kind))
            page->setMaster(m);
        else
            List().AddMasterViewer(GetPaneControl(), kind, page->createMasterViewer());
    };
    connect(html_.get(), "IDE_HTML");
    connect(design_.get(), "IDE_VCD");
    connect(bean_.get(), "IDE_BeanQuiver");
    return editor_->getMasterName();
}

void TStockTwinEditorAndHTML::setup(ants::IPaneClient* toolbar, ants::IPaneClient* space, ants::IPaneStatus* status,
                                    ants::IPaneTabs* tabs) {
    TAntViewer::setup(toolbar, space, status, tabs);
    for (TAntViewer* page : Pages()) page->setup(toolbar, space, status, tabs);
}

void TStockTwinEditorAndHTML::show() {
    TAntViewer::show();
    current_->show();
    for (TAntViewer* page : Pages())
        if (page != current_) page->hide();
    // Comes after the pages' own show and hide, so the twin's choice of tabs, status bar and
    // toolbar has the last word.
    SetTabs(&tabTexts_, IndexOf(current_));
    if (status_) status_->SetVisible(true);
    if (tabs_) tabs_->SetVisible(true);
    if (toolbar_) toolbar_->SetVisible(false);
}

void TStockTwinEditorAndHTML::hide() {
    for (TAntViewer* page : Pages()) page->hide();
    // The callback captures this viewer, so it is taken off the edit view on hiding.
    if (auto* v = editor_->EditView()) v->OnModified = nullptr;
}

void TStockTwinEditorAndHTML::activate(bool takeFocus, bool flag) {
    TAntViewer::activate(takeFocus, flag);
    current_->activate(takeFocus, flag);
    if (auto* v = editor_->EditView()) {
        // Modifications are reported only while the source page is current. The test reads
        // current_, so tabChanging must assign it before it calls activate.
        if (current_ == editor_.get())
            v->OnModified = [this] { editor_->ViewChanged(); };
        else
            v->OnModified = nullptr;
    }
}

void TStockTwinEditorAndHTML::tabChanging(int index, bool& allow) {
    (void)allow;
    if ((index == designPage_ || index == beanPage_) && ViewerServices().contextHasCurrent &&
        !ViewerServices().contextHasCurrent())
        return;
    // Compiling blocks the design page alone; the bean page can still be opened.
    if (index == designPage_ && ViewerServices().isCompiling && ViewerServices().isCompiling()) {
        ViewerMessage("Error", "Cannot switch to designer while compiling.");
        allow = false;
        return;
    }
    ui::SetBusyCursor(true);
    try {
        // An index that matches none of the tests below means the HTML page.
        TAntViewer* page = html_.get();
        if (index == sourcePage_)
            page = editor_.get();
        else if (index == designPage_ && design_)
            page = design_.get();
        else if (index == beanPage_ && bean_)
            page = bean_.get();
        if (page != current_) {
            if (status_) status_->ClearPanels();
            // An HTML file's page already has its buffer, so there is nothing to search for.
            if (page == html_.get() && !htmlLoaded_) {
                if (IsHtmlFile())
                    htmlLoaded_ = true;
                else
                    FindDocumentation();
            }
            TAntViewer* old = current_;
            current_ = page;
            page->show();
            old->hide();
            activate(false, true);
            if (current_ == editor_.get()) editor_->Repaint();
        }
    } catch (...) {
        // Both ways out clear the busy cursor, and the exception goes on to the caller.
        ui::SetBusyCursor(false);
        throw;
    }
    ui::SetBusyCursor(false);
}

// Does nothing where there is no source tab, as in a single-page HTML viewer, whose sourcePage_ is
// -99.
void TStockTwinEditorAndHTML::SelectSourcePage() {
    if (tabs_ && sourcePage_ >= 0) tabs_->Select(sourcePage_);
}

// Moves only while the source page is showing, unlike ShowLine, which goes straight to the editor.
void TStockTwinEditorAndHTML::GotoLine(int line) {
    if (current_ == editor_.get()) editor_->LocateLine(line);
}

// Joins the project's path, the default path and the help archives into one search string. A node
// that is not a Java file leaves cls empty and goes straight to the fallback page.
void TStockTwinEditorAndHTML::FindDocumentation() {
    std::string package, cls;
    if (auto* java = dynamic_cast<ants::TAnt_JavaFile*>(GetAnt())) {
        package = java->GetPackageName();
        cls = ide::ChangeFileExt(GetAnt()->DisplayName(), "");
    }
    std::string path;
    if (ViewerServices().projectDocPath) path = ViewerServices().projectDocPath();
    path += ";";
    path += ViewerServices().defaultDocPath ? ViewerServices().defaultDocPath()
                                            : GetAnt()->Hill()->DefaultPaths().GetDocPath();
    path += ";";
    auto* shell = ide::ShellServices();
    if (shell) path += ide::JoinPathList(shell->HelpArchives());
    std::string found;
    if (!cls.empty()) {
        // For package a.b and class C the names tried are a.b.C.html, then a\b\C.html; without a
        // package, just C.html.
        std::string name = package.empty() ? cls + ".html" : package + "." + cls + ".html";
        found = ide::FindFileOnPathString(name, path, false);
        if (found.empty() && !package.empty())
            found = ide::FindFileOnPathString(Replace(package, '.', '\\') + "\\" + cls + ".html", path, false);
        if (found.empty() && shell) {
            // A help archive that holds the page.
            for (std::string entry : {name, Replace(package, '.', '/') + "/" + cls + ".html"}) {
                // Without a package the second entry comes out as /C.html and is skipped, as the
                // first was already C.html.
                if (entry.empty() || entry[0] == '/') continue;
                std::string archive = shell->HelpArchiveOf(entry);
                if (archive.empty()) continue;
                // Puts the archive in brackets before the entry: x.zip holding a/b/C.html gives
                // [base\x.zip]\a\b\C.html, where base is the normalized help folder.
                found = "[" + WithBackslash(ide::NormalizePathEntry(shell->HelpBase())) + archive + "]\\" +
                        Replace(entry, '/', '\\');
                break;
            }
        }
    }
    if (!found.empty()) {
        html_->SetFileName(found);  // looked up again at the next switch
        return;
    }
    std::string base = shell ? WithBackslash(shell->HelpBase()) : std::string();
    std::string page = ide::NormalizePathEntry(base + "NoVexa.html");
    html_->SetBaseDirectory(ants::ExtractFilePath(page));
    html_->SetFileName(page);
    // Set for the fallback page only, so later tab switches skip the search once it has failed.
    htmlLoaded_ = true;
}

// The source page is moved by line number; otherwise the HTML page is moved by anchor, and stays
// put if none matches.
void TStockTwinEditorAndHTML::ShowElement(TAnt* element) {
    if (current_ == editor_.get()) {
        auto* child = dynamic_cast<ants::TAnt_JavaChild*>(element);
        int line = child ? child->Line() : 1;
        if (ViewerServices().methodBodySelect && ViewerServices().methodBodySelect())
            editor_->ShowBody(line);
        else
            editor_->ShowElementLine(line);
        return;
    }
    const ants::URLPtr& url = element->ParsedURL();
    std::string text = url ? url->GetToken(ants::tkMethod) : "";
    bool isClass = url && !url->GetToken(ants::tkClass).empty();
    // The element knows its kind and name where its URL is read as one path.
    if (auto* child = dynamic_cast<ants::TAnt_JavaChild*>(element); child && text.empty()) {
        using K = ants::JavaElementKind;
        if (child->ElementKind() == K::Method || child->ElementKind() == K::MethodPoly) text = child->DisplayName();
        isClass = isClass || child->ElementKind() == K::Class || child->ElementKind() == K::Interface;
    }
    if (text.empty()) {
        // Without a method name, a class or interface goes to the top anchor and other elements
        // leave the page alone.
        if (isClass) GotoAnchor("#_top_");
        return;
    }
    auto starts = [](const std::string& s, const char* p) { return s.rfind(p, 0) == 0; };
    auto ends = [](const std::string& s, const std::string& p) {
        return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
    };
    // For getName(int) the anchors tried are #getName(int), #getName and, with "get" removed,
    // #Name. addFooListener has 14 characters, of which 14 - 3 - 8 = 3 remain: Foo. A pass that
    // continues has shortened the text, and a bare affix such as "get" becomes empty and ends the
    // loop.
    for (int guard = 0; guard < 16 && !text.empty(); ++guard) {
        if (GotoAnchor("#" + text)) return;
        size_t paren = text.find('(');
        if (paren != std::string::npos && GotoAnchor("#" + text.substr(0, paren))) return;
        if (paren != std::string::npos) text = text.substr(0, paren);
        // A bean-style affix comes off, then the anchors are tried again.
        if (starts(text, "is"))
            text = text.substr(2);
        else if (starts(text, "at"))
            text = text.substr(2);
        else if (starts(text, "get") || starts(text, "set"))
            text = text.substr(3);
        else if (starts(text, "add") && ends(text, "Listener"))
            text = text.substr(3, text.size() - 3 - 8);
        else if (starts(text, "remove") && ends(text, "Listener"))
            text = text.substr(6, text.size() - 6 - 8);
        else
            return;
    }
}

// ---- the element viewer -----------------------------------------------------------------

TStockEditorChild::TStockEditorChild(TAnt* element, int /*line*/, TAnt* fileNode, TPaneControl* pane)
    : TAntViewer(element, pane), file_(fileNode) {
    // Checked before IncUsage: a constructor that throws gets no destructor call, so a use counted
    // earlier would not be given back.
    if (!List().FindViewer(pane, fileNode))
        throw ants::EAntError("attempt to create child viewer when parent does not have a valid viewer");
    file_->IncUsage();
}

TStockEditorChild::~TStockEditorChild() { file_->DecUsage(); }

TAntViewer* TStockEditorChild::Parent() const { return List().FindViewer(GetPaneControl(), file_); }

std::string TStockEditorChild::getMasterName() {
    TAntViewer* p = Parent();
    return p ? p->getMasterName() : "";
}

// The element works with its file viewer's master; the base class supplies one only when that
// viewer has gone.
TAntMasterViewer* TStockEditorChild::createMasterViewer() {
    TAntViewer* p = Parent();
    return p ? p->createMasterViewer() : TAntViewer::createMasterViewer();
}

// A master the file's viewer already has is not replaced.
void TStockEditorChild::setMaster(TAntMasterViewer* master) {
    if (TAntViewer* p = Parent(); p && !p->Master()) p->setMaster(master);
}

void TStockEditorChild::show() {
    TAntViewer::show();
    TAntViewer* p = Parent();
    if (!p) return;
    // The file's viewer is shown before the jump, since ShowElement acts on its current page. A
    // parent that is not a twin viewer is shown without moving.
    p->show();
    if (auto* twin = dynamic_cast<TStockTwinEditorAndHTML*>(p)) twin->ShowElement(GetAnt());
}

// Hiding the element hides the file's whole viewer, because the element has no display of its own.
void TStockEditorChild::hide() {
    TAntViewer::hide();
    if (TAntViewer* p = Parent()) p->hide();
}

void TStockEditorChild::activate(bool takeFocus, bool flag) {
    TAntViewer::activate(takeFocus, flag);
    if (TAntViewer* p = Parent()) p->activate(takeFocus, flag);
}

void TStockEditorChild::print() {
    if (TAntViewer* p = Parent()) p->print();
}

}  // namespace ide::views
