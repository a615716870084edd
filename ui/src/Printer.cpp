/*
 * Prints through one QPrinter shared by the application, with a QPainter held by each Printer. A
 * job goes from BeginDoc through drawing and NewPage to EndDoc or Abort; NewPage, SetClip, EndDoc
 * and Abort do nothing outside a job. Output goes to a PDF file if one is named, else to the
 * chosen printer, and that choice is applied again at each BeginDoc.
 */
#include "ui/Printer.h"

#include <cstdlib>

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "Bridge.h"

namespace ui {

namespace {
std::string g_printFile;
// The application's printer: its settings (chosen in the setup dialog) last for the session.
QPrinter& ThePrinter() {
    // Created on first use, because QPrinter needs the application object to exist.
    static QPrinter printer(QPrinter::ScreenResolution);
    return printer;
}
// The file jobs go to: the one set, else TW_PRINT_TO_FILE of the environment
// (a machine without printers prints to PDF that way).
std::string OutputFile() {
    if (!g_printFile.empty()) return g_printFile;
    const char* env = std::getenv("TW_PRINT_TO_FILE");
    return env ? env : "";
}
void ApplyOutput(QPrinter& p) {
    std::string file = OutputFile();
    if (!file.empty()) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(file));
    } else {
        p.setOutputFormat(QPrinter::NativeFormat);
        p.setOutputFileName(QString());
    }
}
}  // namespace

struct Printer::Impl {
    QPainter painter;
};

void SetPrintToFile(const std::string& pdfPath) { g_printFile = pdfPath; }
const std::string& PrintToFile() { return g_printFile; }

bool PrinterSetupDialog() {
    ApplyOutput(ThePrinter());
    QPrintDialog dialog(&ThePrinter());
    return dialog.exec() == QDialog::Accepted;
}

// Gives the number of colors: 16777216 (1 << 24) in color mode, else 2.
int PrinterColors() { return ThePrinter().colorMode() == QPrinter::Color ? 1 << 24 : 2; }

Printer::Printer() : impl_(new Impl) {}

Printer::~Printer() {
    // A job left open is dropped, not finished.
    if (printing_) Abort();
}

bool Printer::BeginDoc(std::string& error) {
    QPrinter& p = ThePrinter();
    ApplyOutput(p);
    std::string file = OutputFile();
    // Printing to a file needs no printer.
    if (file.empty() && QPrinterInfo::availablePrinters().isEmpty()) {
        error = "No printer is configured";
        return false;
    }
    p.setDocName(QString::fromStdString(title_));
    if (!impl_->painter.begin(&p)) {
        error = file.empty() ? "The printer cannot print" : "Cannot write " + file;
        return false;
    }
    // The canvas draws through impl_->painter, so EndDoc and Abort drop it before they end the
    // painter.
    canvas_ = std::make_unique<Canvas>(std::unique_ptr<Canvas::Impl>(new Canvas::Impl{&impl_->painter, nullptr}));
    printing_ = true;
    aborted_ = false;
    page_ = 1;
    return true;
}

void Printer::NewPage() {
    if (!printing_) return;
    ThePrinter().newPage();
    ++page_;
}

void Printer::EndDoc() {
    if (!printing_) return;
    canvas_.reset();
    impl_->painter.end();
    printing_ = false;
}

void Printer::Abort() {
    if (!printing_) return;
    ThePrinter().abort();
    canvas_.reset();
    if (impl_->painter.isActive()) impl_->painter.end();
    printing_ = false;
    aborted_ = true;
    // Removes the partial PDF of the dropped job.
    if (std::string file = OutputFile(); !file.empty()) QFile::remove(QString::fromStdString(file));
}

int Printer::PageWidth() const {
    QPrinter& p = ThePrinter();
    // The printable area without the margins, in pixels at the printer's resolution.
    return p.pageLayout().paintRectPixels(p.resolution()).width();
}

int Printer::PageHeight() const {
    QPrinter& p = ThePrinter();
    return p.pageLayout().paintRectPixels(p.resolution()).height();
}

int Printer::Colors() const { return PrinterColors(); }

// The canvas exists only during a job, so call this between BeginDoc and EndDoc or Abort.
Canvas& Printer::GetCanvas() { return *canvas_; }

void Printer::SetClip(const Rect& r) {
    if (!printing_) return;
    // An empty rectangle lifts the clipping. Right and bottom are exclusive: 10 to 30 is 20 wide.
    if (r.right <= r.left || r.bottom <= r.top)
        impl_->painter.setClipping(false);
    else
        impl_->painter.setClipRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

}  // namespace ui
