#include "accessibility/accessible_window.h"

#include <new>
#include <string>

#include "base/system_library.h"

namespace kiosk::win {

namespace {

// oleacc is looked up when a reader first asks: a kiosk that nobody reads never loads it.
using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);

HRESULT Text(const std::wstring& text, BSTR* out) {
    *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT NoText(BSTR* out) {
    *out = nullptr;
    return S_FALSE;
}

void SetChild(VARIANT* v, ReaderChild child) {
    ::VariantInit(v);
    v->vt = VT_I4;
    v->lVal = static_cast<LONG>(child);
}

void SetEmpty(VARIANT* v) { ::VariantInit(v); }

} // namespace

ComPtr<AccessibleWindow> AccessibleWindow::Create(HWND hwnd, IReaderSite& site) {
    auto* object = new (std::nothrow) AccessibleWindow(std::make_shared<Link>(Link{hwnd, &site}));
    return ComPtr<AccessibleWindow>(object, false);
}

LRESULT AccessibleWindow::Answer(WPARAM wParam) {
    static const auto lresultFromObject = SystemFunction<LresultFromObjectFn>(L"oleacc.dll", "LresultFromObject");
    if (!lresultFromObject || !Site()) return 0;
    const LRESULT result = lresultFromObject(kIidAccessible, wParam, static_cast<IAccessible*>(this));
    return result < 0 ? 0 : result; // a failing HRESULT: the system's object answers instead
}

void AccessibleWindow::Disconnect() noexcept {
    link_->site = nullptr;
    link_->hwnd = nullptr;
    // Stubs handed out to other processes let go of the object; their proxies answer
    // CO_E_OBJNOTCONNECTED (or RPC_E_DISCONNECTED) from now on.
    ::CoDisconnectObject(static_cast<IAccessible*>(this), 0);
}

bool AccessibleWindow::ChildOf(const VARIANT& v, ReaderChild& child) {
    if (v.vt == VT_EMPTY) {
        child = ReaderChild::Window;
        return true;
    }
    if (v.vt != VT_I4 || v.lVal < 0 || v.lVal > kReaderChildCount) return false;
    child = static_cast<ReaderChild>(v.lVal);
    return true;
}

HRESULT AccessibleWindow::AskedAbout(const VARIANT& v, ReaderChild& child) const {
    if (!Site()) return CO_E_OBJNOTCONNECTED;
    return ChildOf(v, child) ? S_OK : E_INVALIDARG;
}

// ---- IUnknown

HRESULT AccessibleWindow::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidAccessible)
        *object = static_cast<IAccessible*>(this);
    else if (riid == IID_IEnumVARIANT)
        *object = static_cast<IEnumVARIANT*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG AccessibleWindow::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }

ULONG AccessibleWindow::Release() {
    const LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// ---- IDispatch

HRESULT AccessibleWindow::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT AccessibleWindow::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT AccessibleWindow::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT AccessibleWindow::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

// ---- IAccessible

HRESULT AccessibleWindow::get_accParent(IDispatch** parent) {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!Site()) return CO_E_OBJNOTCONNECTED;
    // The parent is the window's frame, as the system describes it.
    static const auto createStd =
        SystemFunction<CreateStdAccessibleObjectFn>(L"oleacc.dll", "CreateStdAccessibleObject");
    if (!createStd) return S_FALSE;
    return createStd(Hwnd(), OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
}

HRESULT AccessibleWindow::get_accChildCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = 0;
    if (!Site()) return CO_E_OBJNOTCONNECTED;
    *count = kReaderChildCount;
    return S_OK;
}

HRESULT AccessibleWindow::get_accChild(VARIANT child, IDispatch** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    ReaderChild which{};
    if (const HRESULT hr = AskedAbout(child, which); FAILED(hr)) return hr;
    return S_FALSE; // simple elements: the object answers for them
}

HRESULT AccessibleWindow::get_accName(VARIANT child, BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    ReaderChild which{};
    if (const HRESULT hr = AskedAbout(child, which); FAILED(hr)) return hr;
    IReaderSite* site = Site();
    switch (which) {
    case ReaderChild::CallButton: return Text(site->ReaderScreenNow().callName, name);
    case ReaderChild::ConnectionState: return Text(site->ReaderScreenNow().stateText, name);
    case ReaderChild::Window: break;
    }
    wchar_t title[256] = {};
    ::GetWindowTextW(Hwnd(), title, 256);
    return Text(title, name);
}

