/*
 * Finds the DPI to draw at, scales design pixels to it and makes Tahoma fonts of the resulting
 * height. A window's DPI falls back to the screen's, and the dialog font is the plain font after
 * scaling.
 */
#include "base/dpi.h"

#include "base/system_library.h"

namespace kiosk::win {

UINT ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    if (!screen) return 96;
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT WindowDpi(HWND hwnd) {
    // Looked up at run time: it exists from Windows 10 on, and the kiosk also runs on older systems.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = SystemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    if (getDpiForWindow && hwnd) {
        if (const UINT dpi = getDpiForWindow(hwnd)) return dpi;
    }
    return ScreenDpi();
}

// MulDiv rounds to the nearest whole pixel: 15 design pixels at 120 dpi give 18.75, so 19.
int Scale(int designPixels, UINT dpi) { return ::MulDiv(designPixels, static_cast<int>(dpi), 96); }

UniqueGdiObject MakeFont(int pixels, bool bold) {
    // The minus sign asks for a character height; a positive value would mean the cell height,
    // internal leading included.
    return UniqueGdiObject(::CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                         DEFAULT_PITCH, L"Tahoma"));
}

UniqueGdiObject MakeDialogFont(int designPixels, UINT dpi, bool bold) {
    return MakeFont(Scale(designPixels, dpi), bold);
}

} // namespace kiosk::win
