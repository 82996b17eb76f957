#pragma once
// The product's names as windows and boxes show them.

namespace kiosk {

inline constexpr wchar_t kMainWindowClass[] = L"TfrmKioskMain";
inline constexpr wchar_t kApplicationTitle[] = L"Veltrane Kiosk";

} // namespace kiosk
