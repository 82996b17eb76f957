// SimControl as an OLE object: IOleObject and in-place activation, IOleInPlaceObject, IOleControl,
// IPersist*, IViewObject2, and the view window that paints the placeholder.
#include "control.h"

#include <algorithm>

#include "guids.h"
#include "control_parts.h"
#include "module.h"
#include "paint.h"

namespace kiosk::sim {

using namespace control_parts;

// Makes the control embeddable: it gives the host a placeholder window, drawing, extents and
// activation state. DoVerb leads to Activate, which negotiates with the host's in-place site,
// creates the view window and tells the service it is active; InPlaceDeactivate undoes this in
// reverse. The text lines built here from the service's state are painted both by the view window
// and by Draw, and Changed asks for a repaint through whichever route exists. Interface pointers
// kept in members are counted references, released when replaced or on deactivation.
std::vector<std::wstring> SimControl::ViewLines() const {
    const SimService& s = *service_;
    auto orNone = [](const std::wstring& text, const wchar_t* none) {
        return text.empty() ? std::wstring(none) : text;
    };
    return {
        L"Simulated conferencing control",
        L"State: " + StateName(s.State()) + L" (" + std::to_wstring(s.State()) + L")",
        L"Server: " + s.Server() + (s.State() == state::None ? L" (not connected)" : L""),
        L"Account: " + orNone(s.Account(), L"(not logged in)"),
        L"Call: " + orNone(s.Peer(), L"(none)"),
        L"Camera: " + orNone(s.SelectedDevice(Device::Camera), L"(none)"),
        L"Microphone: " + orNone(s.SelectedDevice(Device::Microphone), L"(none)"),
        L"Speaker: " + orNone(s.SelectedDevice(Device::Speaker), L"(none)"),
    };
}

// The two routes are independent: the window exists only while in-place active, while a view sink
// can be set by a host that draws the control itself. RunQueue calls this after each run, since
// events go along with state changes.
void SimControl::Changed() {
    if (view_) InvalidateRect(view_, nullptr, FALSE);
    if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
}

LRESULT CALLBACK SimControl::ViewWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_NCCREATE has stored the pointer, and again once InPlaceDeactivate has cleared
    // it, so painting has to cope without a control.
    auto* self = reinterpret_cast<SimControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    // Claims the background is erased. The paint below copies a full bitmap over the client area,
    // and erasing first would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        HDC memory = CreateCompatibleDC(dc);
        // Made from the window's DC, because a fresh memory DC holds a monochrome bitmap and would
        // yield another. The lower bound of 1 covers an empty client area.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right),
                                                std::max<LONG>(1, client.bottom));
        HGDIOBJ old = SelectObject(memory, bitmap);
        PaintPlaceholder(memory, client, self ? self->ViewLines() : std::vector<std::wstring>{});
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---- IOleObject ----

STDMETHODIMP SimControl::SetClientSite(IOleClientSite* site) {
    // The new site is referenced before the old one is released. If the host passes the same site
    // again, its count cannot fall to zero in between.
    if (site) site->AddRef();
    ReleaseAndClear(site_);
    site_ = site;
    return S_OK;
}

STDMETHODIMP SimControl::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = site_;
    if (site_) site_->AddRef();
    return S_OK;
}

// The save option is ignored, as GetSizeMax reports nothing to store. The window is gone before
// the advise sinks hear of the close.
STDMETHODIMP SimControl::Close(DWORD) {
    InPlaceDeactivate();
    if (adviseHolder_) adviseHolder_->SendOnClose();
    return S_OK;
}

STDMETHODIMP SimControl::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND parent,
                                LPCRECT rect) {
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE: return Activate(activeSite, parent, rect, false);
    case OLEIVERB_UIACTIVATE: return Activate(activeSite, parent, rect, true);
    // Hiding keeps the window and the in-place state, so a later show verb takes the short path in
    // Activate and just makes it visible.
    case OLEIVERB_HIDE:
        UIDeactivate();
        if (view_) ShowWindow(view_, SW_HIDE);
        return S_OK;
    default:
        // An unknown positive verb acts like the primary one but reports OLEOBJ_S_INVALIDVERB, a
        // success code. Other negative verbs, such as OLEIVERB_OPEN, are refused without
        // activating.
        if (verb > 0) {
            const HRESULT hr = Activate(activeSite, parent, rect, false);
            return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
        }
        return E_NOTIMPL;
    }
}

