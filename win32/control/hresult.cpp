/*
 * Turns a failing HRESULT into the kiosk's exception: the throwing function takes its message from
 * the text function, which ends it with the code's hex digits.
 */
#include "control/hresult.h"

#include <cwchar>

#include "base/kiosk_error.h"

namespace kiosk::win {

std::wstring HresultHex(HRESULT hr) {
    wchar_t text[16];
    // The cast gives %lX the unsigned long it expects.
    std::swprintf(text, 16, L"%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::wstring OleErrorText(HRESULT hr, std::wstring_view what, std::wstring_view step) {
    std::wstring text(what);
    if (!step.empty()) text.append(L" (").append(step).append(L")");
    if (!text.empty()) text += L": ";
    return text + L"OLE error " + HresultHex(hr);
}

void ThrowOleError(std::wstring_view what, HRESULT hr, std::wstring_view step) {
    throw KioskError(OleErrorText(hr, what, step));
}

} // namespace kiosk::win
