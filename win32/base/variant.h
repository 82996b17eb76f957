#pragma once
// The one owner of a VARIANT: initialised when made, cleared when it goes, movable so that it can
// be returned by value and kept in a vector.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <type_traits>
#include <utility>

namespace kiosk::win {

// Text of any VARIANT: a BSTR as is, anything else through VariantChangeType. A value that has
// no text form gives the empty string.
std::wstring VariantText(const VARIANT& value);

class Variant {
public:
    Variant() { ::VariantInit(&v_); }
    ~Variant() { ::VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    Variant(Variant&& other) noexcept : v_(other.v_) { ::VariantInit(&other.v_); }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            ::VariantClear(&v_);
            v_ = other.v_;
            ::VariantInit(&other.v_);
        }
        return *this;
    }

    // For out-parameters: clears what is held first.
    VARIANT* put() {
        ::VariantClear(&v_);
        return &v_;
    }
    VARIANT* get() { return &v_; }
    const VARIANT& ref() const { return v_; }
    VARTYPE type() const { return v_.vt; }
    std::wstring text() const { return VariantText(v_); }

private:
    VARIANT v_;
};

// A Variant is laid out as the VARIANT it holds, so that an array of them can be handed to
// IDispatch::Invoke as its argument array (AsVariants).
static_assert(sizeof(Variant) == sizeof(VARIANT) && std::is_standard_layout_v<Variant>);
inline VARIANT* AsVariants(Variant* values) { return values ? values->get() : nullptr; }

} // namespace kiosk::win
