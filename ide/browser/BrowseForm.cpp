/*
 * Runs the browser window. TBrowseForm owns the controls and their layout, while its
 * TBrowseFormIntf holds the tabs, the current tab's context (current_) and the message pane. Many
 * calls are simply passed on to current_ and do nothing when no tab is current. The tab strip
 * keeps the index; SetCurrentTabIndex deactivates the old context, swaps the pages and activates
 * the new one, so the two must be kept in step. Hooks in BrowserHost() and AddinHooks link the
 * window to the rest of the program. Closing runs from CloseQuery, which sets closing_, through
 * Closed to the destructor, which calls Destroy before releasing intf_.
 */
#include "ide/browser/BrowseForm.h"

#include <algorithm>
#include <cstdio>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/FolderNodes.h"
#include "ide/ants/Url.h"
#include "ide/browser/AntTreeNode.h"
#include "ide/browser/BrowserHost.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "ide/editor/EditBuffer.h"
#include "ui/Dialog.h"
#include "ui/Menus.h"

namespace ide::browser {

using ants::AntKind;

// One host serves all browser windows and is made on first use. Its hooks may be unset, so the
// code here tests each one before calling it.
TBrowserHost& BrowserHost() {
    static TBrowserHost host;
    return host;
}

namespace {
int gBrowserIds = 0;
constexpr int kStripHeight = 22;
constexpr int kToolbarHeight = 23;

// Null while no ant hill exists; callers must check.
ants::TAntFactory* Factory() {
    ants::TAntHill* hill = ants::TAntHill::Instance();
    return hill ? &hill->Factory() : nullptr;
}
bool Compiling() { return BrowserHost().isCompiling && BrowserHost().isCompiling(); }
}  // namespace

// Shows the message pane in either case, but moves to the position only when open is set or the
// file is already the current one. That lets a mere selection in the message list follow along
// without switching files.
void ShowFilePosition(const std::string& file, int line, int column, bool open) {
    TBrowseForm* b = BrowserHost().currentBrowser ? BrowserHost().currentBrowser() : nullptr;
    ants::TAntFactory* f = Factory();
    if (!b || !f || file.empty()) return;
    TAnt* node = f->GetFileAnt(ToInternalPath(file));
    if (!node) return;
    // Held until the end, because the selections below may drop other uses of the node.
    node->IncUsage();
    TBrowseFormIntf& w = b->Intf();
    if (!w.IsMessagePaneVisible()) w.ShowMessagePane(true);
    if (open || w.GetContextCurrent() == node) {
        // First looks for the node in the Browser and Opened trees, then adds it to the Opened
        // list. OpenInOpened succeeds whenever an Opened tab exists, so the last SelectUrl runs
        // only in a window without one.
        std::string url = node->URL();
        if (!w.SelectUrl(url, kSelSearchTrees | kSelRootMode, true) && !w.OpenInOpened(url, 0))
            w.SelectUrl(url, kSelRootMode, true);
        TBrowserTab* tab = w.GetCurrentTab();
        // The tab's editor is fetched after the selection, which may have put another viewer in
        // place. A line of 0 or less just opens the file; a column below 1 becomes 1.
        if (views::TStockEditor* e = tab ? tab->Editor() : nullptr; e && e->Editor() && line > 0) {
            e->Editor()->ReleaseSource();
            e->Editor()->GotoPos(line, std::max(1, column), 128 | 64);
            ide::editor::SetCurrentSourceMessage(e->Buffer(), line);
            e->Editor()->UpdateScreen(false);
        }
    }
    node->DecUsage();
}

// ---- the browser window object -------------------------------------------------------------------

TBrowseFormIntf::TBrowseFormIntf(TBrowseForm* form) : form_(form), id_(++gBrowserIds) {
    messageTree_ = std::make_unique<TMVCTree>(&form->PanelViewMessages());
    messageTree_->name = "MessageTree";
    messageTree_->OnDblClick = [this](ui::Control&) { OpenSelectedMessage(); };
    // Selecting a message moves to its line when its file is shown already;
    // a double click opens it.
    messageTree_->OnChange = [this](TMVCTree&, int, ITreeNodeState* s) { TrackMessage(s); };
    // Clicking the message that is already selected tracks it again, which helps after the editor
    // has moved elsewhere.
    messageTree_->OnReselect = messageTree_->OnChange;
    messageTree_->OnKeyDown = [this](ui::Control&, uint16_t& key, ui::ShiftState s) {
        if (key == ui::keys::Return && s == 0) {
            OpenSelectedMessage();
            // Marks the key as handled.
            key = 0;
        }
    };
    ui::SetResizeHandler(form->PanelViewMessages(), [this] {
        messageTree_->SetBounds(0, 0, form_->PanelViewMessages().ClientWidth(),
                                form_->PanelViewMessages().ClientHeight());
    });
    // The error list is built on the shared message lines, while the design list belongs to this
    // window. Both have a hidden root, so their messages appear at the top level, and one tree
    // control shows whichever provider is attached.
    errorRoot_ = TMsgTreeNode::CreateRoot(MessageLines());
    designRoot_ = TDesignMsgTreeNode::CreateRoot();
    errorProvider_ = TMVCTreeProvider::Create();
    errorProvider_->SetShowRoot(false);
    errorProvider_->SetRoot(errorRoot_.Get());
    designProvider_ = TMVCTreeProvider::Create();
    designProvider_->SetShowRoot(false);
    designProvider_->SetRoot(designRoot_.Get());
    AttachProvider(errorProvider_);
    // The base is the height the split was measured against, at least 1. A client height of 600
    // gives a navigation split of 400.
    navigationSplitBase = std::max(1, form->ClientHeight());
    navigationSplitHeight = navigationSplitBase * 2 / 3;
}

TBrowseFormIntf::~TBrowseFormIntf() { Destroy(); }

// Runs from the form's destructor and again from this object's own, so each step must bear being
// repeated: the second time there are no tabs left and the pointers are null. Afterwards the
// providers are gone, and StepMessage must not be called.
void TBrowseFormIntf::Destroy() {
    if (current_) current_->Deactivate();
    // Views are closed while their tabs still exist. current_ keeps its context referenced until
    // the tabs are gone.
    for (auto& t : tabs_)
        if (t->GetView()) t->GetView()->Close();
    tabs_.clear();
    current_.Reset();
    if (TAnt* search = searchNode_) {
        // Cleared before the reference is dropped, so anything that runs while the node goes away
        // finds no search node here.
        searchNode_ = nullptr;
        search->DecUsage();  // a search still running stops with its node
    }
    // The tree lets go of its provider before the references to the providers are released.
    if (messageTree_) messageTree_->SetProvider(nullptr);
    attached_.Reset();
    errorProvider_.Reset();
    designProvider_.Reset();
}

void TBrowseFormIntf::AttachProvider(const ComPtr<TMVCTreeProvider>& provider) {
    attached_ = provider;
    messageTree_->SetProvider(provider.Get());
}

TBrowserBaseContext* TBrowseFormIntf::CurrentContextObject() const {
    return current_ ? static_cast<TBrowserBaseContext*>(current_->GetImplementation()) : nullptr;
}

void TBrowseFormIntf::Close() { form_->Close(); }

// ---- tabs ------------------------------------------------------------------------------------------

TBrowserTab* TBrowseFormIntf::AddTab(const std::string& caption, int imageIndex, uint8_t kind) {
    // The order matters: the tab gets its pages before it joins tabs_, and its index is its place
    // in tabs_, which must match the place of its caption in the strip's texts. The callbacks set
    // below rely on that index.
    auto tab = std::make_unique<TBrowserTab>(form_, kind, imageIndex, caption);
    auto* pages = new ui::Control*[4]{new ui::Control(&form_->BrowseToolbarHost()),
                                      new ui::Control(&form_->NavigationHost()),
                                      new ui::Control(&form_->ViewClient()),
                                      new ui::Control(&form_->ViewToolbarHost())};
    // The pages belong to the form's hosts; each host shows the current tab's page only.
    for (int i = 0; i < 4; ++i) pages[i]->Hide();
    tab->Setup(pages[0], pages[1], pages[2], pages[3]);
    delete[] pages;
    TBrowserTab* t = tab.get();
    tabs_.push_back(std::move(tab));
    t->SetIndex(static_cast<int>(tabs_.size()) - 1);
    form_->TabBrowseModes().texts.push_back(caption);
    t->onNameChanged = [this](int index, const std::string& name) {
        auto& texts = form_->TabBrowseModes().texts;
        // An index outside the strip's texts is ignored, but the strip is redrawn anyway.
        if (index >= 0 && index < static_cast<int>(texts.size())) texts[index] = name;
        form_->TabBrowseModes().Invalidate();
    };
    t->onActivate = [this](int index) { SelectTab(index); };
    // The measured widths belong to the old set of tabs. They are cleared and caption mode is
    // assumed again before the labels are fitted.
    std::fill(std::begin(stripWidths_), std::end(stripWidths_), 0);
    labelMode_ = 2;
    AdjustTabLabels();
    form_->Layout();
    return t;
}

IBrowserContext* TBrowseFormIntf::AddContextTab(const std::string& caption, const std::string& url, uint8_t kind,
                                                int image) {
    TBrowserTab* tab = AddTab(caption, image, kind);
    ComPtr<TBrowserBaseContext> ctx(new TBrowserBaseContext(form_, tab));
    // The view is attached before the root URL is set, so that by the time the URL loads the
    // context is already the tab's. The returned pointer is borrowed: the local reference ends
    // here and the tab's view keeps the context.
    tab->SetView(ctx.Get());
    ctx->SetRootUrl(url);
    return ctx.Get();
}

void TBrowseFormIntf::RemoveTab(TBrowserTab* tab) {
    // Read before anything is removed, since the index of the tab to show next is worked out from
    // it.
    int remembered = form_->TabBrowseModes().tabIndex;
    auto it = std::find_if(tabs_.begin(), tabs_.end(), [tab](auto& t) { return t.get() == tab; });
    if (it == tabs_.end()) return;
    bool wasCurrent = (*it)->GetView() && IsCurrentContext((*it)->GetView());
    int index = static_cast<int>(it - tabs_.begin());
    // Ownership moves to a local, so the tab leaves the list at once while its context and pages
    // stay usable for the clean-up below.
    std::unique_ptr<TBrowserTab> owned = std::move(*it);
    tabs_.erase(it);
    // Indexes must match positions again before anything selects a tab by index.
    for (size_t i = 0; i < tabs_.size(); ++i) tabs_[i]->SetIndex(static_cast<int>(i));
    auto& texts = form_->TabBrowseModes().texts;
    texts.erase(texts.begin() + index);
    if (owned->Kind() == kTabDirectory)
        if (TAnt_Project* p = GetProject()) p->SetSetting("ShowDirTab", "0");
    if (IBrowserContext* c = owned->GetView()) {
        // The context is taken out of use, closed, and only then parted from its tab, which still
        // exists at this point.
        c->Deactivate();
        c->Close();
        c->DetachTab();
    }
    // Keeps SetCurrentTabIndex below from deactivating the closed context a second time.
    if (wasCurrent) current_.Reset();
    for (ui::Control* page : {owned->BrowseToolbarPage(), owned->NavigationPage(), owned->ContentPage(),
                              owned->ViewToolbarPage()})
        page->Hide();
    owned.reset();
    // Removing the current tab selects the first one. Otherwise the same tab stays current, one
    // place lower if it stood behind the removed one: with tab 3 current, removing tab 1 gives 2.
    // With no tabs left the index is out of range and SetCurrentTabIndex leaves nothing current.
    int newIndex = wasCurrent ? 0 : std::min(remembered > index ? remembered - 1 : remembered,
                                             static_cast<int>(tabs_.size()) - 1);
    form_->TabBrowseModes().SetTabIndex(newIndex);
    SetCurrentTabIndex(newIndex);
    std::fill(std::begin(stripWidths_), std::end(stripWidths_), 0);
    labelMode_ = 2;
    AdjustTabLabels();
}

TBrowserTab* TBrowseFormIntf::GetTabOfKind(uint8_t kind) {
    for (auto& t : tabs_)
        if (t->Kind() == kind) return t.get();
    return nullptr;
}

TBrowserTab* TBrowseFormIntf::GetCurrentTab() {
    // The strip holds the index; without a current context no tab counts as current, whatever the
    // strip says.
    int i = form_->TabBrowseModes().tabIndex;
    return current_ && i >= 0 && i < static_cast<int>(tabs_.size()) ? tabs_[i].get() : nullptr;
}

void TBrowseFormIntf::SelectTabByName(const std::string& name) {
    // Tab-list entries carry no names: only an empty name selects, and it selects the first tab.
    if (name.empty() && !tabs_.empty()) SelectTab(0);
}

void TBrowseFormIntf::SelectTab(int index) {
    // Selecting the tab that is already current does nothing, so its context is not activated
    // again. Otherwise the strip's index and the shown pages change together.
    if (index != form_->TabBrowseModes().tabIndex) {
        form_->TabBrowseModes().SetTabIndex(index);
        SetCurrentTabIndex(index);
    }
}

void TBrowseFormIntf::SelectTabOfKind(uint8_t kind) {
    if (TBrowserTab* t = GetTabOfKind(kind)) SelectTab(t->Index());
}

// Switches the pages and the context for an index the strip already has; it does not move the
// strip itself. An index out of range, such as -1, hides all pages and leaves no context. Calling
// it for the current tab deactivates and activates that context again.
void TBrowseFormIntf::SetCurrentTabIndex(int index) {
    // The local reference keeps the old context alive until the switch is done, even if nothing
    // else holds it.
    ComPtr<IBrowserContext> old = current_;
    if (old) old->Deactivate();
    current_.Reset();
    for (auto& t : tabs_)
        for (ui::Control* page : {t->BrowseToolbarPage(), t->NavigationPage(), t->ContentPage(),
                                  t->ViewToolbarPage()})
            page->Hide();
    if (index >= 0 && index < static_cast<int>(tabs_.size())) {
        TBrowserTab* t = tabs_[index].get();
        current_ = t->GetView();
        for (ui::Control* page : {t->BrowseToolbarPage(), t->NavigationPage(), t->ContentPage(),
                                  t->ViewToolbarPage()})
            page->Show();
        // Sizes come first: the context applies its own layout below, within pages that must
        // already fit their hosts.
        form_->Layout();
        if (current_) {
            // While the window is being created contexts are not activated; the constructor calls
            // this again once creating_ is off.
            if (!form_->IsCreating()) current_->Activate();
            current_->ApplyLayout();
        }
    }
    UpdateTitle();
    if (current_ && !form_->IsCreating() && TBrowseForm::AddinHooks.pageSwitched)
        TBrowseForm::AddinHooks.pageSwitched(*form_);
}

void TBrowseFormIntf::GetTabImageIndex(int tabIndex, int& imageIndex) {
    if (form_->TabBrowseModes().flag == 1 || tabIndex < 0 || tabIndex >= static_cast<int>(tabs_.size()))
        imageIndex = -1;
    else
        imageIndex = tabs_[tabIndex]->ImageIndex();
}

void TBrowseFormIntf::AdjustTabLabels() {
    // Setting the labels may lead back here through a layout, and this flag stops the second
    // entry.
    if (relabelling_) return;
    TTabStrip& strip = form_->TabBrowseModes();
    relabelling_ = true;
    // The strip has no images: caption mode fits whenever the captions fit, else image-only (empty labels).
    int widthNeeded = 2;
    // Measured from the tabs' own names, not from the strip's texts, which may be blank at the
    // time; otherwise the captions could never come back when the strip grows. Three captions 40
    // pixels wide need 2 + 3 * 56 = 170 pixels, so a strip of 150 shows empty labels.
    for (auto& t : tabs_) widthNeeded += std::max(24, ui::TextWidth(strip.GetFont(), t->GetName()) + 16);
    stripWidths_[labelMode_] = widthNeeded;
    // A width of 0 means the strip has not been laid out yet; the captions are kept until a real
    // width is known.
    labelMode_ = strip.ClientWidth() == 0 || widthNeeded <= strip.ClientWidth() ? 2 : 0;
    for (size_t i = 0; i < tabs_.size() && i < strip.texts.size(); ++i)
        strip.texts[i] = labelMode_ == 0 ? std::string() : tabs_[i]->GetName();
    strip.flag = labelMode_ == 1 ? 1 : 0;
    strip.Invalidate();
    relabelling_ = false;
}

void TBrowseFormIntf::ShowStandardTabs(const std::string& url, bool browser, bool opened, bool directory) {
    // Adds just the tabs that are asked for and missing. current_ is set directly, without showing
    // pages or activating anything, so the caller has to finish with SetCurrentTabIndex where a
    // new tab is to be shown.
    if (browser && !GetTabOfKind(kTabBrowser)) {
        IBrowserContext* c = AddContextTab("Browser", url, kTabBrowser, 2);
        current_ = c;
    }
    if (opened && !GetTabOfKind(kTabOpened)) {
        char addr[16];
        std::snprintf(addr, sizeof addr, "%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
        IBrowserContext* c = AddContextTab("Opened", std::string("moxet:workset://") + addr, kTabOpened, 33);
        if (!current_) current_ = c;
    }
    if (directory && !GetTabOfKind(kTabDirectory)) {
        IBrowserContext* c = AddContextTab("Directory", "moxet:system//localhost", kTabDirectory, 29);
        if (!current_) current_ = c;
    }
}

IBrowserContext* TBrowseFormIntf::ContextOfKind(uint8_t kind) {
    TBrowserTab* t = GetTabOfKind(kind);
    return t ? t->GetView() : nullptr;
}
IBrowserContext* TBrowseFormIntf::BrowserContext() { return ContextOfKind(kTabBrowser); }

void TBrowseFormIntf::FillTabPopup(TMenuModel& menu) {
    menu.Clear();
    for (auto& t : tabs_)
        if (t->GetView()) t->GetView()->AddTabMenuItems(false, menu);
    // Without a Directory tab, the last tab's context is asked once more with the flag set, to
    // offer its extra items.
    if (!GetTabOfKind(kTabDirectory) && !tabs_.empty() && tabs_.back()->GetView())
        tabs_.back()->GetView()->AddTabMenuItems(true, menu);
}

void TBrowseFormIntf::DropOnTab(const TDragSource& source, int tabIndex) {
    if (tabIndex >= 0 && tabIndex < static_cast<int>(tabs_.size())) tabs_[tabIndex]->DropOnTab(source);
}

void TBrowseFormIntf::DragOverTab(const TDragSource& source, int tabIndex, int state, bool& accept) {
    // A place outside the tabs refuses the drop.
    accept = false;
    if (tabIndex >= 0 && tabIndex < static_cast<int>(tabs_.size())) tabs_[tabIndex]->DragOver(source, state, accept);
}

// ---- selection and the Opened list -----------------------------------------------------------------

bool TBrowseFormIntf::SelectUrl(const std::string& url, uint8_t flags, bool focus) {
    // Works in two ways. With kSelSearchTrees the URL is looked for in the existing trees and the
    // answer says whether it was found. Without it the URL is opened in a context, and the answer
    // is true even when there was none to open it in.
    bool structureOnly = flags & kSelStructureOnly, prefix = flags & kSelPrefix, sw = flags & kSelSwitchViewer;
    if (flags & kSelSearchTrees) {
        if ((flags & kSelCurrentContext) && current_)
            return current_->SelectUrl(url, structureOnly, prefix, sw, true, true, focus);
        bool answer = false;
        TBrowserTab* cur = GetCurrentTab();
        uint8_t curKind = cur ? cur->Kind() : 0xFF;
        // The tab the user is in gets the first try, so the selection does not jump to another tab
        // when the node is found here. The loop below then skips that kind.
        if (cur && (curKind == kTabBrowser || curKind == kTabOpened) && cur->GetView()) {
            answer = cur->GetView()->SelectUrl(url, structureOnly, prefix, sw, true, true, focus);
            if (answer) return true;
        }
        for (uint8_t k : {kTabBrowser, kTabOpened}) {
            if (curKind == k) continue;
            if (IBrowserContext* c = ContextOfKind(k)) {
                answer = c->SelectUrl(url, structureOnly, prefix, sw, true, true, focus);
                if (answer) return true;
            }
        }
        return answer;
    }
    // Root mode replaces what the current context shows, so it implies the current context
    // whenever there is one.
    if ((flags & kSelRootMode) && current_) flags |= kSelCurrentContext;
    if (((flags & kSelCurrentContext) && current_) || !BrowserContext()) {
        if (current_) current_->OpenUrl(url, flags & kSelRootMode, sw);
    } else {
        // The Browser tab is brought forward first, so the opened URL is seen.
        SelectTabOfKind(kTabBrowser);
        BrowserContext()->OpenUrl(url, flags & kSelRootMode, sw);
    }
    return true;
}

void TBrowseFormIntf::ShowUrlLine(const std::string& url, int line) {
    TAnt* cur = GetContextCurrent();
    // When the node is already current nothing is selected anew and only the line is marked. A
    // line of 0 or less skips the marking.
    bool ok = cur && AnsiCompareText(cur->URL(), url) == 0;
    if (!ok) ok = SelectUrl(url, kSelSearchTrees, true) || OpenInOpened(url, 0);
    if (ok && line > 0) HighlightEditorLine(2, line, 1);
}

void TBrowseFormIntf::ShowWindow() {
    if (ui::GetWindowState(*form_) == ui::WindowState::Minimized) ui::SetWindowState(*form_, ui::WindowState::Normal);
    form_->Show();
}

// Puts a URL at the top of the Opened list unless it is there already. The answer only says that
// the window has an Opened tab: it is true as well for a URL already listed or one that could not
// be inserted.
bool TBrowseFormIntf::AddToOpened(const std::string& url) {
    TBrowserTab* t = GetTabOfKind(kTabOpened);
    if (!t) return false;
    IBrowserContext* c = t->GetView();
    TAnt* root = c ? c->GetRoot() : nullptr;
    if (root && root->Kind() == AntKind::WorkSet) {
        auto* ws = static_cast<TAnt_Container*>(root);
        // The list is compared by canonical URL, so another spelling of the same file does not
        // enter twice.
        std::string canonical = Factory() ? Factory()->CanonicalURL(url) : url;
        if (!ws->HasChild(canonical)) {
            // Inserting before the first entry puts the new one on top; an empty name stands for
            // an empty list.
            std::string before = ws->ChildList().empty() ? std::string() : ws->ChildList().front().first;
            try {
                ws->InsertChild(before, canonical);
            } catch (const std::exception&) {
            }
        }
    }
    return true;
}

bool TBrowseFormIntf::OpenInOpened(const std::string& url, uint8_t flag) {
    bool ok = AddToOpened(url);
    if (!ok) return false;
    // Not null here, because AddToOpened has just succeeded.
    TBrowserTab* t = GetTabOfKind(kTabOpened);
    SelectTab(t->Index());
    std::string canonical = Factory() ? Factory()->CanonicalURL(url) : url;
    // The list holds canonical URLs, so the search must use the same form. Its result is not
    // passed on: the answer remains that of AddToOpened.
    SelectUrl(canonical, flag == 0 ? kSelSearchTrees : kSelSearchTrees | kSelRootMode, true);
    return ok;
}

bool TBrowseFormIntf::AddUrlsToOpened(const std::vector<std::string>& urls) {
    TBrowserTab* t = GetTabOfKind(kTabOpened);
    if (!t) return false;
    IBrowserContext* c = t->GetView();
    TAnt* root = c ? c->GetRoot() : nullptr;
    if (root && root->Kind() == AntKind::WorkSet && !urls.empty()) {
        auto* ws = static_cast<TAnt_Container*>(root);
        // The whole batch goes in before the entry that is first now.
        std::string before = ws->ChildList().empty() ? std::string() : ws->ChildList().front().first;
        ws->AddChildren(before, urls);
    }
    SelectTab(t->Index());
    // Only the first of the new files is selected, straight through the Opened context rather than
    // by searching the other trees.
    if (!urls.empty() && c) c->SelectUrl(urls.front(), false, false, false, true, false, true);
    return true;
}

bool TBrowseFormIntf::RemoveFromOpened(const std::string& url) {
    TBrowserTab* t = GetTabOfKind(kTabOpened);
    IBrowserContext* c = t ? t->GetView() : nullptr;
    TAnt* root = c ? c->GetRoot() : nullptr;
    if (!root || root->Kind() != AntKind::WorkSet) return false;
    auto* ws = static_cast<TAnt_Container*>(root);
    if (!ws->HasChild(url)) return false;
    // The name is fetched while the child is still in the list, for the question below.
    TAnt* child = ws->FindChild(url);
    std::string name = child ? NodeName(child) : "file";
    // Without a confirm hook nothing can be agreed to, so the entry stays.
    if (!BrowserHost().confirm || !BrowserHost().confirm("Remove " + name + " from Opened list?")) return false;
    ws->RemoveChild(url);
    return true;
}

void TBrowseFormIntf::AddViewerNodeToOpened(TAnt* node) {
    if (node) AddToOpened(node->URL());
}

// ---- forwarding ----------------------------------------------------------------------------------------

TAnt_Project* TBrowseFormIntf::GetProject() {
    IBrowserContext* c = BrowserContext();
    TAnt* p = c ? c->GetProjectRoot() : nullptr;
    // The root may be a node of another kind, and the kind is checked before the cast. Null thus
    // means either no Browser tab or no project in it.
    return p && p->Kind() == AntKind::Project ? static_cast<TAnt_Project*>(p) : nullptr;
}
TAnt* TBrowseFormIntf::GetBrowserRoot() { return BrowserContext() ? BrowserContext()->GetRoot() : nullptr; }
TAnt* TBrowseFormIntf::GetBrowserCurrent() { return BrowserContext() ? BrowserContext()->GetCurrent() : nullptr; }
TAnt* TBrowseFormIntf::GetBrowserCurrentRoot() {
    return BrowserContext() ? BrowserContext()->GetCurrentRoot() : nullptr;
}
TAnt* TBrowseFormIntf::GetBrowserAnchorRoot() {
    return BrowserContext() ? BrowserContext()->GetAnchorRoot() : nullptr;
}
TAnt* TBrowseFormIntf::GetBrowserAnchorCurrent() {
    return BrowserContext() ? BrowserContext()->GetAnchorCurrent() : nullptr;
}
TAnt* TBrowseFormIntf::GetContextRoot() { return current_ ? current_->GetRoot() : nullptr; }
TAnt_Container* TBrowseFormIntf::GetContextContainer() { return current_ ? current_->GetContainer() : nullptr; }
TAnt* TBrowseFormIntf::GetContextCurrent() { return current_ ? current_->GetCurrent() : nullptr; }
TAnt* TBrowseFormIntf::GetContextCurrentRoot() { return current_ ? current_->GetCurrentRoot() : nullptr; }
TAnt* TBrowseFormIntf::GetContextAnchorRoot() { return current_ ? current_->GetAnchorRoot() : nullptr; }
TAnt* TBrowseFormIntf::GetContextAnchorCurrent() { return current_ ? current_->GetAnchorCurrent() : nullptr; }

void TBrowseFormIntf::FocusNextPane() {
    if (current_) current_->FocusNextPane();
}
void TBrowseFormIntf::FocusPrevPane() {
    if (current_) current_->FocusPrevPane();
}
void TBrowseFormIntf::PrintView() {
    // CloseQuery refuses while this is set, so the window can't be closed from under a running
    // print. It is cleared on the exception path too, or the window could never close again.
    form_->closeBlocked = true;
    try {
        if (current_) current_->PrintView();
    } catch (...) {
        form_->closeBlocked = false;
        throw;
    }
    form_->closeBlocked = false;
}
bool TBrowseFormIntf::SetEditorText(const std::string& t) { return current_ && current_->SetEditorText(t); }
bool TBrowseFormIntf::InsertText(const std::string& text) {
    // The cast fails for a context of another class as well as for null, and both answer false.
    auto* c = dynamic_cast<TBrowserBaseContext*>(current_.Get());
    return c && c->Tab() && c->Tab()->InsertEditorText(text);
}
bool TBrowseFormIntf::PositionAt(int kind, int first, int second) {
    auto* c = dynamic_cast<TBrowserBaseContext*>(current_.Get());
    return c && c->Tab() && c->Tab()->PositionEditor(kind, first, second);
}
bool TBrowseFormIntf::HighlightEditorLine(int mode, int line, int column) {
    return current_ && current_->HighlightEditorLine(mode, line, column);
}
void TBrowseFormIntf::NextPage() {
    if (current_) current_->NextFile();
}
void TBrowseFormIntf::PrevPage() {
    if (current_) current_->PrevFile();
}
void TBrowseFormIntf::Activate() {
    if (current_) current_->Activate();
}
void TBrowseFormIntf::Deactivate() {
    if (current_) current_->Deactivate();
}
void TBrowseFormIntf::RealignNavigation() {
    if (current_) current_->RealignNavigation();
}
void TBrowseFormIntf::GoHome() {
    if (current_) current_->GoHome();
}
void TBrowseFormIntf::GoBack() {
    if (current_) current_->GoBack();
}
void TBrowseFormIntf::GoForward() {
    if (current_) current_->GoForward();
}
void TBrowseFormIntf::RefreshDirectory() {
    if (current_) current_->RefreshDirectory();
}
void TBrowseFormIntf::AddToProject() {
    if (current_) current_->AddToProject();
}
void TBrowseFormIntf::RemoveFromProject() {
    if (current_) current_->RemoveFromProject();
}
void TBrowseFormIntf::GetBackHint(std::string& text) {
    text.clear();
    if (current_) current_->GetBackHint(text);
}
void TBrowseFormIntf::GetForwardHint(std::string& text) {
    text.clear();
    if (current_) current_->GetForwardHint(text);
}
bool TBrowseFormIntf::CanGoBack() { return current_ && current_->CanGoBack(); }
bool TBrowseFormIntf::CanGoForward() { return current_ && current_->CanGoForward(); }
bool TBrowseFormIntf::CanGoHome() { return current_ && current_->CanGoHome(); }
bool TBrowseFormIntf::CanRefreshDirectory() { return current_ && current_->CanRefreshDirectory(); }
bool TBrowseFormIntf::CanAddToProject() { return current_ && current_->CanAddToProject(); }
bool TBrowseFormIntf::CanRemoveFromProject() { return current_ && current_->CanRemoveFromProject(); }
void TBrowseFormIntf::SyncNavigationHeights(IBrowserContext* context) {
    if (!context) return;
    // The given context sets the height for the others and is skipped itself, which also keeps it
    // from being resized by its own change.
    int h = context->GetNavigationHeight();
    for (auto& t : tabs_)
        if (t->GetView() && t->GetView() != context) t->GetView()->SetNavigationHeight(h);
}
bool TBrowseFormIntf::IsNavigationPaneVisible() { return current_ && current_->IsNavigationVisible(); }
bool TBrowseFormIntf::IsStructurePaneVisible() { return current_ && current_->IsStructureVisible(); }
void TBrowseFormIntf::SetNavigationPaneVisible(bool v) {
    // A call that would change nothing is not passed on.
    if (current_ && v != IsNavigationPaneVisible()) current_->SetNavigationVisible(v);
}
void TBrowseFormIntf::SetStructurePaneVisible(bool v) {
    if (current_ && v != IsStructurePaneVisible()) current_->SetStructureVisible(v);
}
void TBrowseFormIntf::SetPanes(bool n, bool s) {
    if (current_) current_->SetPanes(n, s);
}
void TBrowseFormIntf::UpdateTitle() {
    if (current_) current_->UpdateTitle();
}
void TBrowseFormIntf::ShowSelection() {
    if (current_) current_->ReshowSelection();
}

void TBrowseFormIntf::SetCurtain(bool closed) {
    if (!closed) {
        SetPanes(rememberedNavigation, rememberedStructure);
    } else {
        // The width and both pane flags are saved before SetPanes hides everything; opening the
        // curtain brings back exactly these flags.
        browseWidth = form_->PanelBrowse().BoundsRect().Width();
        rememberedNavigation = navigationPane;
        rememberedStructure = structurePane;
        SetPanes(false, false);
    }
}

void TBrowseFormIntf::SetTitle(const std::string& text) {
    TAnt_Project* p = GetProject();
    if (!p) {
        form_->SetCaption(text);
        return;
    }
    // With a project in A.jpx under C:\work, a text of "Main.java" gives "Project A.jpx -
    // Main.java". When the text is the project's own URL, the full native path of the project file
    // follows the dash instead.
    std::string caption = "Project " + ants::ExtractFileName(p->ParsedURL()->GetLastTokenValue());
    std::string tail = AnsiCompareText(text, p->URL()) != 0 ? text : ToNativePath(p->ParsedURL()->GetLastTokenValue());
    if (!tail.empty()) caption += " - " + tail;
    form_->SetCaption(caption);
}

void TBrowseFormIntf::FindInFiles(const std::string& text, const std::vector<std::string>& paths, bool recurse,
                                  bool caseSensitive) {
    // A search still running in the current search node stops first.
    if (auto* old = dynamic_cast<ants::TAnt_Grep*>(searchNode_); old && old->Searching()) old->StopSearch(true);
    // One Search tab is reused for all searches in this window, and its context becomes current_
    // before the new root is set.
    if (!GetTabOfKind(kTabSearch)) AddContextTab("Search", "", kTabSearch, 17);
    SelectTabOfKind(kTabSearch);
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!hill) return;
    // Counted across all windows, so no two searches in a run share a URL.
    static int searches = 0;
    auto* node = new ants::TAnt_Grep("moxet:search//" + std::to_string(++searches), caseSensitive, recurse, paths, text,
                                     hill, nullptr);
    // Our own reference is taken before the node is shown, and the previous search is released
    // only after the tab has moved on to the new root.
    node->IncUsage();
    if (current_) current_->SetRootNode(node);
    if (TAnt* previous = searchNode_) previous->DecUsage();
    searchNode_ = node;
    // Started last, when the node is already shown and stored, so results find their place from
    // the first one on.
    node->StartSearch();
}

ide::editor::TEditView* TBrowseForm::EditorView() {
    // Null at any missing link: no tab, no editor in it, no control or no view.
    TBrowserTab* t = intf_->GetCurrentTab();
    views::TStockEditor* e = t ? t->Editor() : nullptr;
    ide::editor::TEditControl* c = e ? e->Editor() : nullptr;
    return c ? c->View() : nullptr;
}

void TBrowseFormIntf::ShowHierarchy(TAnt* node) {
    if (TBrowserTab* t = GetTabOfKind(kTabHierarchy)) {
        // An existing tab is emptied before it is brought forward, so the old hierarchy is not
        // activated once more before the new one replaces it.
        if (t->GetView()) t->GetView()->SetRootNode(nullptr);
    } else {
        AddContextTab("Hierarchy", "", kTabHierarchy, 43);
    }
    SelectTabOfKind(kTabHierarchy);
    if (current_) current_->SetRootNode(node);
}

void TBrowseFormIntf::RefreshViews(bool) {
    for (auto& t : tabs_) {
        // Done for hidden tabs too, since they show their pages later without another refresh.
        t->RefreshReadOnly();
        if (t->GetView()) t->GetView()->Refresh();
    }
}

void TBrowseFormIntf::ReactivateViews() {
    for (auto& t : tabs_)
        if (t->GetView() && t->GetView() != current_.Get()) t->GetView()->ReactivateView();
    if (current_) current_->ReactivateView();
}

// ---- the message pane ---------------------------------------------------------------------------------

void TBrowseFormIntf::ShowMessagePane(bool visible) {
    // The visibility is noted for the attached list as well. Errors and design messages thus each
    // remember whether their pane was open, and switching between them restores that state.
    messagePaneShown_ = visible;
    visible ? form_->PanelViewMessages().Show() : form_->PanelViewMessages().Hide();
    form_->Layout();
    if (attached_ == errorProvider_) errorView_ = visible;
    if (attached_ == designProvider_) designView_ = visible;
}

void TBrowseFormIntf::RefreshMessagePane() {
    if (messagePaneShown_) messageTree_->Invalidate();
}

void TBrowseFormIntf::ShowErrorMessages() {
    if (attached_ != errorProvider_) AttachProvider(errorProvider_);
    // Passes on the remembered state, so this alone may leave the pane hidden; a caller that needs
    // it visible must ask for it, as StepMessage does.
    ShowMessagePane(errorView_);
}

void TBrowseFormIntf::ShowDesignMessages() {
    if (attached_ != designProvider_) AttachProvider(designProvider_);
    ShowMessagePane(designView_);
}

void TBrowseFormIntf::OpenSelectedMessage() {
    // Nothing is opened while the window is being created or a compile runs, when the message list
    // may still be changing.
    if (form_->IsCreating() || Compiling()) return;
    ComPtr<ITreeNodeState> s = messageTree_->GetProvider() ? messageTree_->GetSelectedNode() : nullptr;
    ComPtr<ITreeNode> n = s ? s->GetNode() : nullptr;
    ComPtr<IMessageSource> src;
    // Rows without a source position don't offer IMessageSource and are passed over quietly.
    if (n && platform::SUCCEEDED(n.As(src)) && src) src->ShowSource();
}

void TBrowseFormIntf::TrackMessage(ITreeNodeState* s) {
    if (form_->IsCreating() || Compiling() || !s) return;
    ComPtr<ITreeNode> n = s->GetNode();
    ComPtr<IMessageSource> src;
    // Differs from OpenSelectedMessage in the last call only; see ShowFilePosition for what
    // following without opening means.
    if (n && platform::SUCCEEDED(n.As(src)) && src) src->ShowSourceSwitching();
}

// Walks the visible rows in a circle to the next real message, skipping headings and other rows,
// then selects and opens it.
void TBrowseFormIntf::StepMessage(bool forward) {
    ITreeProvider* p = errorProvider_.Get();
    int count = p->GetStates()->GetCount();
    if (count == 0) return;
    int start = p->GetSelected();
    // With nothing selected, the start lies just outside the list. With 4 rows, forward goes from
    // -1 to 0 and backward from 4 to 3.
    int r = start < 0 ? (forward ? -1 : count) : start;
    // With nothing selected there is no start row to stop at, so the count ends the walk when no
    // row is a message.
    for (int steps = 0; steps < count + 1; ++steps) {
        // Adding count keeps the remainder from going negative: back from row 0 of 4 gives 3, and
        // forward from row 3 gives 0.
        r = forward ? (r + 1) % count : (r - 1 + count) % count;
        if (start >= 0 && r == start) break;
        ComPtr<ITreeNodeState> s = p->GetStates()->Get(r);
        ComPtr<ITreeNode> n = s->GetNode();
        // The cast holds because the states come from errorProvider_, whose rows all stem from a
        // TMsgTreeNode root.
        auto* m = static_cast<TMsgTreeNode*>(n.Get());
        if (m->NodeKind() == kMsgItem) {
            p->SetSelected(r);
            // The error list must be attached before opening, since OpenSelectedMessage reads the
            // selection from the tree control and not from errorProvider_.
            ShowErrorMessages();
            if (!messagePaneShown_) ShowMessagePane(true);
            OpenSelectedMessage();
            return;
        }
    }
    // With one message only, stepping selects it again and opens it.
    if (start >= 0) {
        ComPtr<ITreeNodeState> s = p->GetStates()->Get(start);
        ComPtr<ITreeNode> n = s->GetNode();
        if (static_cast<TMsgTreeNode*>(n.Get())->NodeKind() == kMsgItem) OpenSelectedMessage();
    }
}

void TBrowseFormIntf::AddDesignMessages(const std::string& title, const std::string& text) {
    std::vector<std::string> pieces;
    std::string cur;
    for (char c : text) {
        // Each of these characters ends a piece, and empty pieces are dropped, so a line break
        // followed by a tab makes one cut. Text "T", line break, tab, "a", line break, "b" under
        // the title "T" gives T, a, b; the repeated title is then removed and a and b remain.
        if (c == '\r' || c == '\n' || c == '\t') {
            if (!cur.empty()) pieces.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) pieces.push_back(cur);
    if (!pieces.empty() && pieces.front() == title) pieces.erase(pieces.begin());
    designRoot_->AddMessage(title, &pieces);
    ShowMessagePane(true);
}

void TBrowseFormIntf::ClearDesignMessages() {
    ShowMessagePane(false);
    designRoot_->ClearMessages();
}

// ---- saving -------------------------------------------------------------------------------------------------

bool TBrowseFormIntf::SaveModifiedFiles() {
    std::vector<std::string> urls;
    for (auto& t : tabs_)
        if (t->GetView()) t->GetView()->CollectModified(urls);
    if (urls.empty()) return true;
    // A file open in several tabs is collected more than once. Sorting brings the equal URLs
    // together, which unique needs.
    std::sort(urls.begin(), urls.end());
    urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
    if (TAnt_Project* p = GetProject()) {
        auto it = std::find(urls.begin(), urls.end(), p->URL());
        // Moves the project to the front and keeps the order of the rest: a, b, P, c becomes P, a,
        // b, c.
        if (it != urls.end()) std::rotate(urls.begin(), it, it + 1);
    }
    std::vector<std::string> names;
    for (auto& u : urls) {
        TAnt* n = Factory() ? Factory()->FindAnt(u) : nullptr;
        // names and ticked run parallel to urls, so the order of urls must not change from here
        // on.
        names.push_back(n ? NodeName(n) : u);
    }
    std::vector<bool> ticked(urls.size(), true);
    if (!BrowserHost().chooseFilesToSave || !BrowserHost().chooseFilesToSave(names, ticked)) return false;
    bool ok = true;
    for (size_t i = 0; i < urls.size(); ++i) {
        if (!ticked[i]) continue;
        // Looked up again, because the nodes may have changed while the chooser was open; one that
        // has gone is skipped.
        TAnt* n = Factory() ? Factory()->FindAnt(urls[i]) : nullptr;
        if (!n) continue;
        bool saved = false;
        for (auto& t : tabs_) {
            // The text being edited lives in the viewer, so the first tab with a modified viewer
            // does the saving. The node saves itself only when no tab has one.
            if (TViewer* v = t->ViewerOf(n); v && ViewerModified(v)) {
                std::string error;
                if (!SaveViewer(v, error)) {
                    ok = false;
                    if (BrowserHost().showError) BrowserHost().showError(error);
                }
                // Set after a failed save too, so the node does not go on to write the file
                // without the viewer's text. The loop carries on with the remaining files.
                saved = true;
                break;
            }
        }
        if (!saved) {
            try {
                n->Save();
            } catch (const std::exception& e) {
                ok = false;
                if (BrowserHost().showError) BrowserHost().showError(e.what());
            }
        }
    }
    return ok;
}

// ---- the form --------------------------------------------------------------------------------------------------

namespace {
// A window enters this list at the end of its constructor and leaves it at the start of its
// destructor, so searches meet complete windows only.
std::vector<TBrowseForm*>& LiveForms() {
    static std::vector<TBrowseForm*> forms;
    return forms;
}
}  // namespace

TBrowseForm* TBrowseForm::OfPane(const ui::Control* pane) {
    for (TBrowseForm* f : LiveForms())
        if (f->intf_)
            for (auto& t : f->intf_->Tabs())
                if (t->ContentPanel() == pane) return f;
    return nullptr;
}

std::function<void()> TBrowseForm::WatchResize(std::function<void()> onResize) {
    // Ids are not reused, so ending a watch twice can't remove somebody else's.
    int id = nextWatch_++;
    (*resizeWatchers_)[id] = std::move(onResize);
    // The returned function holds the list weakly. It may be called after the window is gone, and
    // then does nothing.
    std::weak_ptr<std::map<int, std::function<void()>>> watchers = resizeWatchers_;
    return [watchers, id] {
        if (auto w = watchers.lock()) w->erase(id);
    };
}

void TBrowseForm::Resized() {
    Layout();
    // A copy: a watcher may end its watch while it is told.
    auto watchers = *resizeWatchers_;
    for (auto& [id, fn] : watchers)
        if (resizeWatchers_->count(id)) fn();
}

TBrowseForm::TBrowseForm(const std::string& url) {
    name = "Browser";
    // The tree of parents is fixed here: browse side and view side lie in the form, everything
    // else in one of them. Layout depends on this nesting, as its coordinates are relative to the
    // parent.
    panelBrowse_ = std::make_unique<ui::Control>(this);
    browseToolbarHost_ = std::make_unique<ui::Control>(panelBrowse_.get());
    navigationHost_ = std::make_unique<ui::Control>(panelBrowse_.get());
    tabBrowseModes_ = std::make_unique<TTabStrip>(panelBrowse_.get());
    splitBrowseAndView_ = std::make_unique<TSplitter>(this, true);
    panelView_ = std::make_unique<ui::Control>(this);
    viewToolbarHost_ = std::make_unique<ui::Control>(panelView_.get());
    viewClient_ = std::make_unique<ui::Control>(panelView_.get());
    panelViewMessages_ = std::make_unique<ui::Control>(panelView_.get());
    panelViewBottom_ = std::make_unique<ui::Control>(panelView_.get());
    tabViewModes_ = std::make_unique<TTabStrip>(panelViewBottom_.get());
    for (auto& s : status_) s = std::make_unique<ui::Label>(panelViewBottom_.get());
    for (ui::Control* c : {panelBrowse_.get(), browseToolbarHost_.get(), panelView_.get(), viewToolbarHost_.get(),
                           panelViewBottom_.get()})
        c->color = ui::SystemColor(ui::SysColor::Control);
    for (auto& s : status_) s->color = ui::SystemColor(ui::SysColor::Control);
    SetBounds(0, 120, 1000, 640);
    try {
        intf_ = ComPtr<TBrowseFormIntf>(new TBrowseFormIntf(this));
        tabBrowseModes_->onChange = [this](int i) {
            // Late changes of the strip are ignored once closing has begun.
            if (!closing_) intf_->SetCurrentTabIndex(i);
        };
        // Runs with creating_ still on, so contexts are set up without being activated and message
        // opening is blocked. Only afterwards is the current tab found and switched to properly.
        intf_->ShowStandardTabs(url, true, true, true);
        intf_->ShowMessagePane(false);
        creating_ = false;
        int current = 0;
        for (auto& t : intf_->Tabs())
            if (t->GetView() == intf_->CurrentContextObject()) current = t->Index();
        tabBrowseModes_->SetTabIndex(current);
        intf_->SetCurrentTabIndex(current);
    } catch (...) {
        // Reset before passing the error on. The destructor does not run for a window whose
        // constructor fails, and it is not yet in LiveForms.
        creating_ = false;
        throw;
    }
    // Set by the first window and shared by later ones; ShowFilePosition finds the current window
    // for itself.
    if (!MessageLines().ShowPosition) MessageLines().ShowPosition = ShowFilePosition;
    receiver_ = std::make_unique<ui::MessageReceiver>(*this, [this](ui::Message& m) {
        // Only this message is taken, with the command number in wParam; others are reported as
        // not handled.
        if (m.id != ui::kWmUser + 0x100) return false;
        FormCommand(static_cast<int>(m.wParam));
        return true;
    });
    // The browse panel keeps at least 10 pixels while the splitter is dragged.
    splitBrowseAndView_->onMoved = [this](int dx) {
        intf_->browseWidth = std::max(10, intf_->browseWidth + dx);
        Layout();
    };
    ui::SetCloseQuery(*this, [this] { return CloseQuery(); });
    OnClose = [this](ui::Form&) { Closed(); };
    // A click inside the window activates it as a whole: its project becomes the
    // active one. The selection is not shown again (the click may be choosing another).
    OnActivate = [this](ui::Form&) {
        if (closing_ || !intf_) return;
        MakeProjectActive();
        TellActivated();
    };
    OnDeactivate = [this](ui::Form&) {
        // Lets the next activation be told again, see TellActivated.
        activeTold_ = false;
        if (!closing_ && intf_) intf_->Deactivate();
        if (!closing_ && AddinHooks.activation) AddinHooks.activation(*this, false);
    };
    Layout();
    LiveForms().push_back(this);
}

TBrowseForm::~TBrowseForm() {
    // Order matters: the window can no longer be found, then observers are told while it is still
    // whole, and then closing_ stops the callbacks that check it.
    std::erase(LiveForms(), this);
    if (OnDestroying) OnDestroying(this);
    closing_ = true;
    receiver_.reset();
    if (intf_) {
        // Called explicitly because others may still hold references to intf_, and Reset alone
        // would leave its tabs alive beyond the controls they use.
        intf_->Destroy();
        intf_.Reset();
    }
}

void TBrowseForm::DoEnter() {
    ui::Form::DoEnter();
    Activated();
}

void TBrowseForm::Activated() {
    if (closing_ || !intf_) return;
    MakeProjectActive();
    // This is the step the OnActivate handler leaves out: focus entering the window also activates
    // the current context.
    intf_->Activate();
    TellActivated();
}

// The window's project becomes the active one; a change resets code completion.
void TBrowseForm::MakeProjectActive() {
    // The comparison avoids a needless change when the window comes forward again. A window
    // without a project makes no project active.
    if (ants::TAntHill* hill = ants::TAntHill::Instance(); hill && hill->ProjectList().ActiveProject() != GetProject())
        hill->ProjectList().SetActiveProject(GetProject());
}

// Once per activation, though the window system and the form's focus both report it.
void TBrowseForm::TellActivated() {
    if (activeTold_) return;
    activeTold_ = true;
    if (AddinHooks.activation) AddinHooks.activation(*this, true);
    if (BrowserHost().activated) BrowserHost().activated(*this);
}

void TBrowseForm::Layout() {
    int w = ClientWidth(), h = ClientHeight();
    if (w <= 0 || h <= 0 || !intf_) return;
    bool browse = intf_->navigationPane || intf_->structurePane;
    // The browse side leaves 10 pixels for the splitter and the view while the window is at least
    // 20 wide. browseWidth itself is not changed, so the full width returns when the window grows.
    int bw = browse ? std::min(intf_->browseWidth, std::max(10, w - 10)) : 0;
    panelBrowse_->SetBounds(0, 0, bw, h);
    browse ? panelBrowse_->Show() : panelBrowse_->Hide();
    bool nav = intf_->navigationPane;
    int y = 0;
    browseToolbarHost_->SetBounds(0, 0, bw, nav ? kToolbarHeight : 0);
    y += nav ? kToolbarHeight : 0;
    int stripH = nav ? kStripHeight : 0;
    // What remains between toolbar and tab strip. In a height of 640 the navigation gets 640 - 23
    // - 22 = 595 pixels from y = 23 on.
    navigationHost_->SetBounds(0, y, bw, std::max(0, h - y - stripH));
    tabBrowseModes_->SetBounds(0, h - stripH, bw, stripH);
    nav ? tabBrowseModes_->Show() : tabBrowseModes_->Hide();
    splitBrowseAndView_->SetBounds(bw, 0, browse ? 4 : 0, h);
    browse ? splitBrowseAndView_->Show() : splitBrowseAndView_->Hide();
    // The view starts behind the 4-pixel splitter, or at the left edge when the browse side is
    // hidden: a browse width of 200 puts it at 204.
    int vx = bw ? bw + 4 : 0;
    panelView_->SetBounds(vx, 0, std::max(0, w - vx), h);
    int vw = std::max(0, w - vx);
    viewToolbarHost_->SetBounds(0, 0, vw, 0);
    int bottom = h - kStripHeight;
    panelViewBottom_->SetBounds(0, bottom, vw, kStripHeight);
    // A quarter of the height but at least 60. At 640 the bottom strip starts at 618, the messages
    // take 160 from 458 on, and the client above gets 618 - 160 - 4 = 454.
    int msgH = intf_->IsMessagePaneVisible() ? std::max(60, h / 4) : 0;
    panelViewMessages_->SetBounds(0, bottom - msgH, vw, msgH);
    viewClient_->SetBounds(0, 0, vw, std::max(0, bottom - msgH - (msgH ? 4 : 0)));
    int tabsW = tabViewModes_->texts.empty() ? 0 : std::min(vw / 2, 200);
    tabViewModes_->SetBounds(0, 0, tabsW, kStripHeight);
    tabViewModes_->texts.empty() ? tabViewModes_->Hide() : tabViewModes_->Show();
    // Without view tabs the three status labels start at 4, 98 and 192.
    int sx = tabsW + 4, widths[3] = {90, 90, 80};
    for (int i = 0; i < 3; ++i) {
        status_[i]->SetBounds(sx, 3, widths[i], kStripHeight - 4);
        sx += widths[i] + 4;
    }
    // The pages of hidden tabs are sized too, so switching tabs shows a page that already fits.
    for (auto& t : intf_->Tabs()) {
        for (auto [page, host] : {std::pair{t->BrowseToolbarPage(), browseToolbarHost_.get()},
                                  std::pair{t->NavigationPage(), navigationHost_.get()},
                                  std::pair{t->ContentPage(), viewClient_.get()},
                                  std::pair{t->ViewToolbarPage(), viewToolbarHost_.get()}})
            page->SetBounds(0, 0, host->ClientWidth(), host->ClientHeight());
    }
    // Last, because the labels depend on the strip's new width.
    intf_->AdjustTabLabels();
}

void TBrowseForm::SetStatusText(int panel, const std::string& text) {
    if (panel >= 0 && panel < 3) status_[panel]->SetCaption(text);
}

int TBrowseForm::TextWidth(const std::string& text) { return ui::TextWidth(GetFont(), text); }

// Null from the moment closing_ is set, even while intf_ still has the project. Hooks called after
// that point, such as those in Closed, get no project from here.
TAnt_Project* TBrowseForm::GetProject() { return closing_ || !intf_ ? nullptr : intf_->GetProject(); }

std::string TBrowseForm::GetProjectName() {
    TAnt_Project* p = GetProject();
    return p ? ants::ExtractFileName(p->ParsedURL()->GetLastTokenValue()) : std::string();
}

bool TBrowseForm::IsDebugTabActive() {
    TBrowserTab* t = intf_ ? intf_->GetCurrentTab() : nullptr;
    // Goes by the tab's caption, so a tab renamed away from these two no longer counts.
    return t && (t->GetName() == "Debug" || t->GetName() == "Watch");
}

void TBrowseForm::FormCommand(int command) {
    if (closing_) return;
    static const std::pair<int, const char*> kActions[] = {
        {0, "ProjectRemove"}, {1, "FileOpen"},        {2, "ViewPrevPage"},   {3, "ViewNextPage"},
        {4, "ProjectMake"},   {6, "RunRun"},          {8, "RunGotoCursor"},  {9, "RunStepOver"},
        {10, "RunTraceInto"}, {14, "ViewToggleCurtain"}, {15, "RunEvalMod"}, {16, "RunAddWatch"},
        {37, "FileExit"},     {45, "RunTraceToSource"}};
    // Stepping through messages is done here; the other numbers are turned into named actions for
    // the host, and a number not in the table is ignored.
    if (command == 41) return intf_->NextMessage();
    if (command == 42) return intf_->PrevMessage();
    for (auto& [c, action] : kActions)
        if (c == command && BrowserHost().executeAction) BrowserHost().executeAction(action);
}

bool TBrowseForm::CloseQuery() {
    // A window that has already agreed to close is not asked again, so the user sees the save
    // question once.
    if (closing_) return true;
    if (Compiling() || closeBlocked) return false;
    if (intf_) {
        TAnt* cur = intf_->GetContextCurrent();
        if (cur && cur->RunStarting) return false;
        // Told before the save question, so the hook also runs when the closing is refused
        // afterwards.
        if (GetProject() && AddinHooks.closingProject) AddinHooks.closingProject(*this);
        // The add-ins are asked only after the files have been dealt with; an unset hook counts as
        // consent.
        if (!intf_->SaveModifiedFiles()) return false;
        if (AddinHooks.closeQuery && !AddinHooks.closeQuery(*this)) return false;
    }
    // Set only when everyone has agreed. From here on the window ignores commands, tab changes and
    // activation.
    closing_ = true;
    return true;
}

bool TBrowseForm::Close() {
    // Skips the question when CloseQuery has passed before.
    if (!closing_ && !CloseQuery()) return false;
    Hide();
    Closed();
    return true;
}

void TBrowseForm::Closed() {
    // Both Close and the form's OnClose lead here, and the hooks must hear of it once.
    if (closedTold_) return;
    closedTold_ = true;
    closing_ = true;
    if (AddinHooks.closed) AddinHooks.closed(*this);
    if (BrowserHost().closed) BrowserHost().closed(*this);
}

// ---- the seam -------------------------------------------------------------------------------------------

std::string TBrowseForm::ProjectFile() {
    TAnt_Project* p = GetProject();
    return p ? ToNativePath(p->ParsedURL()->GetLastTokenValue()) : std::string();
}

std::string TBrowseForm::DefaultRunnable() {
    TAnt_Project* p = GetProject();
    std::string path = p ? p->GetDefaultRunnablePath() : std::string();
    // An empty path is returned as it is, not converted.
    return path.empty() ? path : ToNativePath(path);
}

bool TBrowseForm::CurrentNode(ide::app::TNodeInfo& info) {
    TAnt* n = intf_ ? intf_->GetContextCurrent() : nullptr;
    if (!n) return false;
    // Clears whatever the caller left in the structure; when there is no node it is not touched at
    // all.
    info = {};
    info.name = NodeName(n);
    info.fileName = NodeFilePath(n);
    info.url = n->URL();
    info.isProject = n->Kind() == AntKind::Project;
    info.isJava = n->Kind() == AntKind::JavaFile;
    info.isHtml = n->Kind() == AntKind::HTMLFile;
    info.canBuild = info.isJava || n->isBuildable();
    info.runnable = n->isRunnable();
    info.canPrint = n->canPrint();
    info.isContainerKind = IsContainerKind(n);
    TBrowserTab* t = intf_->GetCurrentTab();
    // Only the current tab's viewer is looked at. Unsaved text in it counts as modified even if
    // the node itself reports no change; without a viewer the file counts as not read-only.
    TViewer* v = t ? t->ViewerOf(n) : nullptr;
    info.readOnly = v ? ViewerReadOnly(v) : false;
    info.modified = n->isModified() || (v && ViewerModified(v));
    return true;
}

std::string TBrowseForm::DisplayName() {
    // The project names the window; without one the current node does.
    if (TAnt_Project* p = GetProject()) return NodeName(p);
    TAnt* n = intf_ ? intf_->GetContextCurrent() : nullptr;
    return n ? NodeName(n) : std::string();
}

std::string TBrowseForm::BackDescription() {
    std::string t;
    intf_->GetBackHint(t);
    return t;
}

std::string TBrowseForm::ForwardDescription() {
    std::string t;
    intf_->GetForwardHint(t);
    return t;
}

int TBrowseForm::CurrentTabKind() {
    TBrowserTab* t = intf_->GetCurrentTab();
    return t ? t->Kind() : -1;
}

int TBrowseForm::MessageCount() { return MessageLines().Count(); }

bool TBrowseForm::EditorViewerOnCurrentTab() {
    TBrowserTab* t = intf_->GetCurrentTab();
    return t && t->Editor() != nullptr;
}

void TBrowseForm::ActivateTab(int kind) {
    // The Directory tab can be removed by the user, so it is made again on demand. The empty URL
    // is not used, as it would only serve a new Browser tab.
    if (kind == kTabDirectory && !intf_->GetTabOfKind(kTabDirectory)) intf_->ShowStandardTabs("", false, false, true);
    intf_->SelectTabOfKind(static_cast<uint8_t>(kind));
}

bool TBrowseForm::SaveCurrentNode(ide::app::TSaveKind kind, std::string& newFileName, std::string& error) {
    TAnt* n = intf_->GetContextCurrent();
    TBrowserTab* t = intf_->GetCurrentTab();
    // Needs both tab and node; a node without a viewer in this tab is saved directly below.
    TViewer* v = t && n ? t->ViewerOf(n) : nullptr;
    if (!n) {
        error = "Nothing to save";
        return false;
    }
    if (kind != ide::app::TSaveKind::Save) {
        error = "Save As is not available here";
        return false;
    }
    if (v && !ViewerHasEditor(v)) v = nullptr;  // the node saves itself
    if (v) {
        if (!SaveViewer(v, error)) return false;
    } else {
        try {
            n->Save();
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    }
    // Filled in only after a successful save, and empty for nodes without a file.
    newFileName = NodeFilePath(n);
    return true;
}

void TBrowseForm::WriteDesktop(platform::IniFile& ini) {
    const char* section = "Browser";
    ini.WriteBool(section, "NavigationPane", intf_->navigationPane);
    ini.WriteBool(section, "StructurePane", intf_->structurePane);
    ini.WriteInteger(section, "SplitNavigationView", intf_->navigationSplitHeight);
    ini.WriteInteger(section, "SplitNavigationPView", intf_->navigationSplitBase);
    ini.WriteInteger(section, "SplitBrowseView", intf_->browseWidth);
    ini.WriteBool(section, "Curtain", intf_->GetCurtain());
    // Each tab: the node selected in its home entry and the file open in its editor, with the cursor.
    for (auto& tab : intf_->Tabs()) {
        IBrowserContext* c = tab->GetView();
        if (!c) continue;
        std::string tabSection = "Tab" + std::to_string(tab->Kind());
        TAnt* home = c->GetHomeCurrent();
        // The project root, work sets and system nodes are not stored, so such a tab has no
        // selection of its own to return to.
        if (home && home != c->GetProjectRoot() && home->Kind() != AntKind::WorkSet && home->Kind() != AntKind::System)
            ini.WriteString(tabSection, "NavigationURL", home->URL());
        // The page must be the one its editor control is showing at the moment; otherwise caret
        // and scroll position would belong to another file.
        views::TStockEditor* e = home ? EditorPageOf(tab->ViewerOf(home)) : nullptr;
        if (!e || !e->Editor() || e->Editor()->View() != e->EditView()) continue;
        ini.WriteInteger(tabSection, "URLCount", 1);
        ini.WriteString(tabSection, "URL0", home->URL());
        // The cursor section is named by tab and URL together, so the same file may have a
        // different position in each tab. ReadDesktop builds the same name.
        std::string cursor = tabSection + "@" + home->URL();
        ini.WriteInteger(cursor, "CursorX", e->Editor()->CaretX());
        ini.WriteInteger(cursor, "CursorY", e->Editor()->CaretY());
        ini.WriteInteger(cursor, "TopLine", e->Editor()->TopLine());
        ini.WriteInteger(cursor, "LeftCol", e->Editor()->LeftColumn());
    }
    TBrowserTab* t = intf_->GetCurrentTab();
    // For the Browser and Opened tabs no number is written; ReadDesktop then falls back to the
    // Browser tab.
    if (t && t->Kind() != kTabBrowser && t->Kind() != kTabOpened) ini.WriteInteger(section, "Tab", t->Kind());
}

void TBrowseForm::ReadDesktop(const platform::IniFile& ini) {
    const char* section = "Browser";
    bool nav = ini.ReadBool(section, "NavigationPane", intf_->navigationPane);
    bool str = ini.ReadBool(section, "StructurePane", intf_->structurePane);
    intf_->navigationSplitHeight = (int)ini.ReadInteger(section, "SplitNavigationView", intf_->navigationSplitHeight);
    // Stored sizes are brought back into range, at least 1 here and at least 10 for the browse
    // width, so a damaged file can't produce an empty split.
    intf_->navigationSplitBase = std::max(1, static_cast<int>(ini.ReadInteger(section, "SplitNavigationPView", intf_->navigationSplitBase)));
    intf_->browseWidth = std::max(10, static_cast<int>(ini.ReadInteger(section, "SplitBrowseView", intf_->browseWidth)));
    intf_->SetPanes(nav, str);
    // Must be set before SetCurtain, which shows exactly these panes when the curtain is open.
    intf_->rememberedNavigation = nav;
    intf_->rememberedStructure = str;
    intf_->SetCurtain(ini.ReadBool(section, "Curtain", intf_->GetCurtain()));
    int tab = ini.ReadInteger(section, "Tab", -1);
    // A missing or impossible number selects the Browser tab, or Opened when there is none.
    if (tab < 0 || tab > 6) tab = intf_->GetTabOfKind(kTabBrowser) ? kTabBrowser : kTabOpened;
    // The tabs' selections and open files; a cursor outside the file is clamped into it.
    for (auto& t : intf_->Tabs()) {
        IBrowserContext* c = t->GetView();
        if (!c) continue;
        std::string tabSection = "Tab" + std::to_string(t->Kind());
        std::string nav = ini.ReadString(tabSection, "NavigationURL", "");
        std::string url = ini.ReadInteger(tabSection, "URLCount", 0) > 0 ? ini.ReadString(tabSection, "URL0", "") : "";
        // A tab without a stored selection falls back to its open file, and one with neither is
        // left alone.
        if (nav.empty()) nav = url;
        if (nav.empty()) continue;
        // Each tab is made current before its selection, as its editor is fetched right after. The
        // tab chosen above is brought forward at the end.
        intf_->SelectTab(t->Index());
        if (!c->SelectUrl(nav, false, true, false, true, false, false)) continue;
        auto* e = t->Editor();
        if (!e || url.empty()) continue;
        std::string cursor = tabSection + "@" + url;
        int32_t lines = std::max<int32_t>(1, e->Editor()->LineCount());
        int y = std::clamp<int>(static_cast<int>(ini.ReadInteger(cursor, "CursorY", 1)), 1, lines);
        int x = std::clamp<int>(static_cast<int>(ini.ReadInteger(cursor, "CursorX", 1)), 1, 1024);
        // Takes the line first, then the column.
        e->Editor()->GotoPos(y, x, 0);
        e->Editor()->UpdateScreen(true);
    }
    intf_->SelectTabOfKind(static_cast<uint8_t>(tab));
}

}  // namespace ide::browser
