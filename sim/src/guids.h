#pragma once
// Identity of the simulated control.
#include <windows.h>

namespace kiosk::sim {

// {27EF4BA2-4500-4839-B88A-F2F4744FE56A}
inline constexpr CLSID kClsid = {0x27EF4BA2, 0x4500, 0x4839, {0xB8, 0x8A, 0xF2, 0xF4, 0x74, 0x4F, 0xE5, 0x6A}};
// {0C10C07D-A35F-495A-BC37-7EF9FD4D6E66}: the control's dispatch interface.
inline constexpr IID kIidControl = {0x0C10C07D, 0xA35F, 0x495A, {0xBC, 0x37, 0x7E, 0xF9, 0xFD, 0x4D, 0x6E, 0x66}};
// {0018D12A-35E1-4811-85DC-197D54EB3291}: the event dispinterface.
inline constexpr IID kIidEvents = {0x0018D12A, 0x35E1, 0x4811, {0x85, 0xDC, 0x19, 0x7D, 0x54, 0xEB, 0x32, 0x91}};

inline constexpr wchar_t kClsidText[] = L"{27EF4BA2-4500-4839-B88A-F2F4744FE56A}";
inline constexpr wchar_t kProgId[] = L"VeltraneParlex.Sim";
inline constexpr wchar_t kDescription[] = L"Veltrane Parlex simulated conferencing control";

} // namespace kiosk::sim
