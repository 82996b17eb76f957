/*
 * Turns a VARIANT into text, copying strings by their stored length and converting other types
 * into an owned BSTR first.
 */
#include "base/variant.h"

namespace kiosk::win {

std::wstring VariantText(const VARIANT& value) {
    if (value.vt == VT_BSTR) return value.bstrVal ? std::wstring(value.bstrVal, ::SysStringLen(value.bstrVal)) : std::wstring();
    if (value.vt == (VT_BSTR | VT_BYREF)) {
        BSTR s = value.pbstrVal ? *value.pbstrVal : nullptr;
        return s ? std::wstring(s, ::SysStringLen(s)) : std::wstring();
    }
    Variant converted;
    if (FAILED(::VariantChangeType(converted.get(), const_cast<VARIANT*>(&value), VARIANT_ALPHABOOL, VT_BSTR)) ||
        converted.type() != VT_BSTR) {
        return {};
    }
    // The type is plain VT_BSTR by now, so this call ends in the first branch.
    return VariantText(converted.ref());
}

} // namespace kiosk::win
