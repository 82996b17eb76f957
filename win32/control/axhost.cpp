/*
 * Puts one ActiveX control into a child window and plays the container that the control expects.
 * Create makes the site window and its AxSite, loads and initialises the control and activates it
 * in place; Move and Show then work on that window, and Move passes the new size on. The control
 * calls back into AxSite for its window, its rectangles and its ambient properties. AxSite is
 * reference counted and can outlive the host, so Destroy detaches it before giving up the host's
 * reference.
 */
#include "control/axhost.h"

#include <olectl.h>

#include <atomic>

#include "base/dpi.h"
#include "control/dispatch.h"
#include "control/hresult.h"
#include "base/kiosk_error.h"

namespace kiosk::win {

namespace {

constexpr wchar_t kSiteClass[] = L"KioskAxSite";
// Raised by the AxSite constructor and lowered by its destructor, so a site that a control still
// holds keeps counting after its host is gone.
std::atomic<long> g_liveSites{0};

// The braced form takes 38 characters and a terminator, so the buffer of 64 is always large
// enough.
std::wstring GuidText(const GUID& guid) {
    wchar_t text[64] = {};
    ::StringFromGUID2(guid, text, 64);
    return text;
}

// The control lives inside the site window, so its rectangle starts at the origin: {10, 20, 110,
// 70} in the parent becomes {0, 0, 100, 50}.
RECT LocalRect(const RECT& rect) { return RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top}; }

// Pixels of the screen to HIMETRIC (0.01 mm), as SetExtent wants them.
SIZEL PixelsToHimetric(const RECT& rect) {
    // An inch is 2540 HIMETRIC units, so 192 pixels at 96 dpi give 192 * 2540 / 96 = 5080. MulDiv
    // keeps the product in 64 bits and rounds the result.
    const int dpi = static_cast<int>(ScreenDpi());
    return SIZEL{::MulDiv(rect.right - rect.left, 2540, dpi), ::MulDiv(rect.bottom - rect.top, 2540, dpi)};
}

// Paints the background wherever the control does not cover the site and passes the keyboard focus
// on to the control.
LRESULT CALLBACK SiteWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client;
        ::GetClientRect(window, &client);
        // Create stores the colour after the window exists; until then the user data is zero,
        // which is black.
        const COLORREF color = static_cast<COLORREF>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        UniqueGdiObject brush(::CreateSolidBrush(color));
        if (brush) ::FillRect(reinterpret_cast<HDC>(wParam), &client, static_cast<HBRUSH>(brush.get()));
        // Nonzero tells Windows that the background is done, so it does not erase it again.
        return 1;
    }
    case WM_SETFOCUS:
        // Focus belongs to the control's own window.
        if (HWND child = ::GetWindow(window, GW_CHILD)) ::SetFocus(child);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

// The static local runs the registration once per process and remembers the outcome, so after a
// failure each later call throws as well.
void RegisterSiteClass() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = SiteWindowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kSiteClass;
        // A class that is already registered under this name counts as success.
        return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) throw KioskError(L"Cannot register the control site window class");
}

} // namespace

