#pragma once
// What the files of SimControl share: its window classes, timer identifiers and two small helpers.
// Private to control*.cpp.
#include <windows.h>

namespace kiosk::sim::control_parts {

inline constexpr wchar_t kTimerClass[] = L"VeltraneParlexSimTimer";
inline constexpr wchar_t kViewClass[] = L"VeltraneParlexSimView";
inline constexpr UINT_PTR kQueueTimer = 1;
inline constexpr UINT_PTR kInboxTimer = 2;
inline constexpr UINT kInboxPeriod = 100;

template <class T>
void ReleaseAndClear(T*& p) {
    if (p) {
        T* old = p;
        p = nullptr;
        old->Release();
    }
}

inline LONG PixelsToHimetric(LONG pixels) { return MulDiv(pixels, 2540, 96); }

} // namespace kiosk::sim::control_parts
