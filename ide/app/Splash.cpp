/*
 * Draws and runs the start-up splash. StartSplash creates a TSplashThread, which builds the form
 * on the main thread and then only waits; StopSplash signals it, and the thread sends the form's
 * release back to the main thread before it ends. The form keeps two bitmaps: a finished
 * background, and a display copy that carries the status text and is what Paint shows. The global
 * g_splash says whether a splash runs; it has no lock, so its users stay on the main thread.
 */
#include "ide/app/Splash.h"

#include <algorithm>
#include <atomic>

#include "ide/app/VersionInfo.h"
#include "platform/Dispatcher.h"
#include "ui/AppEvents.h"
#include "ui/Dialog.h"

namespace ide::app {

namespace {

constexpr int kCutRows = 28;

void Gradient(ui::Canvas& c, int w, int h, ui::Color top, ui::Color bottom) {
    // Blends one colour byte linearly over n rows. The top byte goes from 0x1B (27) to 0x0A (10)
    // over 360 rows: row 0 gives 27, row 180 gives 27 - 8 = 19, and row 359 gives 10. The max
    // keeps a height of one row from dividing by zero.
    auto mix = [](ui::Color a, ui::Color b, int i, int n, int shift) {
        int x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        return static_cast<ui::Color>((x + (y - x) * i / std::max(n - 1, 1)) & 0xFF) << shift;
    };
    for (int y = 0; y < h; ++y) {
        c.brush = ui::Brush{mix(top, bottom, y, h, 16) | mix(top, bottom, y, h, 8) | mix(top, bottom, y, h, 0)};
        c.FillRect({0, y, w, y + 1});
    }
}

// The splash thread: created with the form, it waits until told to end and
// then has the main thread release the form.
class TSplashThread {
public:
    // The form exists before the thread starts, so Form() is usable as soon as the constructor
    // returns.
    explicit TSplashThread(const std::string& caption) {
        RunOnMain([&] { form_ = std::make_unique<TSplashForm>(caption); });
        thread_ = std::thread([this] { Body(); });
    }
    void Terminate() { terminate_.Set(); }
    // Waits for the thread (serving the main-thread call that frees the form).
    void WaitFor() {
        platform::Dispatcher* main = platform::MainDispatcher();
        // The thread ends by sending the form's release to the main thread. A plain wait there
        // would block both sides for good, so the main thread serves calls while it waits.
        if (main && main->IsMainThread())
            main->WaitServing(done_);
        else
            done_.Wait();
        // Setting done_ is the thread's last step, so the join is brief. It is still needed:
        // destroying a joinable std::thread ends the program.
        thread_.join();
    }
    TSplashForm* Form() const { return form_.get(); }

private:
    static void RunOnMain(const std::function<void()>& fn) {
        platform::Dispatcher* main = platform::MainDispatcher();
        if (main)
            main->Send(fn);
        else
            fn();
    }
    void Body() {
        // The timeout only bounds a single wait; the loop ends when Terminate sets the event.
        while (!terminate_.Wait(100)) {
        }
        // The release comes before done_ is set, so the form is gone once WaitFor returns.
        RunOnMain([&] { form_.reset(); });
        done_.Set();
    }
    std::unique_ptr<TSplashForm> form_;
    platform::Event terminate_{true, false};
    platform::Event done_{true, false};
    std::thread thread_;
};

std::unique_ptr<TSplashThread> g_splash;

}  // namespace

ui::Bitmap SplashBitmap() {
    ui::Bitmap b(TSplashForm::kWidth, TSplashForm::kHeight);
    b.Fill(ui::SystemColor(ui::SysColor::Control));
    ui::Canvas c(b);
    Gradient(c, TSplashForm::kWidth, TSplashForm::kHeight, 0x1B3A5C, 0x0A1624);
    // The emblem: the hexagon that stands above the cut edge, and a band below it.
    c.brush = ui::Brush{0xC8A040};
    c.pen = ui::Pen{0xC8A040};
    c.FillRect({0, kCutRows, TSplashForm::kWidth, kCutRows + 4});
    c.brush = ui::Brush{0x2E5A88};
    // The band covers rows 338 to 359, and the status strip (rows 342 to 357) lies inside it.
    c.FillRect({0, TSplashForm::kHeight - 22, TSplashForm::kWidth, TSplashForm::kHeight});
    c.font = ui::Font{"", 0, true, 0xF2E6C8};
    ui::DrawTextInRect(c, {24, 120, 460, 200}, "Tarnwick", ui::TextAlign::Left, 64);
    c.font = ui::Font{"", 0, false, 0xB8C8DC};
    ui::DrawTextInRect(c, {28, 204, 460, 232}, "Integrated development for Java", ui::TextAlign::Left, 18);
    return b;
}

// The base lies on y = 28, where the cut begins, so the hexagon joins the picture without a gap.
// InShape and the window shape share these points and have to agree.
std::vector<ui::Point> TSplashForm::ShapeHexagon() {
    return {{207, 28}, {204, 23}, {211, 11}, {220, 3}, {231, 17}, {227, 28}};
}

bool TSplashForm::InShape(int x, int y) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return false;
    if (y >= kCutRows) return true;
    // Even-odd rule through the pixel's centre.
    auto h = ShapeHexagon();
    double px = x + 0.5, py = y + 0.5;
    bool inside = false;
    // Counts the edges that cross the pixel's row to its right. For (217, 20) the centre is
    // (217.5, 20.5); the left edge crosses at about x = 205.5 and the right one at about 229.7, so
    // one crossing lies to the right and the pixel is inside. The first test also ensures that the
    // two y values differ, so the division is never by zero.
    for (size_t i = 0, j = h.size() - 1; i < h.size(); j = i++) {
        if ((h[i].y > py) != (h[j].y > py) &&
            px < (h[j].x - h[i].x) * (py - h[i].y) / double(h[j].y - h[i].y) + h[i].x)
            inside = !inside;
    }
    return inside;
}

