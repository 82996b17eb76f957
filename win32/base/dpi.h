#pragma once
// The screen's and a window's DPI, scaling design pixels to them, and the kiosk's one font face.
#include <windows.h>

#include "base/raii.h"

namespace kiosk::win {

// The system's DPI, from the screen's device context; 96 when it cannot be read. Windows keeps
// one logical DPI for both axes of a display.
UINT ScreenDpi();
// The DPI of a window (per-monitor where the system knows it), else the screen's.
UINT WindowDpi(HWND hwnd);
// Design pixels (at 96 dpi) at the given DPI.
int Scale(int designPixels, UINT dpi);

// Tahoma, the face of every text the kiosk draws, with a character height of `pixels`.
UniqueGdiObject MakeFont(int pixels, bool bold = false);
// The dialogs' font: Tahoma at the given design pixel height, scaled to the DPI.
UniqueGdiObject MakeDialogFont(int designPixels, UINT dpi, bool bold = false);

} // namespace kiosk::win
