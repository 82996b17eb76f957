/*
 * Talks to automation objects in both directions. DispatchCaller resolves names to ids, packs
 * arguments into variants and turns a failed call into a KioskError with the best text available.
 * EventSink is the reverse path: Advise connects it to a control's connection point, and Invoke
 * converts the incoming arguments and passes them to the callback. Both directions must deal with
 * the reversed argument order of IDispatch.
 */
#include "control/dispatch.h"

#include <cwchar>

namespace kiosk::win {

namespace {

// Owns the BSTRs an object may leave in an EXCEPINFO.
struct ExceptionInfo {
    // Starts zeroed, so the destructor can free the strings even if the call never filled them;
    // SysFreeString accepts null.
    EXCEPINFO info{};
    ~ExceptionInfo() {
        ::SysFreeString(info.bstrSource);
        ::SysFreeString(info.bstrDescription);
        ::SysFreeString(info.bstrHelpFile);
    }
};

// The message of a failed call: the object's own description for DISP_E_EXCEPTION when it has
// one, else the failing code.
std::wstring FailureText(HRESULT hr, ExceptionInfo& exception) {
    if (hr == DISP_E_EXCEPTION) {
        // An object may postpone filling in the texts, so this must run before the description is
        // read.
        if (exception.info.pfnDeferredFillIn) exception.info.pfnDeferredFillIn(&exception.info);
        if (exception.info.bstrDescription && ::SysStringLen(exception.info.bstrDescription) > 0) {
            return std::wstring(exception.info.bstrDescription, ::SysStringLen(exception.info.bstrDescription));
        }
        // The specific code replaces the generic DISP_E_EXCEPTION when the object supplied a
        // failing one.
        if (FAILED(exception.info.scode)) hr = exception.info.scode;
    }
    return OleErrorText(hr);
}

// A text argument (VT_BSTR).
void SetText(Variant& slot, const std::wstring& text) {
    // Allocated before the slot is touched, so running out of memory leaves the slot as it was.
    BSTR b = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!b) ThrowOleError({}, E_OUTOFMEMORY);
    VARIANT* v = slot.put();
    v->vt = VT_BSTR;
    v->bstrVal = b;
}

} // namespace

// Looks a name up in the cache first and asks the object only once. A failed lookup throws before
// anything is stored, so the next call asks again.
DISPID DispatchCaller::IdOf(const std::wstring& name) {
    if (auto found = ids_.find(name); found != ids_.end()) return found->second;
    if (!object_) ThrowOleError({}, E_POINTER);
    std::wstring copy = name;
    LPOLESTR names[] = {copy.data()};
    DISPID id = DISPID_UNKNOWN;
    CheckHr(object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    ids_.emplace(name, id);
    return id;
}

// Shared end of method calls, property reads and property writes. The arguments must already be
// last to first.
Variant DispatchCaller::Call(DISPID id, WORD flags, std::vector<Variant>& reversedArgs, bool propertyPut) {
    if (!object_) ThrowOleError({}, E_POINTER);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.cArgs = static_cast<UINT>(reversedArgs.size());
    params.rgvarg = reversedArgs.empty() ? nullptr : AsVariants(reversedArgs.data());
    // A property write must name its new value with DISPID_PROPERTYPUT; without that, objects
    // commonly reject the call.
    if (propertyPut) {
        params.cNamedArgs = 1;
        params.rgdispidNamedArgs = &putId;
    }
    Variant result;
    ExceptionInfo exception;
    UINT argError = 0;
    // A write returns nothing, so it passes null for the result and the caller gets an empty
    // Variant.
    HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                 propertyPut ? nullptr : result.get(), &exception.info, &argError);
    if (FAILED(hr)) throw KioskError(FailureText(hr, exception));
    return result;
}

Variant DispatchCaller::Invoke(const std::wstring& name, const std::vector<DispatchArg>& args) {
    const DISPID id = IdOf(name);
    // IDispatch::Invoke takes the arguments last to first.
    std::vector<Variant> reversed(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        // With three arguments, argument 0 goes to slot 2, argument 1 to slot 1 and argument 2 to
        // slot 0.
        Variant& slot = reversed[args.size() - 1 - i];
        if (const auto* text = std::get_if<std::wstring>(&args[i])) {
            SetText(slot, *text);
        } else {
            slot.get()->vt = VT_I4;
            slot.get()->lVal = std::get<std::int32_t>(args[i]);
        }
    }
    return Call(id, DISPATCH_METHOD, reversed, false);
}

Variant DispatchCaller::GetProperty(DISPID id) {
    std::vector<Variant> none;
    return Call(id, DISPATCH_PROPERTYGET, none, false);
}

void DispatchCaller::PutProperty(DISPID id, const std::wstring& value) {
    std::vector<Variant> arg(1);
    SetText(arg[0], value);
    Call(id, DISPATCH_PROPERTYPUT, arg, true);
}

// ---------------------------------------------------------------------------------------------

EventSink::EventSink(const IID& eventIid, Callback callback) : iid_(eventIid), callback_(std::move(callback)) {}

