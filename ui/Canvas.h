// Drawing: pens, brushes, fonts, text metrics, bitmaps and image lists. A Canvas
// draws into a control while it paints or into a Bitmap.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/Types.h"

namespace ui {

enum class PenStyle { Solid, Dot, Clear };
struct Pen {
    Color color = 0;
    int width = 1;
    PenStyle style = PenStyle::Solid;
};

enum class BrushStyle { Solid, Clear };
struct Brush {
    Color color = 0xFFFFFF;
    BrushStyle style = BrushStyle::Solid;
};

struct Font {
    std::string family;  // empty: the application's font
    int pointSize = 0;   // 0: the application's size
    bool bold = false;
    Color color = 0;
    bool italic = false, underline = false;
};

class Bitmap {
public:
    Bitmap(int width = 0, int height = 0);
    ~Bitmap();
    Bitmap(const Bitmap&);
    Bitmap& operator=(const Bitmap&);
    void SetSize(int width, int height);
    int Width() const;
    int Height() const;
    Color Pixel(int x, int y) const;
    void Fill(Color color);
    bool SavePng(const std::string& path) const;

    struct Impl;
    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

// Images of one size, drawn by index.
class ImageList {
public:
    ImageList(int width = 16, int height = 16) : width_(width), height_(height) {}
    int Add(const Bitmap& image);
    int Count() const { return static_cast<int>(images_.size()); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const Bitmap& Image(int index) const { return images_[index]; }

private:
    int width_, height_;
    std::vector<Bitmap> images_;
};

class Canvas {
public:
    // A canvas over a bitmap, for off-screen drawing.
    explicit Canvas(Bitmap& target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The current tools, applied by each drawing call.
    Pen pen;
    Brush brush;
    Font font;

    void FillRect(const Rect& r);                  // with the brush
    void Rectangle(const Rect& r);                 // brush inside, pen outline (right/bottom exclusive)
    void MoveTo(int x, int y);
    void LineTo(int x, int y);                     // end point excluded
    void SetPixel(int x, int y, Color color);
    // Every second pixel in the pen colour, from the start up to, not including, the end
    // (horizontal or vertical lines).
    void DottedLine(int x1, int y1, int x2, int y2);
    void TextOut(int x, int y, const std::string& text);  // UTF-8, top-left at (x, y)
    void TextRect(const Rect& r, const std::string& text, bool wordWrap);
    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);
    void DrawFocusRect(const Rect& r);
    void Draw(int x, int y, const Bitmap& bitmap);
    void DrawImage(const ImageList& list, int index, int x, int y);

    struct Impl;
    explicit Canvas(std::unique_ptr<Impl> impl);
    Impl* impl() const { return impl_.get(); }  // for drawing helpers inside ui

private:
    std::unique_ptr<Impl> impl_;
    int penX_ = 0, penY_ = 0;
};

// Text metrics in a font without a canvas.
int TextWidth(const Font& font, const std::string& text);
int TextHeight(const Font& font, const std::string& text);

}  // namespace ui