HRESULT AccessibleWindow::get_accValue(VARIANT child, BSTR* value) {
    if (!value) return E_POINTER;
    *value = nullptr;
    ReaderChild which{};
    if (const HRESULT hr = AskedAbout(child, which); FAILED(hr)) return hr;
    IReaderSite* site = Site();
    // The state is text that readers find under either; the button and the window have no value.
    if (which == ReaderChild::ConnectionState) return Text(site->ReaderScreenNow().stateText, value);
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT AccessibleWindow::get_accDescription(VARIANT child, BSTR* description) {
    if (!description) return E_POINTER;
    *description = nullptr;
    ReaderChild which{};
    if (const HRESULT hr = AskedAbout(child, which); FAILED(hr)) return hr;
    return NoText(description);
}

HRESULT AccessibleWindow::get_accRole(VARIANT child, VARIANT* role) {
    if (!role) return E_POINTER;
    SetEmpty(role);
    ReaderChild which{};
    if (const HRESULT hr = AskedAbout(child, which); FAILED(hr)) return hr;
    role->vt = VT_I4;
    role->lVal = which == ReaderChild::CallButton        ? ROLE_SYSTEM_PUSHBUTTON
                 : which == ReaderChild::ConnectionState ? ROLE_SYSTEM_STATICTEXT
                                                         : ROLE_SYSTEM_CLIENT;
    return S_OK;
}

HRESULT AccessibleWindow::get_accState(VARIANT child, VARIANT* state) {
    if (!state) return E_POINTER;
    SetEmpty(state);
    ReaderChild which{};
    if (const HRESULT hr = AskedAbout(child, which); FAILED(hr)) return hr;
    IReaderSite* site = Site();
    const bool focused = ::GetFocus() == Hwnd();
    LONG flags = 0;
    switch (which) {
    case ReaderChild::Window: flags = STATE_SYSTEM_FOCUSABLE | (focused ? STATE_SYSTEM_FOCUSED : 0); break;
    case ReaderChild::CallButton:
        // The window's keys press the button: it has the focus whenever the window has.
        flags = STATE_SYSTEM_FOCUSABLE | (focused ? STATE_SYSTEM_FOCUSED : 0) |
                (site->ReaderScreenNow().callAvailable ? 0 : STATE_SYSTEM_UNAVAILABLE);
        break;
    case ReaderChild::ConnectionState: flags = STATE_SYSTEM_READONLY; break;
    }
    state->vt = VT_I4;
    state->lVal = flags;
    return S_OK;
}

HRESULT AccessibleWindow::get_accHelp(VARIANT child, BSTR* help) {
    if (!help) return E_POINTER;
    *help = nullptr;
    ReaderChild which{};
    if (const HRESULT hr = AskedAbout(child, which); FAILED(hr)) return hr;
    return NoText(help);
}

HRESULT AccessibleWindow::get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return Site() ? DISP_E_MEMBERNOTFOUND : CO_E_OBJNOTCONNECTED;
}

HRESULT AccessibleWindow::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
    if (!shortcut) return E_POINTER;
    *shortcut = nullptr;
    ReaderChild which{};
    if (const HRESULT hr = AskedAbout(child, which); FAILED(hr)) return hr;
    if (which == ReaderChild::CallButton) return Text(L"Enter", shortcut);
    return NoText(shortcut);
}

HRESULT AccessibleWindow::get_accFocus(VARIANT* child) {
    if (!child) return E_POINTER;
    SetEmpty(child);
    if (!Site()) return CO_E_OBJNOTCONNECTED;
    if (::GetFocus() != Hwnd()) return S_FALSE;
    SetChild(child, ReaderChild::CallButton);
    return S_OK;
}

HRESULT AccessibleWindow::get_accSelection(VARIANT* children) {
    if (!children) return E_POINTER;
    SetEmpty(children);
    return Site() ? S_FALSE : CO_E_OBJNOTCONNECTED;
}

HRESULT AccessibleWindow::get_accDefaultAction(VARIANT child, BSTR* action) {
    if (!action) return E_POINTER;
    *action = nullptr;
    ReaderChild which{};
    if (const HRESULT hr = AskedAbout(child, which); FAILED(hr)) return hr;
    if (which == ReaderChild::CallButton) return Text(L"Press", action);
    return NoText(action);
}

