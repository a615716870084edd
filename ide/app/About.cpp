/*
 * Builds the about box and runs the hidden message that slides across it. The constructor creates
 * the controls in their fixed places and puts in the texts from the program's version information;
 * what the build-information library reports then takes precedence. A Ctrl-click on the dedication
 * creates the label moving_ and starts HintTimer, whose ticks shift the label left and destroy it
 * once it is outside the box. While moving_ exists, further clicks are ignored, so one message
 * runs at a time.
 */
#include "ide/app/About.h"

#include <algorithm>
#include <cstdio>

#include "ide/app/VersionInfo.h"
#include "platform/DynamicLibrary.h"

namespace ide::app {

namespace {

// Shared by the form, its labels, its bevels and the background of the drawn pictures, so the
// pictures blend into the box.
constexpr ui::Color kFace = 0xECE9E2;
constexpr ui::Color kMaroon = 0x800000;

// The fifteen messages after "Watch this space...", kept reversed so that
// they do not show in the program's strings.
const char* const kHidden[15] = {
    "ti dliuB",
    "ti tseT",
    "ti kaerB",
    "ti xiF",
    "niaga ti tseT",
    "ti eliforP",
    "ti enuT",
    "ti tnemucoD",
    "ti pihS",
    "ti troppuS",
    "sresu ot netsiL",
    "eno txen eht nalP",
    "elpmis ti peeK",
    "tsaf ti peeK",
    "gniog peeK"};

std::string Reversed(const char* s) {
    std::string t(s);
    return std::string(t.rbegin(), t.rend());
}

// The index must be 0 to 14, as nothing checks it here; DedicationClicked handles the steps
// outside that range itself.
std::string HiddenMessage(int index) {
    // Framed by "...": the first without the leading dots, the last without the trailing ones.
    return (index > 0 ? "..." : "") + Reversed(kHidden[index]) + (index < 14 ? "..." : "");
}

// The bitmap is filled with the form's colour first, so whatever the draw callback leaves out
// shows as background.
ui::Bitmap Drawn(int w, int h, const std::function<void(ui::Canvas&)>& draw) {
    ui::Bitmap b(w, h);
    b.Fill(kFace);
    ui::Canvas c(b);
    draw(c);
    return b;
}

ui::Bitmap IconPicture() {
    return Drawn(32, 32, [](ui::Canvas& c) {
        c.brush = ui::Brush{0x1B3A5C};
        c.FillRect({2, 2, 30, 30});
        c.brush = ui::Brush{0xC8A040};
        c.FillRect({8, 8, 24, 12});
        c.FillRect({14, 12, 18, 26});
    });
}

ui::Bitmap LogoPicture() {
    return Drawn(200, 70, [](ui::Canvas& c) {
        c.font = ui::Font{"", 0, true, 0x1B3A5C};
        ui::DrawTextInRect(c, {0, 0, 200, 54}, "Tarnwick", ui::TextAlign::Center, 40);
        c.brush = ui::Brush{0xC8A040};
        c.FillRect({20, 58, 180, 62});
    });
}

ui::Bitmap SidePicture() {
    return Drawn(100, 150, [](ui::Canvas& c) {
        for (int y = 0; y < 150; ++y) {
            // One step lighter every two rows: v runs from 0x20 at the top to 0x20 + 74 = 0x6A in
            // row 149. Green is then 0x8A, so both values stay within one byte and the shifts
            // below cannot spill into the next channel.
            int v = 0x20 + y / 2;
            c.brush = ui::Brush{static_cast<ui::Color>(v << 16 | (v + 0x20) << 8 | 0x90)};
            c.FillRect({0, y, 100, y + 1});
        }
        c.brush = ui::Brush{0xC8A040};
        c.FillRect({46, 20, 54, 130});
        c.FillRect({20, 20, 80, 28});
    });
}

// The rectangle gives edges, while SetBounds wants a size: {60, 14, 350, 36} becomes a label 290
// wide and 22 high.
std::unique_ptr<ui::Label> MakeLabel(ui::Control* parent, const ui::Rect& r, ui::Font font, const std::string& text = {}) {
    auto l = std::make_unique<ui::Label>(parent);
    l->color = kFace;
    l->SetFont(font);
    l->SetBounds(r.left, r.top, r.Width(), r.Height());
    l->SetCaption(text);
    return l;
}

// The build information: build number, edition, date; false when the library is missing.
bool ReadBuildInformation(const std::string& directory, std::string& number, std::string& edition, std::string& date) {
    std::string error;
    auto lib = platform::DynamicLibrary::Load(directory + "/libstampix.so", error);
    if (!lib) return false;
    using Fill = void(char*);
    char buffer[257];
    // Leaves out as it was when the library lacks the function, so the caller sees an empty string
    // for that item alone.
    auto call = [&](const char* name, std::string& out) {
        std::string e;
        if (Fill* f = lib->Function<Fill>(name, e)) {
            // Cleared before each call, or a function that writes nothing would hand back the
            // previous call's text.
            buffer[0] = '\0';
            f(buffer);
            // The last byte is forced to zero, so reading the string stops inside the buffer even
            // after 256 characters without a terminator.
            buffer[256] = '\0';
            out = buffer;
        }
    };
    call("get_build_number", number);
    call("get_sku_type", edition);
    call("get_build_date", date);
    // True means only that the library was loaded; each string may still be empty and has to be
    // tested.
    return true;
}

}  // namespace

TPicture::TPicture(ui::Control* parent, ui::Bitmap picture) : Control(parent), picture_(std::move(picture)) {
    SetBounds(0, 0, picture_.Width(), picture_.Height());
}
void TPicture::Paint(ui::Canvas& canvas, const ui::Rect&) { canvas.Draw(0, 0, picture_); }

void TAboutLabel::MouseDown(ui::MouseButton b, ui::ShiftState s, int x, int y) {
    ui::Label::MouseDown(b, s, x, y);
    // The shift state is passed on because the receiver reacts only when Ctrl is held.
    if (b == ui::MouseButton::Left && OnClickWithShift) OnClickWithShift(s);
}

TAboutTarnwick::TAboutTarnwick(const std::string& libraryDirectory) {
    SetCaption("About Tarnwick");
    color = kFace;
    SetBounds(0, 0, kClientWidth, kClientHeight);
    ui::Font plain{"", 9, false, 0};
    ui::Font bold{"", 9, true, 0};
    Icon = std::make_unique<TPicture>(this, IconPicture());
    Icon->SetBounds(16, 16, 32, 32);
    Logo = std::make_unique<TPicture>(this, LogoPicture());
    Logo->SetBounds(150, 110, 200, 70);
    Picture = std::make_unique<TPicture>(this, SidePicture());
    Picture->SetBounds(16, 62, 100, 150);
    const TVersionInfo& info = GetVersionInfo();
    // 1. The product name.
    SKULabel = MakeLabel(this, {60, 14, 350, 36}, ui::Font{"", 12, true, 0}, info.Value("ProductName"));
    VersionLabel = MakeLabel(this, {60, 38, 350, 56}, ui::Font{"", 9, true, kMaroon});
    lbl_build_no = MakeLabel(this, {130, 62, 350, 80}, plain);
    lbl_build_date = MakeLabel(this, {130, 82, 350, 100}, plain);
    // 3. The build information.
    std::string version, number, edition, date;
    if (ReadBuildInformation(libraryDirectory, number, edition, date)) {
        if (!number.empty()) {
            lbl_build_no->SetCaption("Build " + number);
            size_t first = number.find('.');
            // Finds the second dot, since the version is the part before it: "7.5.12" gives "7.5",
            // shown as "7.50". With fewer than two dots, version stays empty and the product
            // version is used further down.
            size_t second = first == std::string::npos ? first : number.find('.', first + 1);
            if (second != std::string::npos) {
                // std::stod throws when the text does not start with a number or is out of range;
                // version then stays empty, which also leads to the fallback.
                try {
                    double v = std::stod(number.substr(0, second));
                    char text[32];
                    std::snprintf(text, sizeof text, "%.2f", v);
                    version = text;
                } catch (const std::exception&) {
                }
            }
        }
        // Replaces the product name set above, but only when the library names an edition.
        if (!edition.empty()) SKULabel->SetCaption(edition);
        if (!date.empty()) lbl_build_date->SetCaption(date);
    } else {
        lbl_build_no->SetCaption("No build information available !");
    }
    // 4., 5.
    if (version.empty()) version = info.Value("ProductVersion");
    VersionLabel->SetCaption("Version " + version);
    Bevel1 = std::make_unique<ui::Bevel>(this);
    Bevel1->color = kFace;
    Bevel1->SetBounds(12, 220, 342, 2);
    LegalLabel = MakeLabel(this, {16, 226, 354, 244}, plain, "Copyright (c) Corvane. All rights reserved.");
    Label4 = std::make_unique<TAboutLabel>(this);
    Label4->color = kFace;
    Label4->SetFont(ui::Font{"", 8, false, 0x505050});
    Label4->SetBounds(150, 190, 200, 18);
    Label4->SetCaption("For everyone who waited for it.");
    Label4->OnClickWithShift = [this](ui::ShiftState s) { DedicationClicked(s); };
    Bevel2 = std::make_unique<ui::Bevel>(this);
    Bevel2->color = kFace;
    Bevel2->SetBounds(12, 252, 342, 2);
    OKButton = std::make_unique<ui::Button>(this);
    OKButton->SetCaption("OK");
    OKButton->SetDefault(true);
    OKButton->modalResult = 1;
    OKButton->SetBounds(145, 264, 75, 25);
    OKButton->OnClick = [this](ui::Button&) { Close(); };
    HintTimer.SetInterval(50);
    HintTimer.OnTimer = [this] { HintTimerTick(); };
    ui::CenterOnScreen(*this);
}

// moving_ is declared after HintTimer and therefore destroyed before it; the timer is stopped
// first so that no tick reaches a form being taken apart.
TAboutTarnwick::~TAboutTarnwick() { HintTimer.SetEnabled(false); }

void TAboutTarnwick::Paint(ui::Canvas& canvas, const ui::Rect& dirty) {
    canvas.brush = ui::Brush{kFace};
    canvas.FillRect(dirty);
}

void TAboutTarnwick::DedicationClicked(ui::ShiftState shift) {
    if (!(shift & ui::ssCtrl) || moving_) return;
    auto now = Now();
    std::string text;
    // Less than a minute after the last accepted click only the rebuke is shown. Neither last_ nor
    // step_ changes, so impatient clicks do not lengthen the wait or skip a message. haveTime_
    // lets the first click through, when last_ holds no real time yet.
    if (haveTime_ && now - last_ < std::chrono::minutes(1)) {
        text = "Patience, Grasshopper.";
    } else {
        last_ = now;
        haveTime_ = true;
        // step_ starts at -2: the first accepted click makes it -1, the next fifteen go through 0
        // to 14, and from 15 on the closing text repeats.
        ++step_;
        if (step_ <= -1)
            text = "Watch this space...";
        else if (step_ < 15)
            text = HiddenMessage(step_);
        else
            text = "You got it.  Go do it.";
    }
    moving_ = std::make_unique<ui::Label>(this);
    moving_->color = kFace;
    moving_->SetFont(ui::Font{"Times New Roman", 14, false, 0x0A246A});
    int width = ui::TextWidth(moving_->GetFont(), text) + 4;
    // Starts just beyond the right edge, so the text slides into view from outside.
    moving_->SetBounds(kClientWidth, 264, width, ui::TextHeight(moving_->GetFont(), text));
    moving_->SetCaption(text);
    moving_->Show();
    HintTimer.SetEnabled(true);
}

void TAboutTarnwick::HintTimerTick() {
    // A tick without a message only switches the timer off.
    if (!moving_) {
        HintTimer.SetEnabled(false);
        return;
    }
    ui::Rect r = moving_->BoundsRect();
    int left = r.left - 6;
    moving_->SetBounds(left, r.top, r.Width(), r.Height());
    Invalidate();
    // The right end has passed the left edge. A label 100 wide starts at 366 and is gone after 78
    // ticks, at 366 - 468 = -102. Resetting moving_ is what makes the dedication answer clicks
    // again.
    if (left <= -r.Width()) {
        HintTimer.SetEnabled(false);
        moving_.reset();
    }
}

std::string TAboutTarnwick::MovingText() const { return moving_ ? moving_->Caption() : std::string(); }

}  // namespace ide::app