EventSink::~EventSink() = default;

ComPtr<EventSink> EventSink::Create(const IID& eventIid, Callback callback) {
    return ComPtr<EventSink>(new EventSink(eventIid, std::move(callback)), false);
}

// Drops an existing connection first, so the sink is connected to at most one control. Throws when
// the control is null or does not offer this event interface.
void EventSink::Advise(IUnknown* control) {
    Unadvise();
    constexpr wchar_t kWhat[] = L"Event connection";
    if (!control) ThrowOleError(kWhat, E_POINTER);
    ComPtr<IConnectionPointContainer> container;
    CheckHr(control->QueryInterface(IID_IConnectionPointContainer, container.put_void()), kWhat);
    ComPtr<IConnectionPoint> point;
    CheckHr(container->FindConnectionPoint(iid_, point.put()), kWhat);
    DWORD cookie = 0;
    CheckHr(point->Advise(static_cast<IDispatch*>(this), &cookie), kWhat);
    // Stored only after Advise succeeded, so after a failure the sink counts as unconnected and
    // Unadvise has nothing to do.
    point_ = std::move(point);
    cookie_ = cookie;
}

void EventSink::Unadvise() noexcept {
    if (!point_) return;
    // The members are emptied before the call goes out, so a nested Unadvise finds no connection
    // and returns at once.
    ComPtr<IConnectionPoint> point = std::move(point_);
    point->Unadvise(std::exchange(cookie_, 0));
}

STDMETHODIMP EventSink::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // The sink also answers to the event interface's own id, because a connection point may ask
    // for exactly that one; the events still arrive through IDispatch.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, iid_)) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) EventSink::AddRef() { return ++refs_; }

STDMETHODIMP_(ULONG) EventSink::Release() {
    const ULONG left = --refs_;
    // The object may be gone after this line, so only the local count is returned.
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP EventSink::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP EventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

namespace {

// Reads integer and boolean variants, by value or by reference, and returns false for other types.
// It follows a reference without a test, so the caller must rule out null ones first.
bool IntegerOf(const VARIANT& v, std::int64_t& out) {
    const bool byRef = (v.vt & VT_BYREF) != 0;
    switch (v.vt & ~VT_BYREF) {
    case VT_I1: out = byRef ? *v.pcVal : v.cVal; return true;
    case VT_I2: out = byRef ? *v.piVal : v.iVal; return true;
    case VT_I4: out = byRef ? *v.plVal : v.lVal; return true;
    case VT_I8: out = byRef ? *v.pllVal : v.llVal; return true;
    case VT_INT: out = byRef ? *v.pintVal : v.intVal; return true;
    case VT_UI1: out = byRef ? *v.pbVal : v.bVal; return true;
    case VT_UI2: out = byRef ? *v.puiVal : v.uiVal; return true;
    case VT_UI4: out = byRef ? *v.pulVal : v.ulVal; return true;
    case VT_UI8: out = static_cast<std::int64_t>(byRef ? *v.pullVal : v.ullVal); return true;
    case VT_UINT: out = byRef ? *v.puintVal : v.uintVal; return true;
    // VARIANT_TRUE is -1, so it is turned into 1 here.
    case VT_BOOL: out = (byRef ? *v.pboolVal : v.boolVal) ? 1 : 0; return true;
    default: return false;
    }
}

kiosk::EventArg ConvertArg(const VARIANT& v) {
    // A reference to another variant is unwrapped until the real value is reached.
    if (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal) return ConvertArg(*v.pvarVal);
    if ((v.vt & ~VT_BYREF) == VT_BSTR) return VariantText(v);
    // Must stay ahead of IntegerOf, which would read through the null pointer; such an argument
    // becomes an empty text.
    if ((v.vt & VT_BYREF) && !v.byref) return std::wstring();
    std::int64_t number = 0;
    if (IntegerOf(v, number)) return number;
    return VariantText(v);
}

} // namespace

std::vector<kiosk::EventArg> EventSink::ConvertArgs(const DISPPARAMS& params) {
    std::vector<kiosk::EventArg> args;
    if (!params.rgvarg) return args;
    args.reserve(params.cArgs);
    // Reads from the end to restore the declared order: with three arguments, rgvarg[2] comes
    // first. Counting from cArgs down to 1 keeps the unsigned index from wrapping below zero.
    for (UINT i = params.cArgs; i > 0; --i) args.push_back(ConvertArg(params.rgvarg[i - 1]));
    return args;
}

STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                               UINT*) {
    try {
        if (result) ::VariantInit(result);
        ComPtr<EventSink> keepAlive(this);  // the callback may drop the owner's reference
        const Callback callback = callback_;  // the callback may clear or replace itself
        if (!callback) return S_OK;
        // An event without parameters calls back with an empty list. The control gets S_OK even
        // when the callback throws.
        callback(static_cast<int>(id), params ? ConvertArgs(*params) : std::vector<kiosk::EventArg>());
    } catch (...) {
        // An event must never unwind into the control.
    }
    return S_OK;
}

} // namespace kiosk::win
