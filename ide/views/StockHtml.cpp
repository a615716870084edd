/*
 * Renders HTML pages in a pane, from an edit buffer or from a named file or archive entry, and
 * acts on clicked links. TStockHTMLViewer picks the source in show and passes it to
 * TStockMasterHTMLViewer, which owns the HTML view and remembers the last load so that an
 * unchanged page is not loaded again; loading from one source forgets the other. Clicks reach
 * HotSpotClick, which hands web addresses and files to the ViewerServices hooks. TStockHTMLAnchor
 * draws nothing itself: it forwards to the page's viewer in the same pane, then jumps to its
 * anchor.
 */
#include "ide/views/StockHtml.h"

#include <filesystem>

#include "ide/ants/AntFileSystem.h"
#include "ide/ants/AntHill.h"
#include "ide/common/ShellServices.h"
#include "ide/common/printing/PrintSel.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/EditorOptions.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/StringList.h"
#include "ide/views/PaneControls.h"
#include "ide/views/StockTwin.h"
#include "ide/views/ViewerServices.h"
#include "ui/Application.h"
#include "ui/Choices.h"
#include "ui/Dialog.h"
#include "ui/Printer.h"
#include "ui/StdCtrls.h"

namespace ide::views {

using namespace ide::editor;

namespace {
ants::TAntViewList& List() { return ants::TAntHill::Instance()->ViewList(); }

std::string Lower(std::string s) {
    // The cast to unsigned char is required, as tolower is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == Lower(prefix);
}

// An empty string stays empty, so a missing directory does not turn into a root path.
std::string WithBackslash(std::string s) {
    if (!s.empty() && s.back() != '\\') s += '\\';
    return s;
}

// Native form of a directory given in either form.
std::string NativeDir(const std::string& dir) {
    // An empty directory becomes the current one. Only a name with a backslash is converted;
    // "docs/help" is returned as it is.
    if (dir.empty() || dir == ".") return ".";
    return dir.find('\\') != std::string::npos ? ide::ToNativePath(dir) : dir;
}

// The find dialog of a page: text, case, Find Next.
class TSimpleSearchDialog : public ui::Form {
public:
    // Find Next gets its action from the caller, because the search runs in the page's view and
    // not in the dialog.
    TSimpleSearchDialog() : label(this), edit(this), caseBox(this), findButton(this), closeButton(this) {
        SetCaption("Find Text in Current Topic");
        SetBounds(0, 0, 330, 100);
        label.SetCaption("&Find:");
        label.SetFocusControl(&edit);
        label.SetBounds(8, 12, 40, 18);
        edit.SetBounds(50, 8, 180, 22);
        caseBox.SetCaption("&Case sensitive");
        caseBox.SetBounds(50, 40, 180, 20);
        findButton.SetCaption("Find &Next");
        findButton.SetDefault(true);
        findButton.SetBounds(240, 8, 80, 25);
        closeButton.SetCaption("Close");
        closeButton.SetCancel(true);
        closeButton.SetBounds(240, 40, 80, 25);
        closeButton.OnClick = [this](ui::Button&) { Close(); };
    }
    ui::Label label;
    ui::Edit edit;
    ui::CheckBox caseBox;
    ui::Button findButton, closeButton;
};
}  // namespace

const std::string& HtmlTabText(int kind) {
    static const std::string texts[2] = {"Viewer", "Design"};
    // Kind 1 gives "Design"; every other value gives "Viewer", so the index stays inside the
    // array.
    return texts[kind == 1 ? 1 : 0];
}

// ---- the master -------------------------------------------------------------------------

TStockMasterHTMLViewer::TStockMasterHTMLViewer(TPaneControl* pane) : TAntMasterViewer("IDE_HTML", pane) {
    view_ = std::make_unique<ui::HtmlView>(pane);
    view_->SetBackground(ui::SystemColor(ui::SysColor::Window));
    view_->SetDefaultFont("Arial", 9);
    // The result tells the view whether the click was dealt with. False is returned for anchors of
    // the same page, which are left to the view.
    view_->OnHotSpotClick = [this](const std::string& src, bool& handled) { handled = HotSpotClick(src); };
    view_->OnHotSpotCovered = [this](const std::string& src) {
        if (status_) status_->SetPanelText(2, src);
    };
    view_->Hide();
    AddPaneControl(pane, view_.get());
}

TStockMasterHTMLViewer::~TStockMasterHTMLViewer() { RemovePaneControl(GetPaneControl(), view_.get()); }

void TStockMasterHTMLViewer::show() {
    TAntMasterViewer::show();
    FitPane(GetPaneControl());
    view_->Show();
}

void TStockMasterHTMLViewer::hide() {
    TAntMasterViewer::hide();
    view_->Hide();
}

// A page is read only, so just select all, copy and the searches are set, and abilities reports
// undo, redo and paste as unavailable. The block flag is always true, whether or not text is
// selected.
void TStockMasterHTMLViewer::activate(bool focus) {
    if (focus) view_->SetFocus();
    ants::TViewCommandHandlers h;
    h.selectAll = [this] { view_->SelectAll(); };
    h.copy = [this] { view_->CopySelection(); };
    h.find = [this] { Find(); };
    h.searchAgain = [this] { SearchAgain(); };
    h.abilities = [](bool& undo, bool& redo, bool& block, bool& paste) {
        undo = redo = paste = false;
        block = true;
    };
    List().SetEditHandlers(h);
    List().SetSearchHandlers(h);
}

void TStockMasterHTMLViewer::print() {
    printing::TPrintSelDlg dlg;
    dlg.EnableOptions(false);
    dlg.SetFileNameLabel(view_->CurrentDocument());
    if (!dlg.Execute()) return;
    ui::SetBusyCursor(true);
    try {
        view_->ScrollToTop();
        ui::Printer printer;
        printer.SetTitle("Tarnwick Print");
        std::string error;
        if (printer.BeginDoc(error)) {
            view_->Print(printer);
            printer.EndDoc();
        } else {
            // BeginDoc reports failure through its result and the error text, not by throwing, so
            // EndDoc is called only after a successful start.
            ViewerMessage("Information", error);
        }
    } catch (...) {
        ui::SetBusyCursor(false);
        throw;
    }
    ui::SetBusyCursor(false);
}

bool TStockMasterHTMLViewer::GotoAnchor(const std::string& name) { return view_->GotoAnchor(name); }

void TStockMasterHTMLViewer::LoadFromBuffer(TEditBuffer* buffer, const std::string& name,
                                            const std::string& baseDirectory) {
    // Forgetting the file name makes a later LoadFromFile of that same file load it again, since
    // the view now shows the buffer.
    loadedFile_.clear();
    // The buffer's change time moves only when it is loaded or saved, so an
    // edit is seen by the text itself.
    auto reader = buffer->CreateReader();
    std::string bytes(reader->Text().begin(), reader->Text().end());
    // Any difference in buffer, change time or text causes a reload. With all three equal the view
    // is left alone.
    if (buffer != loadedBuffer_ || buffer->ChangeTime() != loadedChangeTime_ || bytes != loadedText_) {
        try {
            view_->LoadHtml(bytes, name, NativeDir(baseDirectory));
        } catch (const std::exception&) {
            try {
                // A page that fails to load is replaced by a short error text, and a failure of
                // that is ignored. The text is remembered below either way, so the same failing
                // page is not tried again until something changes.
                view_->LoadHtml("&lt;Error&gt;", name, NativeDir(baseDirectory));
            } catch (...) {
            }
        }
        ++loads_;
    }
    loadedText_ = std::move(bytes);
    loadedChangeTime_ = buffer->ChangeTime();
    loadedBuffer_ = buffer;
    if (status_) status_->SetPanelText(0, "Loaded");
}

void TStockMasterHTMLViewer::LoadFromFile(const std::string& file) {
    // Only the name is compared, so a file that changed on disk under the same name is not read
    // again.
    if (file != loadedFile_) {
        // A name that starts with a bracket denotes an archive entry such as "[docs.zip]\a.htm".
        // It is not converted to a native path, nor checked for existence as a file.
        bool plain = !file.empty() && file[0] != '[';
        std::string native = plain ? ide::ToNativePath(file) : file;
        if (file.empty() || (plain && !std::filesystem::exists(native))) {
            // No page there (no documentation installed): say so instead of an empty view.
            view_->LoadHtml("<html><body><h3>No documentation was found</h3><p>" +
                                std::string(file.empty() ? "" : "There is no " + native + ".") + "</p></body></html>",
                            file, ".");
        } else {
            try {
                if (plain && !ide::PathServices())
                    view_->LoadFile(native);  // no help services: a plain file
                else
                    LoadHtmlIntoViewer(*this, file);
            } catch (const std::exception&) {
                view_->LoadHtml("&lt;Error&gt;", file, ".");
            }
        }
        ++loads_;
    }
    loadedFile_ = file;
    // Makes the next LoadFromBuffer reload even if its buffer and text are the same as before.
    loadedBuffer_ = nullptr;
    if (status_) status_->SetPanelText(0, "Loaded");
}

// What the help documents' loader hands over (a plain file or an archive entry).
void TStockMasterHTMLViewer::SetBusy(bool busy) { ui::SetBusyCursor(busy); }
void TStockMasterHTMLViewer::SetDocumentName(const std::string& name) { view_->SetCurrentDocument(name); }
void TStockMasterHTMLViewer::LoadFromBuffer(const std::string& bytes) {
    std::string doc = view_->CurrentDocument();
    std::string native = doc.find('\\') != std::string::npos && doc[0] != '[' ? ide::ToNativePath(doc) : doc;
    // Relative links and images resolve against the document's directory: "docs/a.htm" gives
    // "docs", and a bare "a.htm" gives an empty path, replaced by ".".
    std::string base = std::filesystem::path(native).parent_path().string();
    view_->LoadHtml(bytes, doc, base.empty() ? "." : base);
}
void TStockMasterHTMLViewer::PositionAt(const std::string& anchor) { view_->GotoAnchor(anchor); }

// Returns true when the click is finished, even if the link was invalid. The tests go from special
// to general: own anchors, web addresses, built-in commands, and last a file name.
bool TStockMasterHTMLViewer::HotSpotClick(const std::string& src) {
    if (src.empty() || src[0] == '#') return false;  // an anchor of this page
    ants::TAntHill* hill = ants::TAntHill::Instance();
    ants::URLPtr url;
    try {
        // Text that cannot be parsed as a URL leaves url null, and the link is then treated as a
        // file name.
        url = hill->GetURL(src);
    } catch (const std::exception&) {
    }
    if (url && (url->GetProtocol() == ants::protoFtp || url->GetProtocol() == ants::protoHttp)) {
        if (ViewerServices().openOutside) ViewerServices().openOutside(src);
        return true;
    }
    if (url && url->GetProtocol() == ants::protoMoxet && !url->GetToken(ants::tkCommand).empty()) {
        std::string command = Lower(url->GetToken(ants::tkCommand));
        if (command == "zoom") {
            if (ViewerServices().toggleCurtain) ViewerServices().toggleCurtain();
        } else if (command == "print") {
            print();
        } else if (command == "help") {
            std::string parm = url->GetToken(ants::tkWithParm);
            if (!parm.empty() && ViewerServices().showHelp) {
                std::string program = hill->ProgramDirectory();
                ViewerServices().showHelp(ide::MakePathAbsolute(program, parm));
            }
        }
        // An unknown command ends here too, so it is not mistaken for a file.
        return true;
    }
    // A file: relative to the current document, or an archive entry as written.
    std::string target = src[0] == '[' ? src : view_->ExpandLink(src);
    std::string anchor;
    // The anchor is split off before any path handling, as the file check needs the bare name:
    // "page.htm#top" becomes "page.htm" and "top".
    if (size_t hash = target.find('#'); hash != std::string::npos) {
        anchor = target.substr(hash + 1);
        target = target.substr(0, hash);
    }
    if (target.rfind("file://", 0) == 0) target = target.substr(7);
    if (target[0] != '[') target = ide::ToInternalPath(target);
    target = ide::NormalizeArchivePath(ide::NormalizePathEntry(target));
    // Without a closing bracket the target names no archive entry yet. If it lies under the help
    // base, the file may be stored in an archive, so the name is rewritten to point inside it.
    if (target.find(']') == std::string::npos) {
        if (!target.empty() && target[0] == '[') target = target.substr(1);
        if (auto* shell = ide::ShellServices()) {
            std::string base = WithBackslash(ide::NormalizePathEntry(shell->HelpBase()));
            // The size test skips an empty base or a lone backslash, which would match far too
            // much.
            if (base.size() > 1 && StartsWithNoCase(target, base)) {
                std::string rest = target.substr(base.size());
                for (char& c : rest)
                    if (c == '\\') c = '/';
                std::string archive = shell->HelpArchiveOf(rest);
                // With base "C:\Help\" and target "C:\Help\a\b.htm", rest is "a/b.htm". If the
                // archive is "a.zip" the target becomes "[C:\Help\a.zip]\a/b.htm"; if there is
                // none it is "C:\Help\a/b.htm".
                target = archive.empty() ? base + rest : "[" + base + archive + "]\\" + rest;
            }
        }
    }
    bool exists = hill->FileSystem().FileExists(target);
    if (!exists) {
        ViewerMessage("Error", "Invalid link \"" + src + "\".");
        return true;
    }
    // The target is opened before the jump, because GotoAnchor looks in whatever page this
    // master's view holds at that moment.
    if (ViewerServices().openTarget) ViewerServices().openTarget(target);
    if (!anchor.empty()) GotoAnchor(anchor);
    return true;
}

// The dialog starts with the text and case setting of the editor's search options, and its text is
// written back however it ends, by closing or by an exception. Without search options it starts
// empty and nothing is kept.
void TStockMasterHTMLViewer::Find() {
    TSimpleSearchDialog dlg;
    TSearchOptions* so = Binding().searchOptions;
    dlg.caseBox.SetChecked(so && (so->GetOptions() & 8));
    if (so) dlg.edit.SetText(so->searchText);
    dlg.findButton.OnClick = [this, &dlg](ui::Button&) { FindNext(dlg.edit.Text(), dlg.caseBox.Checked()); };
    ui::CenterOnScreen(dlg);
    try {
        ui::ShowModal(dlg);
    } catch (...) {
        if (so) so->searchText = dlg.edit.Text();
        throw;
    }
    if (so) so->searchText = dlg.edit.Text();
}

void TStockMasterHTMLViewer::FindNext(const std::string& text, bool caseSensitive) {
    if (TSearchOptions* so = Binding().searchOptions)
        so->SetOptions(static_cast<uint16_t>(caseSensitive ? (so->GetOptions() | 8) : (so->GetOptions() & ~8)));
    if (!view_->Find(text, caseSensitive)) ViewerMessage("Information", "Search string '" + text + "' not found");
}

void TStockMasterHTMLViewer::SearchAgain() {
    std::string text;
    // The list must exist and hold an entry before entry 0 is read; otherwise the search text
    // stays empty.
    if (ide::HasHistoryList(ide::hiSearch) && ide::GetHistoryList(ide::hiSearch).Count() > 0)
        text = ide::GetHistoryList(ide::hiSearch).Get(0);
    TSearchOptions* so = Binding().searchOptions;
    bool caseSensitive = so && (so->GetOptions() & 8);
    if (!view_->Find(text, caseSensitive)) ViewerMessage("Information", "Search string '" + text + "' not found");
}

// ---- the page viewer --------------------------------------------------------------------

TStockHTMLViewer::TStockHTMLViewer(TAnt* node, int tabKind, TPaneControl* pane)
    : TAntViewer(node, pane), tabKind_(tabKind), tabTexts_{HtmlTabText(tabKind)} {}

TAntMasterViewer* TStockHTMLViewer::createMasterViewer() {
    auto* m = new TStockMasterHTMLViewer(GetPaneControl());
    setMaster(m);
    return m;
}

void TStockHTMLViewer::show() {
    TAntViewer::show();
    TStockMasterHTMLViewer* m = HtmlMaster();
    if (!m) return;
    ui::SetBusyCursor(true);
    try {
        // Relative names resolve against the base directory given to the view;
        // the process's current directory stays as it is.
        m->show();
        // A buffer takes precedence over the file name, so unsaved edits are what the page shows.
        if (buffer_) {
            std::string name = GetAnt()->ParsedURL() ? GetAnt()->ParsedURL()->GetToken(ants::tkFilename) : "";
            m->LoadFromBuffer(buffer_, name, baseDirectory_);
        } else {
            m->LoadFromFile(fileName_);
        }
        if (!Embedded) {
            SetTabs(&tabTexts_, 0);
            if (status_) {
                status_->ClearPanels();
                status_->SetVisible(true);
            }
            if (tabs_) tabs_->SetVisible(true);
            if (toolbar_) toolbar_->SetVisible(false);
        }
        m->show();
    } catch (...) {
        ui::SetBusyCursor(false);
        throw;
    }
    ui::SetBusyCursor(false);
}

void TStockHTMLViewer::hide() {
    TAntViewer::hide();
    if (HtmlMaster()) HtmlMaster()->hide();
}

void TStockHTMLViewer::activate(bool takeFocus, bool flag) {
    TAntViewer::activate(takeFocus, flag);
    if (HtmlMaster()) HtmlMaster()->activate(takeFocus);
}

void TStockHTMLViewer::print() {
    if (HtmlMaster()) HtmlMaster()->print();
}

bool TStockHTMLViewer::GotoAnchor(const std::string& name) { return HtmlMaster() && HtmlMaster()->GotoAnchor(name); }

// ---- the anchor viewer ------------------------------------------------------------------

TStockHTMLAnchor::TStockHTMLAnchor(TAnt* node, const std::string& anchorName, TAnt* pageNode, TPaneControl* pane)
    : TAntViewer(node, pane), anchorName_(anchorName), page_(pageNode) {
    // Checked before the usage count is raised: when a constructor throws, the destructor does not
    // run, so an earlier increment would never be undone.
    if (!List().FindViewer(pane, pageNode))
        throw ants::EAntError("attempt to create child HTML viewer when parent does not have a valid HTML viewer");
    page_->IncUsage();
}

TStockHTMLAnchor::~TStockHTMLAnchor() { page_->DecUsage(); }

// Looked up on each call and not stored, since the page's viewer can go away while the anchor
// lives. Callers must handle null.
TAntViewer* TStockHTMLAnchor::Parent() const { return List().FindViewer(GetPaneControl(), page_); }

// Reporting the page's master name makes the anchor use the same kind of master as its page.
std::string TStockHTMLAnchor::getMasterName() {
    TAntViewer* p = Parent();
    return p ? p->getMasterName() : "";
}

TAntMasterViewer* TStockHTMLAnchor::createMasterViewer() {
    TAntViewer* p = Parent();
    return p ? p->createMasterViewer() : TAntViewer::createMasterViewer();
}

void TStockHTMLAnchor::setMaster(TAntMasterViewer* master) {
    // The anchor shares its page viewer's master; the page is registered with it already.
    if (TAntViewer* p = Parent(); p && p->Master() != master && !p->Master()) p->setMaster(master);
}

void TStockHTMLAnchor::show() {
    TAntViewer::show();
    TAntViewer* p = Parent();
    if (!p) return;
    // The page is shown first, since an anchor can be found only in a loaded page. An empty anchor
    // name leaves the position as it is.
    p->show();
    if (anchorName_.empty()) return;
    if (auto* html = dynamic_cast<TStockHTMLViewer*>(p))
        html->GotoAnchor(anchorName_);
    else if (auto* twin = dynamic_cast<TStockTwinEditorAndHTML*>(p))
        twin->GotoAnchor(anchorName_);
}

void TStockHTMLAnchor::hide() {
    TAntViewer::hide();
    if (TAntViewer* p = Parent()) p->hide();
}

void TStockHTMLAnchor::activate(bool takeFocus, bool flag) {
    TAntViewer::activate(takeFocus, flag);
    // Takes the page viewer's own route, so the command handlers installed are those of the page.
    if (TAntViewer* p = Parent()) p->activate(takeFocus, flag);
}

void TStockHTMLAnchor::print() {
    if (TAntViewer* p = Parent()) p->print();
}

}  // namespace ide::views