TSplashForm::TSplashForm(const std::string& caption) {
    ui::SetFrameless(*this);
    background_ = SplashBitmap();
    {
        // The hexagon above the cut, in the emblem's colour.
        ui::Canvas c(background_);
        // Columns 200 to 235 enclose the hexagon, which spans x 204 to 231.
        for (int y = 0; y < kCutRows; ++y)
            for (int x = 200; x < 236; ++x)
                if (InShape(x, y)) c.SetPixel(x, y, 0xC8A040);
        // The caption: dark red, then white one pixel up and left.
        c.font = ui::Font{"Arial", 0, true, 0x800000};
        ui::DrawTextInRect(c, kCaptionRect, caption, ui::TextAlign::Right, 12);
        c.font.color = 0xFFFFFF;
        ui::DrawTextInRect(c, kCaptionRect.Offset(-1, -1), caption, ui::TextAlign::Right, 12);
    }
    display_ = background_;
    SetBounds(0, 0, kWidth, kHeight);
    ui::SetWindowShape(*this, {{0, kCutRows, kWidth, kHeight}}, ShapeHexagon());
    ui::CenterOnScreen(*this);
    // The status is drawn before Show, so the window already carries its text when it first
    // appears.
    ShowStatus("Loading...");
    Show();
    ui::RepaintNow(*this, {0, 0, kWidth, kHeight});
}

void TSplashForm::ShowStatus(const std::string& text) {
    status_ = text;
    // Starting again from the background erases the previous text, which would otherwise show
    // through the new one.
    display_ = background_;
    ui::Canvas c(display_);
    c.font = ui::Font{"Arial", 0, true, 0xFFFFFF};
    ui::DrawTextInRect(c, kStatusStrip, text, ui::TextAlign::Left, 11);
    ui::RepaintNow(*this, kStatusStrip);
}

void TSplashForm::Paint(ui::Canvas& canvas, const ui::Rect&) { canvas.Draw(0, 0, display_); }

void StartSplash(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        std::string l = a;
        // The cast to unsigned char is required: tolower is undefined for negative values.
        std::transform(l.begin(), l.end(), l.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        if (l == "/nologo" || l == "-nologo") return;
    }
    if (ui::ScreenColorDepth() <= 4 || g_splash) return;
    std::string version = GetVersionInfo().Value("ProductVersion");
    g_splash = std::make_unique<TSplashThread>("Java Edition " + version);
}

void StopSplash() {
    if (!g_splash) return;
    g_splash->Terminate();
    g_splash->WaitFor();
    g_splash.reset();
}

// While StopSplash waits, g_splash is still set but its form may already be released, so callers
// must expect null in that phase too.
TSplashForm* SplashForm() { return g_splash ? g_splash->Form() : nullptr; }

void ShowSplashStatus(const std::string& text) {
    if (TSplashForm* f = SplashForm()) f->ShowStatus(text);
}

}  // namespace ide::app
