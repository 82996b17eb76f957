/*
 * Decodes pictures into 32-bit top-down bitmaps and draws them clipped, centred or scaled. Files
 * and resources both go through Decode, which checks the header before it loads the codecs, keeps
 * just the centred part that fits the caller's box, and notes whether each pixel kept is opaque.
 * That flag later picks between a plain copy and alpha blending. Pixels are stored with
 * premultiplied alpha, which the blending calls rely on. Files that fail throw, whereas resources
 * that fail to load or decode give an empty picture that draws nothing.
 */
#include "system/pictures.h"

#include <initguid.h> // the WIC class and format identifiers are defined here, once
#include <wincodec.h>

#include <algorithm>
#include <vector>

#include "base/kiosk_error.h"
#include "base/picture_size.h"
#include "base/system_library.h"

namespace kiosk::win {

namespace {

[[noreturn]] void Undecodable(const std::wstring& what, const std::wstring& reason = {}) {
    throw KioskError(L"Unsupported or damaged picture file " + what + (reason.empty() ? L"" : L": " + reason));
}

constexpr wchar_t kCodecsLibrary[] = L"windowscodecs.dll";

// The system's picture codecs, held for one decode and let go after it: a kiosk decodes a few
// pictures at start and on first use, and does not keep the codecs loaded for months for that.
// Their objects are made from the library itself, and the decoder is the one for the format the
// header names: no look-up of registered classes, no search through the installed codecs. Every
// object made here must be released before this goes.
class Codecs {
public:
    Codecs()
        : library_(kCodecsLibrary), getClassObject_(library_.Function<GetClassObjectFn>("DllGetClassObject")) {}

