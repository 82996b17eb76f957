#pragma once
// A failing HRESULT turned into the kiosk's error, with one call per check:
//
//   CheckHr(hr, L"Cannot size the control");                 // "Cannot size the control: OLE error 80004005"
//   CheckHr(hr, what, L"InitNew");                            // "<what> (InitNew): OLE error 80004005"
//   CheckHr(hr, [&] { return L"Invalid class identifier " + text; });  // the text made only on failure
//   CheckHr(hr);                                              // "OLE error 80004005"
//
// The message is built only when the code is a failure; success codes (S_FALSE too) pass.
#include <windows.h>

#include <concepts>
#include <string>
#include <string_view>

namespace kiosk::win {

// The HRESULT as 8 upper-case hex digits, e.g. "80004005".
std::wstring HresultHex(HRESULT hr);

// "<what> (<step>): OLE error XXXXXXXX"; without a step "<what>: OLE error XXXXXXXX"; without
// either "OLE error XXXXXXXX".
std::wstring OleErrorText(HRESULT hr, std::wstring_view what = {}, std::wstring_view step = {});

// KioskError with OleErrorText's message.
[[noreturn]] void ThrowOleError(std::wstring_view what, HRESULT hr, std::wstring_view step = {});

inline void CheckHr(HRESULT hr, std::wstring_view what = {}, std::wstring_view step = {}) {
    if (FAILED(hr)) [[unlikely]]
        ThrowOleError(what, hr, step);
}

// `what` is a function that makes the text, called only on failure.
template <std::invocable What>
void CheckHr(HRESULT hr, const What& what, std::wstring_view step = {}) {
    if (FAILED(hr)) [[unlikely]]
        ThrowOleError(std::wstring(what()), hr, step);
}

} // namespace kiosk::win