HRESULT AccessibleWindow::accSelect(LONG, VARIANT child) {
    ReaderChild which{};
    if (const HRESULT hr = AskedAbout(child, which); FAILED(hr)) return hr;
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT AccessibleWindow::accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    ReaderChild which{};
    if (const HRESULT hr = AskedAbout(child, which); FAILED(hr)) return hr;
    IReaderSite* site = Site();
    const RECT r = site->ReaderChildRect(which);
    POINT origin{r.left, r.top};
    ::ClientToScreen(Hwnd(), &origin);
    *left = origin.x;
    *top = origin.y;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return S_OK;
}

HRESULT AccessibleWindow::accNavigate(LONG direction, VARIANT start, VARIANT* end) {
    if (!end) return E_POINTER;
    SetEmpty(end);
    ReaderChild from{};
    if (const HRESULT hr = AskedAbout(start, from); FAILED(hr)) return hr;
    const LONG first = static_cast<LONG>(ReaderChild::CallButton), last = kReaderChildCount;
    LONG to = 0;
    if (from == ReaderChild::Window) {
        if (direction == NAVDIR_FIRSTCHILD) to = first;
        if (direction == NAVDIR_LASTCHILD) to = last;
    } else {
        const LONG at = static_cast<LONG>(from);
        if (direction == NAVDIR_NEXT && at < last) to = at + 1;
        if (direction == NAVDIR_PREVIOUS && at > first) to = at - 1;
    }
    if (to == 0) return S_FALSE;
    SetChild(end, static_cast<ReaderChild>(to));
    return S_OK;
}

HRESULT AccessibleWindow::accHitTest(LONG x, LONG y, VARIANT* child) {
    if (!child) return E_POINTER;
    SetEmpty(child);
    IReaderSite* site = Site();
    if (!site) return CO_E_OBJNOTCONNECTED;
    POINT p{x, y};
    ::ScreenToClient(Hwnd(), &p);
    for (ReaderChild c : {ReaderChild::CallButton, ReaderChild::ConnectionState, ReaderChild::Window}) {
        const RECT r = site->ReaderChildRect(c);
        if (::PtInRect(&r, p)) {
            SetChild(child, c);
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT AccessibleWindow::accDoDefaultAction(VARIANT child) {
    ReaderChild which{};
    if (const HRESULT hr = AskedAbout(child, which); FAILED(hr)) return hr;
    IReaderSite* site = Site();
    if (which != ReaderChild::CallButton) return DISP_E_MEMBERNOTFOUND;
    site->ReaderPress();
    return S_OK;
}

HRESULT AccessibleWindow::put_accName(VARIANT, BSTR) { return E_NOTIMPL; }

HRESULT AccessibleWindow::put_accValue(VARIANT, BSTR) { return E_NOTIMPL; }

// ---- IEnumVARIANT

HRESULT AccessibleWindow::Next(ULONG count, VARIANT* items, ULONG* fetched) {
    if (fetched) *fetched = 0;
    if (!items) return E_POINTER;
    if (!Site()) return CO_E_OBJNOTCONNECTED;
    ULONG n = 0;
    for (; n < count && cursor_ < static_cast<ULONG>(kReaderChildCount); ++n, ++cursor_)
        SetChild(&items[n], static_cast<ReaderChild>(cursor_ + 1));
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT AccessibleWindow::Skip(ULONG count) {
    if (!Site()) return CO_E_OBJNOTCONNECTED;
    const ULONG left = static_cast<ULONG>(kReaderChildCount) - cursor_;
    cursor_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
}

HRESULT AccessibleWindow::Reset() {
    if (!Site()) return CO_E_OBJNOTCONNECTED;
    cursor_ = 0;
    return S_OK;
}

HRESULT AccessibleWindow::Clone(IEnumVARIANT** copy) {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    if (!Site()) return CO_E_OBJNOTCONNECTED;
    ComPtr<AccessibleWindow> clone(new (std::nothrow) AccessibleWindow(link_), false);
    if (!clone) return E_OUTOFMEMORY;
    clone->cursor_ = cursor_;
    *copy = static_cast<IEnumVARIANT*>(clone.detach());
    return S_OK;
}

} // namespace kiosk::win
