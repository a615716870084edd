/*
 * Shows HTML in a QTextBrowser that is kept from following links itself. Clicks go to
 * OnHotSpotClick, or scroll within the page when the link starts with '#', and the owner decides
 * what to load. LoadHtml sets the base directory that ExpandLink and the browser's own resource
 * lookup use for relative names, so a page should be loaded before links are expanded. Search,
 * selection and printing work on the browser's document.
 */
#include "ui/HtmlView.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include "Bridge.h"
#include "ui/Printer.h"

namespace ui {

namespace {
// Keys go to the text browser itself too: Tab moves between links, Return follows one.
class BrowserWidget : public QtMouseBridged<QTextBrowser> {
public:
    using QtMouseBridged<QTextBrowser>::QtMouseBridged;

protected:
    void keyPressEvent(QKeyEvent* e) override { QTextBrowser::keyPressEvent(e); }
    void keyReleaseEvent(QKeyEvent* e) override { QTextBrowser::keyReleaseEvent(e); }
};
// The cast holds because the constructor makes the outer widget a BrowserWidget.
QTextBrowser* B(QWidget* w) { return static_cast<QTextBrowser*>(w); }
QWidget* ParentOf(Control* parent) { return parent ? parent->clientWidget() : nullptr; }
}  // namespace

HtmlView::HtmlView(Control* parent) : Control(new BrowserWidget(this, ParentOf(parent)), nullptr) {
    QTextBrowser* b = B(outerWidget());
    SetClient(b->viewport());
    // The browser then only reports a click through anchorClicked and keeps the current page.
    b->setOpenLinks(false);
    b->setOpenExternalLinks(false);
    // "#top" skips the callback and scrolls to "top". "page.html#top" goes to the callback, and if
    // that leaves `handled` false nothing more happens.
    QObject::connect(b, &QTextBrowser::anchorClicked, [this](const QUrl& url) {
        std::string src = url.toString().toStdString();
        bool handled = false;
        if (!src.empty() && src[0] != '#' && OnHotSpotClick) OnHotSpotClick(src, handled);
        if (!handled && (src.empty() || src[0] == '#')) GotoAnchor(src.empty() ? "" : src.substr(1));
    });
    // The signal also comes with an empty URL when the pointer leaves a link, so the callback sees
    // an empty string then.
    QObject::connect(b, qOverload<const QUrl&>(&QTextBrowser::highlighted), [this](const QUrl& url) {
        if (OnHotSpotCovered) OnHotSpotCovered(url.toString().toStdString());
    });
}

HtmlView::~HtmlView() { static_cast<BrowserWidget*>(outerWidget())->detach(); }

// The bytes are decoded as UTF-8. An empty `baseDirectory` means the current directory for
// loading, but is stored empty, which ExpandLink tells apart.
void HtmlView::LoadHtml(const std::string& bytes, const std::string& name, const std::string& baseDirectory) {
    QTextBrowser* b = B(outerWidget());
    baseDirectory_ = baseDirectory;
    QString dir = QString::fromStdString(baseDirectory.empty() ? "." : baseDirectory);
    dir = QDir(dir).absolutePath();
    // Relative names resolve here, not against the process's current directory.
    b->setSearchPaths({dir});
    // Set before setHtml for names resolved while parsing, and again after it so that the base
    // holds for later lookups. The trailing slash matters: "a.png" against "/docs/" is
    // "/docs/a.png", while against "/docs" it would be "/a.png".
    b->document()->setBaseUrl(QUrl::fromLocalFile(dir + "/"));
    b->setHtml(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    b->document()->setBaseUrl(QUrl::fromLocalFile(dir + "/"));
    document_ = name;
}

// A file that cannot be opened returns false and leaves the shown page and its base as they were.
bool HtmlView::LoadFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray data = f.readAll();
    LoadHtml(std::string(data.constData(), static_cast<size_t>(data.size())), path,
             QFileInfo(f).absolutePath().toStdString());
    return true;
}

std::string HtmlView::ExpandLink(const std::string& src) const {
    QUrl url(QString::fromStdString(src));
    // A one-letter scheme is not taken as one, since it may be a drive letter as in "C:/a.html".
    // File URLs come back as plain paths, other URLs unchanged.
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) {
        if (url.isLocalFile()) return url.toLocalFile().toStdString();
        return src;
    }
    if (!src.empty() && src[0] == '/') return src;
    QString base = QString::fromStdString(baseDirectory_.empty() ? "." : baseDirectory_);
    // Without a stored directory, the folder of the document's name is used instead.
    if (!document_.empty() && baseDirectory_.empty()) base = QFileInfo(QString::fromStdString(document_)).absolutePath();
    QString rel = QString::fromStdString(src);
    QString fragment;
    // The fragment is set aside so that path cleaning does not touch it, then put back:
    // "../a.html#x" from "/docs/en" becomes "/docs/a.html#x".
    if (int hash = rel.indexOf('#'); hash >= 0) {
        fragment = rel.mid(hash);
        rel = rel.left(hash);
    }
    return (QDir::cleanPath(QDir(base).absoluteFilePath(rel)) + fragment).toStdString();
}

