// A rendered HTML page (links, anchors, images, find, selection, printing)
// over the platform's text browser. Relative image and link names resolve
// against the page's base directory; the process's current directory is
// never touched.
#pragma once

#include <functional>
#include <string>

#include "ui/Control.h"

namespace ui {

class Printer;

class HtmlView : public Control {
public:
    explicit HtmlView(Control* parent);
    ~HtmlView() override;

    // Renders the bytes (UTF-8 unless the page names a charset) as the
    // document `name` with relative names taken against baseDirectory (native).
    void LoadHtml(const std::string& bytes, const std::string& name, const std::string& baseDirectory);
    // Reads and renders a file (native path); false when it cannot be read.
    bool LoadFile(const std::string& path);
    const std::string& CurrentDocument() const { return document_; }
    void SetCurrentDocument(const std::string& name) { document_ = name; }
    // A link target made absolute against the current document's folder
    // (native path); a URL with a scheme or an absolute path stays as it is.
    std::string ExpandLink(const std::string& src) const;
    // Scrolls to the named anchor; false when the page has none of that name.
    bool GotoAnchor(const std::string& name);
    bool HasAnchor(const std::string& name) const;
    // Searches forward from the selection; selects and shows the match.
    bool Find(const std::string& text, bool caseSensitive);
    void SelectAll();
    void CopySelection();
    std::string SelectedText() const;
    void ScrollToTop();
    int ScrollPosition() const;
    std::string PlainText() const;
    // Where the text of a link shows (client coordinates), for tests that click it.
    Rect LinkRect(const std::string& linkText) const;
    void Print(Printer& printer);
    void SetDefaultFont(const std::string& family, int pointSize);
    void SetBackground(Color color);

    // A click on a link, with the href as written; set handled to keep the
    // view from following it (links starting with "#" it follows itself).
    std::function<void(const std::string& src, bool& handled)> OnHotSpotClick;
    // The pointer is over a link (empty: no longer).
    std::function<void(const std::string& src)> OnHotSpotCovered;

private:
    std::string document_;
    std::string baseDirectory_;
};

}  // namespace ui