// The container side of one hosted control: client site, in-place site and frame, control
// site and ambient properties. Reference counted; the host holds one reference and the
// control holds others while it is connected.
class AxSite final : public IOleClientSite,
                     public IOleInPlaceSiteEx,
                     public IOleInPlaceFrame,
                     public IOleControlSite,
                     public IDispatch {
public:
    // The count of references starts at one, which belongs to the creator; AxHost gives it back in
    // Destroy.
    AxSite(HWND window, AxAmbient ambient) : window_(window), ambient_(std::move(ambient)) { ++g_liveSites; }

    // The host is going away: the window is no longer ours to hand out, and a control that
    // keeps the site past this gets no more than an empty shell.
    void Detach() {
        // With no window, GetWindow fails and CanInPlaceActivate answers S_FALSE, so a control
        // that still holds the site cannot activate in it again.
        window_ = nullptr;
        ambient_.displayName = std::wstring();
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown is always answered through the same base, because COM compares IUnknown
        // pointers to tell whether two interfaces belong to one object. The casts matter: each
        // interface base has its own address inside the object.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
            *ppv = static_cast<IOleClientSite*>(this);
        } else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite) ||
                   IsEqualIID(riid, IID_IOleInPlaceSiteEx)) {
            *ppv = static_cast<IOleInPlaceSiteEx*>(this);
        } else if (IsEqualIID(riid, IID_IOleInPlaceUIWindow) || IsEqualIID(riid, IID_IOleInPlaceFrame)) {
            *ppv = static_cast<IOleInPlaceFrame*>(this);
        } else if (IsEqualIID(riid, IID_IOleControlSite)) {
            *ppv = static_cast<IOleControlSite*>(this);
        } else if (IsEqualIID(riid, IID_IDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because the object, and refs_ with it, may be gone after
        // the delete.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
        // The out pointer is cleared even on failure, so a caller never finds garbage in it.
        if (moniker) *moniker = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** container) override {
        if (container) *container = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (shared by the in-place site and the frame)
    STDMETHODIMP GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = window_;
        // After Detach the caller gets a null window together with E_FAIL.
        return window_ ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return window_ ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // Gives the control its frame, rectangles and accelerator data in one call. Both rectangles
    // are the whole client area of the site window, or empty once the site is detached.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        if (frame) {
            *frame = static_cast<IOleInPlaceFrame*>(this);
            // The returned frame is this same object, and the caller must release it, so the
            // reference is counted here.
            AddRef();
        }
        if (document) *document = nullptr;  // the frame is the document window too
        RECT client{};
        if (window_) ::GetClientRect(window_, &client);
        if (position) *position = client;
        if (clip) *clip = client;
        if (info) {
            info->fMDIApp = FALSE;
            // The frame window is the top-level window around the site, not the site window
            // itself.
            info->hwndFrame = window_ ? ::GetAncestor(window_, GA_ROOT) : nullptr;
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceSiteEx
    STDMETHODIMP OnInPlaceActivateEx(BOOL* noRedraw, DWORD) override {
        // FALSE means that the control must redraw itself when it is activated.
        if (noRedraw) *noRedraw = FALSE;
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivateEx(BOOL) override { return S_OK; }
    STDMETHODIMP RequestUIActivate() override { return S_OK; }

    // IOleInPlaceUIWindow: no toolbars, no borders
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    // A null pointer means that the control wants no border space, which can be granted; any real
    // request is refused.
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override { return widths ? INPLACE_E_NOTOOLSPACE : S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }

    // IOleInPlaceFrame: no menus, no status line
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE says that the keystroke was not used here, so the control goes on handling it.
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IOleControlSite
    STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
    STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
    STDMETHODIMP GetExtendedControl(IDispatch** extended) override {
        if (extended) *extended = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
    STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
    STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }

    // IDispatch: the ambient properties
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Answers reads of the ambient properties; other kinds of access and unknown ids get
    // DISP_E_MEMBERNOTFOUND, on which a control falls back to its own defaults.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        if (!result) return E_POINTER;
        ::VariantInit(result);
        switch (id) {
        // User mode TRUE tells the control that it is running and not being edited in a designer;
        // the grab handles and hatching below are refused for the same reason.
        case DISPID_AMBIENT_USERMODE:
            result->vt = VT_BOOL;
            result->boolVal = VARIANT_TRUE;
            return S_OK;
        case DISPID_AMBIENT_UIDEAD:
        case DISPID_AMBIENT_SHOWGRABHANDLES:
        case DISPID_AMBIENT_SHOWHATCHING:
            result->vt = VT_BOOL;
            result->boolVal = VARIANT_FALSE;
            return S_OK;
        case DISPID_AMBIENT_BACKCOLOR:
            // A COLORREF made by RGB has a zero high byte, so it can be passed unchanged as an OLE
            // colour.
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(ambient_.backColor);
            return S_OK;
        case DISPID_AMBIENT_DISPLAYNAME:
            result->vt = VT_BSTR;
            // The caller owns the new string and frees it with the variant. After Detach the name
            // is empty, which still gives a valid string of length zero.
            result->bstrVal = ::SysAllocStringLen(ambient_.displayName.data(),
                                                  static_cast<UINT>(ambient_.displayName.size()));
            return result->bstrVal ? S_OK : E_OUTOFMEMORY;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    // Private, so that a site can be destroyed only through Release and never lives on the stack.
    ~AxSite() { --g_liveSites; }

    std::atomic<ULONG> refs_{1};
    HWND window_;
    AxAmbient ambient_;
};

// ---------------------------------------------------------------------------------------------

AxHost::AxHost() = default;

AxHost::~AxHost() { Destroy(); }

long AxHost::LiveSites() { return g_liveSites.load(); }

ComPtr<IOleClientSite> AxHost::Site() const { return ComPtr<IOleClientSite>(site_); }

// The site window and the AxSite come first because the control needs both during its set-up. The
// control then gets its client site and its initial state, in an order it can choose, and after
// that its size, its event hook and the activation.
void AxHost::Create(HWND parent, const CLSID& clsid, const RECT& rect,
                    const std::function<void(IUnknown* control)>& beforeActivation) {
    Destroy();
    // A callable and not a string, so that the text need not be built unless something fails.
    const auto what = [&] { return L"Cannot host the control " + GuidText(clsid); };
    if (!parent || !::IsWindow(parent)) throw KioskError(what() + L": no parent window");
    RegisterSiteClass();

    // WS_CLIPCHILDREN keeps the background fill from painting over the control's window.
    window_ = ::CreateWindowExW(0, kSiteClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                                nullptr, ::GetModuleHandleW(nullptr), nullptr);
    // Nothing needs undoing here: the window was not created and the site does not exist yet.
    if (!window_) ThrowOleError(what(), HRESULT_FROM_WIN32(::GetLastError()));
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, static_cast<LONG_PTR>(ambient_.backColor));
    site_ = new AxSite(window_, ambient_);

    // From here on a failure leaves a half-built host, so everything, including an exception from
    // the callback, passes through the cleanup below.
    try {
        CheckHr(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control_.put_void()), what);
        CheckHr(control_.As(oleObject_), what, L"IOleObject");

        // If the status call fails, misc stays zero and the usual order applies: InitNew first,
        // then SetClientSite.
        DWORD misc = 0;
        oleObject_->GetMiscStatus(DVASPECT_CONTENT, &misc);
        IOleClientSite* clientSite = static_cast<IOleClientSite*>(site_);
        // A control with this flag wants its client site, and so the ambient properties, before
        // its state is initialised.
        const bool siteFirst = (misc & OLEMISC_SETCLIENTSITEFIRST) != 0;
        if (siteFirst) CheckHr(oleObject_->SetClientSite(clientSite), what, L"SetClientSite");

        ComPtr<IPersistStreamInit> streamInit;
        ComPtr<IPersistPropertyBag> propertyBag;
        // A new control must start from a defined state. The stream interface is preferred, the
        // property bag is the second choice, and a control with neither simply goes on.
        if (SUCCEEDED(control_.As(streamInit)))
            CheckHr(streamInit->InitNew(), what, L"InitNew");
        else if (SUCCEEDED(control_.As(propertyBag)))
            CheckHr(propertyBag->InitNew(), what, L"InitNew");

        if (!siteFirst) CheckHr(oleObject_->SetClientSite(clientSite), what, L"SetClientSite");

        SIZEL extent = PixelsToHimetric(rect);
        oleObject_->SetExtent(DVASPECT_CONTENT, &extent);  // advisory: many controls size themselves

        if (beforeActivation) beforeActivation(control_.get());
        RECT local = LocalRect(rect);
        CheckHr(oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, clientSite, 0, window_, &local), what,
                L"in-place activation");
        // The result is not checked because inPlace_ may stay null; the later uses test it first.
        control_.As(inPlace_);
        // In-place activation has shown the control already; a control without the verb is fine.
        const HRESULT shown = oleObject_->DoVerb(OLEIVERB_SHOW, nullptr, clientSite, 0, window_, &local);
        if (shown != E_NOTIMPL && shown != OLEOBJ_E_INVALIDVERB) CheckHr(shown, what, L"show");

        if (inPlace_) inPlace_->SetObjectRects(&local, &local);
    } catch (...) {
        Destroy();
        throw;
    }
}