// Qt keeps anchor names in the character format of text fragments, so each block's fragments are
// walked until one has the exact name.
bool HtmlView::HasAnchor(const std::string& name) const {
    QString n = QString::fromStdString(name);
    QTextDocument* d = B(outerWidget())->document();
    for (QTextBlock block = d->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorNames().contains(n)) return true;
    return false;
}

bool HtmlView::GotoAnchor(const std::string& name) {
    std::string n = !name.empty() && name[0] == '#' ? name.substr(1) : name;
    // scrollToAnchor reports nothing back, so the anchor is looked up first to give the caller a
    // result.
    if (!HasAnchor(n)) return false;
    B(outerWidget())->scrollToAnchor(QString::fromStdString(n));
    return true;
}

// Searches forward from the text cursor and selects the match, so repeated calls step through the
// matches. It does not wrap: past the last match it returns false.
bool HtmlView::Find(const std::string& text, bool caseSensitive) {
    QTextDocument::FindFlags flags;
    if (caseSensitive) flags |= QTextDocument::FindCaseSensitively;
    return B(outerWidget())->find(QString::fromStdString(text), flags);
}

void HtmlView::SelectAll() { B(outerWidget())->selectAll(); }
void HtmlView::CopySelection() { B(outerWidget())->copy(); }
// Qt separates paragraphs in this text with U+2029 rather than a newline.
std::string HtmlView::SelectedText() const { return B(outerWidget())->textCursor().selectedText().toStdString(); }
void HtmlView::ScrollToTop() {
    QTextBrowser* b = B(outerWidget());
    b->verticalScrollBar()->setValue(0);
    // Moving the cursor as well clears the selection and makes the next Find start from the top.
    b->moveCursor(QTextCursor::Start);
}
int HtmlView::ScrollPosition() const { return B(outerWidget())->verticalScrollBar()->value(); }
std::string HtmlView::PlainText() const { return B(outerWidget())->toPlainText().toStdString(); }

// Finds the first place where the text occurs, link or not, and gives its rectangle in viewport
// coordinates; empty when it is not found. The visible selection is untouched, as the search uses
// its own cursor.
Rect HtmlView::LinkRect(const std::string& linkText) const {
    QTextBrowser* b = B(outerWidget());
    QTextCursor c = b->document()->find(QString::fromStdString(linkText));
    if (c.isNull()) return {};
    QTextCursor start(c);
    start.setPosition(c.selectionStart());
    QTextCursor end(c);
    end.setPosition(c.selectionEnd());
    QRect r1 = b->cursorRect(start), r2 = b->cursorRect(end);
    // QRect's right and bottom are inclusive, so 1 is added for an exclusive edge: left 10 and
    // width 5 give right 14, returned as 15.
    return {r1.left(), r1.top(), r2.right() + 1, r2.bottom() + 1};
}

void HtmlView::Print(Printer& printer) {
    // The page as laid out for the printer's page, page after page.
    QTextDocument* doc = B(outerWidget())->document()->clone();
    int w = printer.PageWidth(), h = printer.PageHeight();
    doc->setPageSize(QSizeF(w, h));
    Canvas& canvas = printer.GetCanvas();
    QPainter* painter = canvas.impl()->painter;
    int pages = doc->pageCount();
    for (int i = 0; i < pages; ++i) {
        // The first page is taken to be open already.
        if (i > 0) printer.NewPage();
        painter->save();
        // The document is one tall strip. With a page height of 1000, i = 2 shifts it up by 2000
        // and clips to 2000 to 3000. The save and restore keep the shifts from adding up.
        painter->translate(0, -i * h);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = QRectF(0, i * h, w, h);
        doc->documentLayout()->draw(painter, ctx);
        painter->restore();
    }
    delete doc;
}

void HtmlView::SetDefaultFont(const std::string& family, int pointSize) {
    QFont f(QString::fromStdString(family));
    f.setPointSize(pointSize);
    B(outerWidget())->document()->setDefaultFont(f);
}

void HtmlView::SetBackground(Color color) {
    QPalette pal = B(outerWidget())->palette();
    // Base is the palette role that Qt fills a text view's background with; the other roles keep
    // their colours.
    pal.setColor(QPalette::Base, ToQColor(color));
    B(outerWidget())->setPalette(pal);
}

}  // namespace ui
