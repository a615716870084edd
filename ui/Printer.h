// Print jobs over the platform's print support: the configured printer, or
// a PDF file when one is set (SetPrintToFile). Drawing goes through a Canvas
// at screen resolution, so text metrics are those of the screen fonts.
#pragma once

#include <memory>
#include <string>

#include "ui/Canvas.h"

namespace ui {

// Every later job writes this PDF file (native path); empty: the printer.
void SetPrintToFile(const std::string& pdfPath);
const std::string& PrintToFile();
// Runs the printer setup dialog; false when it was cancelled.
bool PrinterSetupDialog();
// Colours the printer can print (2: black and white).
int PrinterColors();

class Printer {
public:
    Printer();
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    void SetTitle(const std::string& title) { title_ = title; }
    // Starts the document; false (with the reason) when no printer can take it.
    bool BeginDoc(std::string& error);
    void NewPage();
    void EndDoc();
    // Drops the job: nothing is printed (a PDF file is removed).
    void Abort();
    bool Printing() const { return printing_; }
    bool Aborted() const { return aborted_; }
    int PageWidth() const;
    int PageHeight() const;
    int PageNumber() const { return page_; }
    int Colors() const;
    Canvas& GetCanvas();
    // Clips drawing to the rectangle (empty: no clip).
    void SetClip(const Rect& r);

    struct Impl;
    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Canvas> canvas_;
    std::string title_;
    bool printing_ = false, aborted_ = false;
    int page_ = 0;
};

}  // namespace ui