    // Asks the library for the class's factory and has that make the object. A missing entry point
    // or a failed step gives a null pointer, which the caller must check.
    template <typename T>
    ComPtr<T> Make(const CLSID& clsid) const {
        ComPtr<IClassFactory> classFactory;
        ComPtr<T> object;
        if (getClassObject_ && SUCCEEDED(getClassObject_(clsid, IID_IClassFactory, classFactory.put_void())) &&
            classFactory)
            classFactory->CreateInstance(nullptr, __uuidof(T), object.put_void());
        return object;
    }

private:
    using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    // Must stay declared before the function pointer: members are initialised in this order, and
    // the pointer is looked up in the library.
    ScopedSystemLibrary library_;
    GetClassObjectFn getClassObject_;
};

const CLSID& DecoderClass(PictureFormat format) {
    switch (format) {
    case PictureFormat::Png: return CLSID_WICPngDecoder;
    case PictureFormat::Jpeg: return CLSID_WICJpegDecoder;
    case PictureFormat::Gif: return CLSID_WICGifDecoder;
    case PictureFormat::Bmp: break;
    }
    // Outside the switch, so that a value without a case of its own still returns a decoder.
    return CLSID_WICBmpDecoder;
}

// The first `visible` of `total` pixels that show when `total` is centred in `box`: integer
// division like a centred picture control, so the odd pixel goes right/down.
void VisibleSpan(int total, int box, int& offset, int& visible) {
    // A box of 0 or less means no limit. With 101 pixels in a box of 50 the offset is 51 / 2 = 25,
    // so 25 pixels are hidden on the left and 26 on the right.
    if (box <= 0 || box >= total) {
        offset = 0;
        visible = total;
    } else {
        offset = (total - box) / 2;
        visible = box;
    }
}

// A picture of 8-bit palette indexes (a background of few colours, say) expanded through its
// palette: many times faster than the general converter. False when the palette cannot be had.
bool CopyIndexed(IWICImagingFactory& factory, IWICBitmapFrameDecode& frame, const WICRect& part, std::uint32_t* out) {
    ComPtr<IWICPalette> palette;
    UINT count = 0;
    WICColor colours[256];
    if (FAILED(factory.CreatePalette(palette.put())) || FAILED(frame.CopyPalette(palette.get())) ||
        FAILED(palette->GetColors(256, colours, &count)))
        return false;
    // Alpha is multiplied in once for each palette entry instead of once for each pixel.
    std::uint32_t table[256];
    for (UINT i = 0; i < 256; ++i) // an index past the palette's end: opaque black
        table[i] = i < count ? PremultipliedPixel(colours[i]) : 0xFF000000u;
    const UINT width = static_cast<UINT>(part.Width);
    constexpr int kRows = 64; // a band of indexes at a time, not the whole picture's
    std::vector<BYTE> indexes(static_cast<size_t>(width) * kRows);
    for (int row = 0; row < part.Height; row += kRows) {
        // The last band may be shorter: a height of 150 is read as 64, 64 and 22 rows.
        const int rows = std::min(kRows, part.Height - row);
        // The band is placed in the frame's coordinates, while `out` starts at the visible part's
        // first pixel.
        const WICRect band{part.X, part.Y + row, part.Width, rows};
        // An index is one byte, so the width is also the stride. A failure here may leave rows
        // already written; Decode then converts the whole part again over them.
        if (FAILED(frame.CopyPixels(&band, width, width * static_cast<UINT>(rows), indexes.data()))) return false;
        std::uint32_t* target = out + static_cast<size_t>(row) * width;
        const size_t n = static_cast<size_t>(width) * static_cast<size_t>(rows);
        for (size_t i = 0; i < n; ++i) target[i] = table[indexes[i]];
    }
    return true;
}

} // namespace

UniqueGdiObject TopDownDib(int width, int height, WORD bitCount, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, with the top row first in memory.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bitCount;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    UniqueGdiObject dib(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    // The pixels belong to the bitmap and are gone once it is deleted.
    if (bits) *bits = dib ? pixels : nullptr;
    return dib;
}

Picture Picture::Decode(const void* data, size_t size, int boxWidth, int boxHeight, const std::wstring& what) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The header is read from the raw bytes, so a file of another kind or an unacceptable size is
    // turned away before any codec is loaded.
    const auto header = ReadPictureHeader(bytes, size);
    if (!header) Undecodable(what);
    if (auto problem = PictureSizeProblem(header->width, header->height); !problem.empty()) Undecodable(what, problem);

    const Codecs codecs; // before the objects: released after them
    const ComPtr<IWICImagingFactory> factory = codecs.Make<IWICImagingFactory>(CLSID_WICImagingFactory);
    if (!factory) throw KioskError(L"The picture decoder is not available");
    const ComPtr<IWICBitmapDecoder> decoder = codecs.Make<IWICBitmapDecoder>(DecoderClass(header->format));
    if (!decoder) throw KioskError(L"The picture decoder is not available");
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapFrameDecode> frame;
    UINT w = 0, h = 0;
    // The stream reads the caller's bytes in place without copying them, so they must stay valid
    // until the decode is over. Only the first frame is used, so an animated GIF shows as a still
    // picture.
    if (FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size))) ||
        FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)) ||
        FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&w, &h)))
        Undecodable(what);
    // The frame's own size governs (a GIF's first frame may differ from its screen).
    if (auto problem = PictureSizeProblem(w, h); !problem.empty()) Undecodable(what, problem);

    int x = 0, y = 0, cw = 0, ch = 0;
    // Each axis is cut on its own: a picture wider than the box but not as tall loses columns and
    // keeps all its rows.
    VisibleSpan(static_cast<int>(w), boxWidth, x, cw);
    VisibleSpan(static_cast<int>(h), boxHeight, y, ch);

    void* bits = nullptr;
    Picture picture;
    picture.bitmap_ = TopDownDib(cw, ch, 32, &bits); // top-down, like WIC's rows
    if (!picture.bitmap_ || !bits) throw KioskError(L"Not enough memory for the picture " + what);
    // Rows of 4-byte pixels need no padding, so the next row follows directly; CopyIndexed counts
    // on this as well.
    const UINT stride = static_cast<UINT>(cw) * 4;
    const WICRect part{x, y, cw, ch};
    WICPixelFormatGUID format{};
    const bool indexed = SUCCEEDED(frame->GetPixelFormat(&format)) && format == GUID_WICPixelFormat8bppIndexed &&
                         CopyIndexed(*factory.get(), *frame.get(), part, static_cast<std::uint32_t*>(bits));
    // Also the way out when the palette route failed. PBGRA has its colours already multiplied by
    // alpha, the form in which AC_SRC_ALPHA expects them.
    if (!indexed) {
        ComPtr<IWICFormatConverter> converter;
        if (FAILED(factory->CreateFormatConverter(converter.put())) ||
            FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                         0.0, WICBitmapPaletteTypeCustom)) ||
            FAILED(converter->CopyPixels(&part, stride, stride * static_cast<UINT>(ch), static_cast<BYTE*>(bits))))
            Undecodable(what);
    }
    ::GdiFlush();
    const auto* pixel = static_cast<const std::uint8_t*>(bits);
    const size_t count = static_cast<size_t>(cw) * static_cast<size_t>(ch);
    picture.opaque_ = true;
    // Alpha is the fourth byte of each pixel. The scan stops at the first one below 255, so just a
    // fully opaque picture is read to its end.
    for (size_t i = 0; i < count && picture.opaque_; ++i) picture.opaque_ = pixel[i * 4 + 3] == 255;
    picture.width_ = cw;
    picture.height_ = ch;
    return picture;
}

