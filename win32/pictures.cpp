#include "pictures.h"

#include <objidl.h>
#include <shlwapi.h>
// GDI+ headers expect min/max and the COM basics.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

#include <vector>

#include "kiosk_error.h"
#include "raii.h"

namespace kiosk::win {

GdiplusSession::GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token_, &input, nullptr);
}

GdiplusSession::~GdiplusSession() {
    if (token_) Gdiplus::GdiplusShutdown(token_);
}

Picture::~Picture() = default;
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;

int Picture::Width() const { return bitmap_ ? static_cast<int>(bitmap_->GetWidth()) : 0; }
int Picture::Height() const { return bitmap_ ? static_cast<int>(bitmap_->GetHeight()) : 0; }

Picture Picture::FromBytes(const void* data, size_t size) {
    Picture picture;
    ComPtr<IStream> stream(::SHCreateMemStream(static_cast<const BYTE*>(data), static_cast<UINT>(size)), false);
    if (!stream) return picture;
    Gdiplus::Bitmap decoded(stream.get());
    if (decoded.GetLastStatus() != Gdiplus::Ok) return picture;
    // Copy into a bitmap of our own so that nothing keeps referring to the stream.
    const UINT w = decoded.GetWidth(), h = decoded.GetHeight();
    auto copy = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(w), static_cast<INT>(h), PixelFormat32bppPARGB);
    if (copy->GetLastStatus() != Gdiplus::Ok) return picture;
    {
        Gdiplus::Graphics g(copy.get());
        g.DrawImage(&decoded, 0, 0, static_cast<INT>(w), static_cast<INT>(h));
    }
    picture.bitmap_ = std::move(copy);
    return picture;
}

Picture Picture::FromFile(const std::wstring& path) {
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart > 256 * 1024 * 1024)
        throw KioskError(L"Cannot open picture file " + path);
    std::vector<BYTE> bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() && (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        throw KioskError(L"Cannot read picture file " + path);
    Picture picture = FromBytes(bytes.data(), bytes.size());
    if (picture.Empty()) throw KioskError(L"Unsupported or damaged picture file " + path);
    return picture;
}

Picture Picture::FromResource(int id) {
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info) return {};
    HGLOBAL loaded = ::LoadResource(module, info);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return {};
    return FromBytes(data, ::SizeofResource(module, info));
}

void Picture::DrawAt(Gdiplus::Graphics& g, int x, int y) const {
    if (bitmap_) g.DrawImage(bitmap_.get(), x, y, Width(), Height());
}

void Picture::DrawCentred(Gdiplus::Graphics& g, const RECT& r) const {
    if (!bitmap_ || r.right <= r.left || r.bottom <= r.top) return;
    Gdiplus::Region old;
    g.GetClip(&old);
    g.SetClip(Gdiplus::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top), Gdiplus::CombineModeIntersect);
    // Integer division like a centred picture control: the odd pixel goes right/down.
    DrawAt(g, r.left + ((r.right - r.left) - Width()) / 2, r.top + ((r.bottom - r.top) - Height()) / 2);
    g.SetClip(&old);
}

} // namespace kiosk::win