// Moves the window in the parent's coordinates, then sizes the control in the window's own. If the
// second step throws, the window has already moved.
void AxHost::Move(const RECT& rect) {
    if (!window_) throw KioskError(L"No control is hosted");
    // The flags leave the stacking order and the active window as they are, so a move does not
    // bring the kiosk forward.
    if (!::SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                        SWP_NOZORDER | SWP_NOACTIVATE)) {
        ThrowOleError(L"Cannot move the control window", HRESULT_FROM_WIN32(::GetLastError()));
    }
    if (inPlace_) {
        RECT local = LocalRect(rect);
        CheckHr(inPlace_->SetObjectRects(&local, &local), L"Cannot size the control");
    }
}

void AxHost::Show(bool visible) {
    // SW_SHOWNA shows the window without activating it. Without a window the call does nothing.
    if (window_) ::ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
}

// The order matters: the control is deactivated and closed while its site and window still exist,
// then cut off from the site, and only then released. Each step tests its pointer, so this also
// cleans up after a Create that stopped halfway.
void AxHost::Destroy() noexcept {
    if (inPlace_) inPlace_->InPlaceDeactivate();
    if (oleObject_) {
        oleObject_->Close(OLECLOSE_NOSAVE);
        oleObject_->SetClientSite(nullptr);
    }
    inPlace_.reset();
    oleObject_.reset();
    control_.reset();
    if (site_) {
        // Detach must come before Release, since the control may hold references that keep the
        // site alive with a window that is about to go.
        site_->Detach();
        site_->Release();
        site_ = nullptr;
    }
    // Destroyed last, so that the control could still use its parent window while closing.
    if (window_) {
        ::DestroyWindow(window_);
        window_ = nullptr;
    }
}

CLSID ClsidFromText(const std::wstring& text) {
    CLSID clsid{};
    // Gives the call a null-terminated buffer of its own, while the error text still uses the
    // original.
    std::wstring copy = text;
    CheckHr(::CLSIDFromString(copy.data(), &clsid), [&] { return L"Invalid class identifier " + text; });
    return clsid;
}

} // namespace kiosk::win