// Activates in place if needed, then adds UI activation when asked. Members that mark the control
// active are set only after the window exists, so each earlier failure must give back what it took
// from the site.
HRESULT SimControl::Activate(IOleClientSite* activeSite, HWND parentHint, LPCRECT rectHint,
                             bool ui) {
    if (!inPlaceActive_) {
        // The site given with the verb wins over the stored one for this activation, but does not
        // replace it.
        IOleClientSite* site = activeSite ? activeSite : site_;
        IOleInPlaceSite* inPlaceSite = nullptr;
        if (site) site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlaceSite));
        HWND parent = parentHint;
        // The position comes from the site's window context if that call succeeds, else from the
        // caller's rectangle, else it is 640 by 480 at the origin.
        RECT position = rectHint ? *rectHint : RECT{0, 0, 640, 480};
        if (inPlaceSite) {
            if (inPlaceSite->CanInPlaceActivate() != S_OK) {
                // OnInPlaceActivate has not been called yet, so only the reference is returned.
                // The later failures must also call OnInPlaceDeactivate to balance it.
                inPlaceSite->Release();
                return E_FAIL;
            }
            inPlaceSite->OnInPlaceActivate();
            HWND siteWindow = nullptr;
            if (SUCCEEDED(inPlaceSite->GetWindow(&siteWindow)) && siteWindow) parent = siteWindow;
            OLEINPLACEFRAMEINFO frameInfo{};
            frameInfo.cb = sizeof frameInfo;
            RECT pos{}, clip{};
            IOleInPlaceFrame* frame = nullptr;
            IOleInPlaceUIWindow* document = nullptr;
            if (SUCCEEDED(inPlaceSite->GetWindowContext(&frame, &document, &pos, &clip, &frameInfo)))
                position = pos;
            frame_ = frame;
            document_ = document;
        }
        if (!parent) {
            if (inPlaceSite) {
                inPlaceSite->OnInPlaceDeactivate();
                inPlaceSite->Release();
            }
            ReleaseAndClear(frame_);
            ReleaseAndClear(document_);
            return E_UNEXPECTED;
        }
        // The window is created without WS_VISIBLE and shown further down. Passing this lets
        // WM_NCCREATE tie the window to the control.
        view_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                position.left, position.top, position.right - position.left,
                                position.bottom - position.top, parent, nullptr, ModuleInstance(),
                                this);
        if (!view_) {
            if (inPlaceSite) {
                inPlaceSite->OnInPlaceDeactivate();
                inPlaceSite->Release();
            }
            ReleaseAndClear(frame_);
            ReleaseAndClear(document_);
            return E_FAIL;
        }
        position_ = position;
        // The reference from QueryInterface moves into the member; InPlaceDeactivate releases it.
        inPlaceSite_ = inPlaceSite;
        inPlaceActive_ = true;
        trace_.Write({{"activated", true},
                      {"width", position.right - position.left},
                      {"height", position.bottom - position.top}});
        // From here the service may have events to raise. Outside reentrant mode they wait for the
        // timer armed below, so they arrive from the message loop and not inside the host's call.
        service_->Activated();
        if (service_->GetScenario().reentrant) {
            // Raised from inside the activation: only a sink advised before it hears the start.
            ShowWindow(view_, SW_SHOWNA);
            RunQueue();
        }
        ArmTimer();
    } else if (rectHint) {
        // Already active: the window is moved rather than created again.
        SetObjectRects(rectHint, rectHint);
    }
    ShowWindow(view_, SW_SHOWNA);
    if (ui && !uiActive_) {
        uiActive_ = true;
        if (inPlaceSite_) inPlaceSite_->OnUIActivate();
        auto* active = static_cast<IOleInPlaceActiveObject*>(this);
        if (frame_) frame_->SetActiveObject(active, kDescription);
        if (document_) document_->SetActiveObject(active, kDescription);
        // A null border request tells the frame that the control brings no toolbars of its own.
        if (frame_) frame_->SetBorderSpace(nullptr);
    }
    return S_OK;
}

STDMETHODIMP SimControl::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }

STDMETHODIMP SimControl::SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    // Only the reported size changes; the window is resized through SetObjectRects.
    extent_ = *size;
    return S_OK;
}

STDMETHODIMP SimControl::GetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    *size = extent_;
    return S_OK;
}

STDMETHODIMP SimControl::Advise(IAdviseSink* sink, DWORD* cookie) {
    // The holder is created on first use, so the other advise methods must handle its absence:
    // Unadvise reports no connection, and EnumAdvise succeeds with a null enumerator.
    if (!adviseHolder_ && FAILED(CreateOleAdviseHolder(&adviseHolder_))) return E_OUTOFMEMORY;
    return adviseHolder_->Advise(sink, cookie);
}