Picture Picture::FromFile(const std::wstring& path, int boxWidth, int boxHeight) {
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // The limit of 268435456 bytes also keeps the size within the DWORD that ReadFile and the WIC
    // stream take.
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart > 256 * 1024 * 1024)
        throw KioskError(L"Cannot open picture file " + path);
    std::vector<BYTE> bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file skips the read and goes on to Decode with a size of 0. A short read counts as
    // a failure, since the rest of the buffer would be zeros.
    if (!bytes.empty() && (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        throw KioskError(L"Cannot read picture file " + path);
    return Decode(bytes.data(), bytes.size(), boxWidth, boxHeight, path);
}

// While the caller keeps the result, the library stays loaded, so several decodes in a row need
// not load it each time.
ScopedSystemLibrary Picture::HoldCodecs() { return ScopedSystemLibrary(kCodecsLibrary); }

Picture Picture::FromResource(int id, int boxWidth, int boxHeight) {
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    // A missing resource is answered with an empty picture. Resource memory belongs to the module
    // and is not freed here.
    if (!info) return {};
    HGLOBAL loaded = ::LoadResource(module, info);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return {};
    try {
        return Decode(data, ::SizeofResource(module, info), boxWidth, boxHeight, L"(built-in " + std::to_wstring(id) + L")");
    } catch (const KioskError&) {
        return {};
    }
}

void Picture::Draw(HDC dc, int x, int y, const RECT& clip) const {
    if (!bitmap_) return;
    // The part drawn is where picture and clip overlap. With x = -10 and clip.left = 0, drawing
    // starts at 0 and the source at column 0 - (-10) = 10.
    const int left = std::max<int>(x, clip.left), top = std::max<int>(y, clip.top);
    const int right = std::min<int>(x + width_, clip.right), bottom = std::min<int>(y + height_, clip.bottom);
    if (right <= left || bottom <= top) return;
    UniqueDc source(::CreateCompatibleDC(dc));
    if (!source) return;
    // Declared after the DC so that it is undone first: the bitmap must be out of the DC before
    // the DC is deleted, and free to be selected again by the next draw.
    SelectGuard selected(source.get(), bitmap_.get());
    if (opaque_) {
        ::BitBlt(dc, left, top, right - left, bottom - top, source.get(), left - x, top - y, SRCCOPY);
    } else {
        // The constant alpha of 255 adds no fading, so the pixels' own alpha alone decides.
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::GdiAlphaBlend(dc, left, top, right - left, bottom - top, source.get(), left - x, top - y, right - left,
                        bottom - top, blend);
    }
}

void Picture::DrawAt(HDC dc, int x, int y) const {
    Draw(dc, x, y, RECT{x, y, x + width_, y + height_});
}

void Picture::DrawCentred(HDC dc, const RECT& r) const {
    if (r.right <= r.left || r.bottom <= r.top) return;
    // A picture larger than the rectangle gets a negative offset and is cut equally on both sides:
    // 100 pixels in 40 start at -30, so columns 30 to 69 show.
    Draw(dc, r.left + ((r.right - r.left) - width_) / 2, r.top + ((r.bottom - r.top) - height_) / 2, r);
}

void Picture::FlattenOnto(COLORREF colour) {
    if (!bitmap_) return;
    // 24 bits hold no alpha, which is no longer needed once the colour is behind the picture, and
    // take less memory.
    UniqueGdiObject flat = TopDownDib(width_, height_, 24);
    UniqueDc dc(::CreateCompatibleDC(nullptr));
    // Until the new bitmap is finished the old one stays in place, so a failure here or at the
    // fill leaves the picture unchanged.
    if (!flat || !dc) return;
    {
        // The block ends the selection before the bitmap is moved into the picture, since a bitmap
        // can be selected into one DC at a time. DrawAt still reads the old bitmap here, so the
        // exchange has to come after.
        SelectGuard selected(dc.get(), flat.get());
        UniqueGdiObject brush(::CreateSolidBrush(colour));
        const RECT all{0, 0, width_, height_};
        if (!brush || !::FillRect(dc.get(), &all, static_cast<HBRUSH>(brush.get()))) return;
        DrawAt(dc.get(), 0, 0);
        ::GdiFlush();
    }
    bitmap_ = std::move(flat);
    opaque_ = true;
}

void Picture::DrawFitted(HDC dc, const RECT& r) const {
    if (!bitmap_) return;
    const FittedSize fitted = FitWithin(width_, height_, r.right - r.left, r.bottom - r.top);
    // A width of 0 means there is nothing to draw.
    if (fitted.width == 0) return;
    // At its own size the picture is copied pixel for pixel, without the cost and blur of scaling.
    if (fitted.width == width_ && fitted.height == height_) {
        DrawCentred(dc, r);
        return;
    }
    const int x = r.left + ((r.right - r.left) - fitted.width) / 2, y = r.top + ((r.bottom - r.top) - fitted.height) / 2;
    UniqueDc source(::CreateCompatibleDC(dc));
    if (!source) return;
    SelectGuard selected(source.get(), bitmap_.get());
    if (opaque_) {
        // HALFTONE averages source pixels, which keeps a shrunken picture smooth. Windows requires
        // the brush origin to be set after choosing this mode, and the DC's former mode is put
        // back because the DC belongs to the caller.
        const int oldMode = ::SetStretchBltMode(dc, HALFTONE);
        ::SetBrushOrgEx(dc, 0, 0, nullptr);
        ::StretchBlt(dc, x, y, fitted.width, fitted.height, source.get(), 0, 0, width_, height_, SRCCOPY);
        ::SetStretchBltMode(dc, oldMode);
    } else {
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::GdiAlphaBlend(dc, x, y, fitted.width, fitted.height, source.get(), 0, 0, width_, height_, blend);
    }
}

} // namespace kiosk::win
