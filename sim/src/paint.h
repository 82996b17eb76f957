#pragma once
// The placeholder "video" picture: a dark area with large, legible status lines.
#include <windows.h>

#include <string>
#include <vector>

namespace kiosk::sim {

// The first line is the title and is drawn larger.
void PaintPlaceholder(HDC dc, const RECT& area, const std::vector<std::wstring>& lines);

} // namespace kiosk::sim
