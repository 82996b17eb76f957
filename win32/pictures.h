#pragma once
// PNG (and other GDI+) pictures: built-in ones from the resources, configured ones from files.
#include <windows.h>

#include <memory>
#include <string>

namespace Gdiplus {
class Bitmap;
class Graphics;
} // namespace Gdiplus

namespace kiosk::win {

// GDI+ for the life of the process.
class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

private:
    ULONG_PTR token_ = 0;
};

class Picture {
public:
    Picture() = default;
    ~Picture();
    Picture(Picture&&) noexcept;
    Picture& operator=(Picture&&) noexcept;

    // Throws KioskError when the file cannot be read or decoded.
    static Picture FromFile(const std::wstring& path);
    // An RCDATA resource of this module; an empty picture when it is missing.
    static Picture FromResource(int id);

    bool Empty() const { return !bitmap_; }
    int Width() const;
    int Height() const;
    // Draws at its own size, centred in the rectangle and clipped to it.
    void DrawCentred(Gdiplus::Graphics& g, const RECT& r) const;
    void DrawAt(Gdiplus::Graphics& g, int x, int y) const;

private:
    static Picture FromBytes(const void* data, size_t size);
    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
};

} // namespace kiosk::win