STDMETHODIMP SimControl::Unadvise(DWORD cookie) {
    return adviseHolder_ ? adviseHolder_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP SimControl::EnumAdvise(IEnumSTATDATA** e) {
    if (!e) return E_POINTER;
    *e = nullptr;
    return adviseHolder_ ? adviseHolder_->EnumAdvise(e) : S_OK;
}

STDMETHODIMP SimControl::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
              OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
    return S_OK;
}

// ---- IOleInPlaceObject ----

STDMETHODIMP SimControl::GetWindow(HWND* hwnd) {
    if (!hwnd) return E_POINTER;
    *hwnd = view_;
    return view_ ? S_OK : E_FAIL;
}

STDMETHODIMP SimControl::InPlaceDeactivate() {
    if (!inPlaceActive_) return S_OK;
    // Must come first: it needs the frame, document and site pointers that are released below.
    UIDeactivate();
    inPlaceActive_ = false;
    if (view_) {
        // Messages sent while the window is being destroyed then find no control.
        SetWindowLongPtrW(view_, GWLP_USERDATA, 0);
        DestroyWindow(view_);
        view_ = nullptr;
    }
    ReleaseAndClear(frame_);
    ReleaseAndClear(document_);
    if (inPlaceSite_) {
        IOleInPlaceSite* site = inPlaceSite_;
        // Cleared before the call out, so a site that calls back into deactivation cannot cause a
        // second release.
        inPlaceSite_ = nullptr;
        site->OnInPlaceDeactivate();
        site->Release();
    }
    trace_.Write({{"activated", false}});
    return S_OK;
}

STDMETHODIMP SimControl::UIDeactivate() {
    if (!uiActive_) return S_OK;
    // Cleared before the host is called, so a nested call returns at once.
    uiActive_ = false;
    if (frame_) frame_->SetActiveObject(nullptr, nullptr);
    if (document_) document_->SetActiveObject(nullptr, nullptr);
    if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(FALSE);
    return S_OK;
}

STDMETHODIMP SimControl::SetObjectRects(LPCRECT pos, LPCRECT) {
    if (!pos) return E_POINTER;
    position_ = *pos;
    // Extents are in hundredths of a millimetre, at 96 pixels per inch: 480 pixels become 480 *
    // 2540 / 96 = 12700. The clip rectangle is not used.
    extent_ = {PixelsToHimetric(pos->right - pos->left), PixelsToHimetric(pos->bottom - pos->top)};
    if (view_)
        MoveWindow(view_, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top, TRUE);
    Changed();
    return S_OK;
}

// ---- IOleControl ----

STDMETHODIMP SimControl::GetControlInfo(CONTROLINFO* info) {
    if (!info) return E_POINTER;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

STDMETHODIMP SimControl::FreezeEvents(BOOL freeze) {
    // Freezes nest: two freezes and one thaw leave 1, still frozen. A surplus thaw stays at 0; at
    // -1 it would cancel the next freeze.
    freezeCount_ = std::max(0, freezeCount_ + (freeze ? 1 : -1));
    if (freezeCount_ == 0) ArmTimer();
    return S_OK;
}

// ---- IPersist* ----

STDMETHODIMP SimControl::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = kClsid;
    return S_OK;
}

STDMETHODIMP SimControl::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = 0;
    return S_OK;
}

// ---- IViewObject2 ----

STDMETHODIMP SimControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawDc,
                              LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                              ULONG_PTR) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!drawDc || !bounds) return E_INVALIDARG;
    const RECT area{bounds->left, bounds->top, bounds->right, bounds->bottom};
    // Needs no window, so a host can draw the control before it is activated.
    PaintPlaceholder(drawDc, area, ViewLines());
    return S_OK;
}

STDMETHODIMP SimControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    // Same order as in SetClientSite, for a sink set twice. A null sink ends the notifications.
    if (sink) sink->AddRef();
    ReleaseAndClear(viewSink_);
    viewSink_ = sink;
    viewAspects_ = aspects;
    viewFlags_ = flags;
    return S_OK;
}

STDMETHODIMP SimControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    // Each output is optional, and the sink is returned with a reference of its own.
    if (aspects) *aspects = viewAspects_;
    if (flags) *flags = viewFlags_;
    if (sink) {
        *sink = viewSink_;
        if (viewSink_) viewSink_->AddRef();
    }
    return S_OK;
}

STDMETHODIMP SimControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    return GetExtent(aspect, size);
}

} // namespace kiosk::sim
