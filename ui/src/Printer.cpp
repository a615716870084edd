#include "ui/Printer.h"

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
    static QPrinter printer(QPrinter::ScreenResolution);
    return printer;
}
void ApplyOutput(QPrinter& p) {
    if (!g_printFile.empty()) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(g_printFile));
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

int PrinterColors() { return ThePrinter().colorMode() == QPrinter::Color ? 1 << 24 : 2; }

Printer::Printer() : impl_(new Impl) {}

Printer::~Printer() {
    if (printing_) Abort();
}

bool Printer::BeginDoc(std::string& error) {
    QPrinter& p = ThePrinter();
    ApplyOutput(p);
    if (g_printFile.empty() && QPrinterInfo::availablePrinters().isEmpty()) {
        error = "No printer is configured";
        return false;
    }
    p.setDocName(QString::fromStdString(title_));
    if (!impl_->painter.begin(&p)) {
        error = g_printFile.empty() ? "The printer cannot print" : "Cannot write " + g_printFile;
        return false;
    }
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
    if (!g_printFile.empty()) QFile::remove(QString::fromStdString(g_printFile));
}

int Printer::PageWidth() const {
    QPrinter& p = ThePrinter();
    return p.pageLayout().paintRectPixels(p.resolution()).width();
}

int Printer::PageHeight() const {
    QPrinter& p = ThePrinter();
    return p.pageLayout().paintRectPixels(p.resolution()).height();
}

int Printer::Colors() const { return PrinterColors(); }

Canvas& Printer::GetCanvas() { return *canvas_; }

void Printer::SetClip(const Rect& r) {
    if (!printing_) return;
    if (r.right <= r.left || r.bottom <= r.top)
        impl_->painter.setClipping(false);
    else
        impl_->painter.setClipRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

}  // namespace ui
