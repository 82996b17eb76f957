#pragma once
// Pictures (PNG, JPEG, GIF, BMP), built-in ones from the resources and configured ones from files.
// The size is read from the file's header before anything is decoded; a picture far beyond any
// screen is refused. A picture keeps only the pixels that show where it is drawn: centred in a
// box of a given size, neither stretched nor scaled, so the part outside the box is never kept.
#include <windows.h>

#include <string>

#include "base/raii.h"
#include "base/system_library.h"

namespace kiosk::win {

// A top-down DIB section of width x height at 24 or 32 bits a pixel; empty when it cannot be made.
// `bits`, when given, receives its pixels.
UniqueGdiObject TopDownDib(int width, int height, WORD bitCount, void** bits = nullptr);

class Picture {
public:
    Picture() = default;
    Picture(Picture&&) noexcept = default;
    Picture& operator=(Picture&&) noexcept = default;

    // The part that shows centred in a box of boxWidth x boxHeight; a box of 0 x 0 keeps the
    // whole picture. Throws KioskError when the file cannot be read, is no picture, cannot be
    // decoded, or is too large (the message names the reason).
    static Picture FromFile(const std::wstring& path, int boxWidth = 0, int boxHeight = 0);
    // An RCDATA resource of this module; an empty picture when it is missing or undecodable.
    static Picture FromResource(int id, int boxWidth = 0, int boxHeight = 0);
    // Each decode loads the system's codecs and lets them go; a caller about to decode several
    // pictures in a row holds them loaded across all of them with this.
    static ScopedSystemLibrary HoldCodecs();

    bool Empty() const { return !bitmap_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Draws centred in the rectangle, clipped to it (the odd pixel goes right/down).
    void DrawCentred(HDC dc, const RECT& r) const;
    // True when DrawCentred in r paints every pixel of r: opaque, and at least r's size.
    bool CoversCentred(const RECT& r) const {
        return bitmap_ && opaque_ && width_ >= r.right - r.left && height_ >= r.bottom - r.top;
    }
    void DrawAt(HDC dc, int x, int y) const;
    // Draws the whole picture centred in the rectangle, scaled down to fit when it is larger (a
    // preview); smaller pictures show at their own size.
    void DrawFitted(HDC dc, const RECT& r) const;
    // For a picture that is always drawn over the same plain colour: the picture becomes what it
    // looks like there, an opaque picture of three bytes a pixel (a quarter less memory, and
    // drawn by a plain copy). Left as it is when that cannot be made.
    void FlattenOnto(COLORREF colour);

private:
    // Throws KioskError with `what` naming the source.
    static Picture Decode(const void* data, size_t size, int boxWidth, int boxHeight, const std::wstring& what);
    void Draw(HDC dc, int x, int y, const RECT& clip) const;

    UniqueGdiObject bitmap_; // 32-bit premultiplied top-down DIB section
    int width_ = 0, height_ = 0;
    bool opaque_ = false; // every pixel's alpha is 255: a plain copy draws it
};

} // namespace kiosk::win
