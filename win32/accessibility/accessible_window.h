#pragma once
// The main window as assistive technology sees it (Active Accessibility, which UI Automation reads
// too): a client with two simple children, the call button (a push button named by what a touch
// does now; its default action is a touch) and the connection state (static text). The texts come
// from the core (accessibility/reader_faces.h); the window announces their changes.
//
// Readers hold the object through COM, in other processes too, and may call it after the window
// is gone: the window disconnects it when it is destroyed, after which every call answers
// CO_E_OBJNOTCONNECTED.
#include <windows.h>
#include <oleacc.h>

#include <memory>

#include "accessibility/reader_faces.h"
#include "base/raii.h"

namespace kiosk::win {

// The documented identifier of IAccessible. MinGW-w64's import library resolves IID_IAccessible to
// another value (AccessibleObjectFromWindow then answers E_NOINTERFACE), so it is written out here.
inline constexpr GUID kIidAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// What the accessible object asks of the window it stands for; every call comes on the window's thread.
class IReaderSite {
public:
    virtual ~IReaderSite() = default;
    virtual const ReaderScreen& ReaderScreenNow() const = 0;
    // Where a child lies, in the window's client coordinates (the window's whole client area for
    // ReaderChild::Window).
    virtual RECT ReaderChildRect(ReaderChild child) const = 0;
    // Does what a touch of the call button does, once the reader's call has returned.
    virtual void ReaderPress() = 0;
};

class AccessibleWindow final : public IAccessible, public IEnumVARIANT {
public:
    // Owned through COM; the caller's reference is the one returned.
    static ComPtr<AccessibleWindow> Create(HWND hwnd, IReaderSite& site);

    // The answer to WM_GETOBJECT for OBJID_CLIENT (0 when it cannot be given: the system then
    // answers with its standard object).
    LRESULT Answer(WPARAM wParam);
    // From now on every call fails; references held by other processes are let go.
    void Disconnect() noexcept;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch: no type information (readers call IAccessible's methods directly).
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override;
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override;
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override;
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override;
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override;
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override;
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

    // IEnumVARIANT over the two children (AccessibleChildren asks for it): one cursor per object,
    // as the system's own objects have.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* items, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** copy) override;

private:
    // The window and its site, shared with the clones of the enumeration, so that one Disconnect
    // cuts them all off.
    struct Link {
        HWND hwnd;
        IReaderSite* site;
    };
    explicit AccessibleWindow(std::shared_ptr<Link> link) : link_(std::move(link)) {}
    ~AccessibleWindow() = default;
    // The child a VARIANT names: false for anything but VT_I4 0 to kReaderChildCount (or VT_EMPTY,
    // the object itself, which some callers pass).
    static bool ChildOf(const VARIANT& v, ReaderChild& child);
    // What every question about one child checks first: the object is still connected
    // (CO_E_OBJNOTCONNECTED) and the VARIANT names one of its children (E_INVALIDARG).
    HRESULT AskedAbout(const VARIANT& v, ReaderChild& child) const;
    // The connected site, or null after Disconnect.
    IReaderSite* Site() const { return link_->site; }
    HWND Hwnd() const { return link_->hwnd; }

    LONG refs_ = 1;
    std::shared_ptr<Link> link_;
    ULONG cursor_ = 0;
};

} // namespace kiosk::win
