#pragma once
// Late-bound calls into an automation object, and a sink for its events.
#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "control/control.h"
#include "control/hresult.h"
#include "base/kiosk_error.h"
#include "base/raii.h"
#include "base/variant.h"

namespace kiosk::win {

// One argument of a late-bound call: text goes as VT_BSTR, a number as VT_I4.
using DispatchArg = std::variant<std::wstring, std::int32_t>;

// Calls methods and properties of an IDispatch by name or DISPID. Each name is looked up once.
// Every failure raises KioskError; the message is the object's own exception description when
// it gives one, else "OLE error XXXXXXXX".
class DispatchCaller {
public:
    DispatchCaller() = default;
    explicit DispatchCaller(ComPtr<IDispatch> object) : object_(std::move(object)) {}

    // Arguments in the method's documented order.
    Variant Invoke(const std::wstring& name, const std::vector<DispatchArg>& args = {});
    Variant GetProperty(DISPID id);
    void PutProperty(DISPID id, const std::wstring& value);

    // The DISPID of a member name, from the cache or GetIDsOfNames.
    DISPID IdOf(const std::wstring& name);

    IDispatch* object() const { return object_.get(); }

private:
    Variant Call(DISPID id, WORD flags, std::vector<Variant>& reversedArgs, bool propertyPut);

    ComPtr<IDispatch> object_;
    std::unordered_map<std::wstring, DISPID> ids_;
};

// Receives a control's events through its connection point and hands them on, arguments in
// documented order: texts as wstring, every integer (and boolean, as 0 or 1) as int64, anything
// else as its text.
class EventSink final : public IDispatch {
public:
    using Callback = std::function<void(int dispid, const std::vector<kiosk::EventArg>& args)>;

    // The sink is reference counted; the returned pointer holds the first reference.
    static ComPtr<EventSink> Create(const IID& eventIid, Callback callback);

    // Connects to the control's connection point for the event IID (disconnecting first when
    // already connected). Throws KioskError.
    void Advise(IUnknown* control);
    // Disconnects; does nothing when not connected. Never throws.
    void Unadvise() noexcept;
    bool Advised() const { return static_cast<bool>(point_); }
    // Events arriving after this are dropped.
    void ClearCallback() { callback_ = nullptr; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

    // Event arguments in documented order, converted as described above.
    static std::vector<kiosk::EventArg> ConvertArgs(const DISPPARAMS& params);

private:
    EventSink(const IID& eventIid, Callback callback);
    ~EventSink();

    std::atomic<ULONG> refs_{1};
    IID iid_;
    Callback callback_;
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

} // namespace kiosk::win
