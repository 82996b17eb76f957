#include "control.h"

#include <algorithm>
#include <utility>

#include "guids.h"
#include "base/kiosk_error.h"
#include "module.h"
#include "paint.h"
#include "util.h"

namespace kiosk::sim {

namespace {

constexpr wchar_t kTimerClass[] = L"VeltraneParlexSimTimer";
constexpr wchar_t kViewClass[] = L"VeltraneParlexSimView";
constexpr UINT_PTR kQueueTimer = 1;
constexpr UINT_PTR kInboxTimer = 2;
constexpr UINT kInboxPeriod = 100;

enum class Kind { Method, Property };

struct Member {
    const wchar_t* name;
    DISPID id;
    UINT args;
    bool returnsText;
    Kind kind;
};

constexpr Member kMembers[] = {
    {L"Camera", 6, 0, true, Kind::Property},
    {L"Microphone", 10, 0, true, Kind::Property},
    {L"Speaker", 11, 0, true, Kind::Property},
    {L"connectToServer", 101, 1, false, Kind::Method},
    {L"login", 102, 2, false, Kind::Method},
    {L"getContactDetails", 103, 1, false, Kind::Method},
    {L"getAbook", 104, 0, false, Kind::Method},
    {L"call", 105, 1, false, Kind::Method},
    {L"hangUp", 106, 0, false, Kind::Method},
    {L"accept", 107, 0, false, Kind::Method},
    {L"acceptPodiumInvite", 108, 0, false, Kind::Method},
    {L"allowRecord", 109, 0, false, Kind::Method},
    {L"setSettings", 110, 1, false, Kind::Method},
    {L"sendMessage", 111, 2, true, Kind::Method},
    {L"XGetCameraList", 112, 0, true, Kind::Method},
    {L"XGetSpeakerList", 113, 0, true, Kind::Method},
    {L"XGetMicList", 114, 0, true, Kind::Method},
    {L"XDeselectCamera", 115, 0, false, Kind::Method},
    {L"XDeselectSpeaker", 116, 0, false, Kind::Method},
    {L"XDeselectMic", 117, 0, false, Kind::Method},
};

const Member* FindMember(DISPID id) {
    for (const auto& m : kMembers)
        if (m.id == id) return &m;
    return nullptr;
}

Device DeviceOf(DISPID id) {
    switch (id) {
    case 6: case 112: case 115: return Device::Camera;
    case 10: case 114: case 117: return Device::Microphone;
    default: return Device::Speaker;
    }
}

void EnsureWindowClass(const wchar_t* name, WNDPROC proc, HBRUSH background) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = ModuleInstance();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw KioskError(L"Cannot register the window class " + std::wstring(name));
}

template <class T>
void ReleaseAndClear(T*& p) {
    if (p) {
        T* old = p;
        p = nullptr;
        old->Release();
    }
}

LONG PixelsToHimetric(LONG pixels) { return MulDiv(pixels, 2540, 96); }

HRESULT Fail(EXCEPINFO* excep, const std::wstring& text) {
    if (excep) {
        *excep = EXCEPINFO{};
        excep->scode = E_FAIL;
        excep->bstrSource = SysAllocString(kProgId);
        excep->bstrDescription = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    return DISP_E_EXCEPTION;
}

} // namespace

void UnregisterWindowClasses() {
    UnregisterClassW(kTimerClass, ModuleInstance());
    UnregisterClassW(kViewClass, ModuleInstance());
}

SimControl::SimControl() : trace_(ToWindowsPath(EnvironmentText(L"VELTRANE_SIM_TRACE"))) {
    std::wstring source;
    std::wstring scenarioError;
    Scenario scenario = LoadScenario(ModuleFolder(), &source, &scenarioError);
    service_ = std::make_unique<SimService>(std::move(scenario), [] { return GetTickCount64(); });
    inbox_ = ToWindowsPath(EnvironmentText(L"VELTRANE_SIM_INBOX"));
    while (inbox_.size() > 3 && (inbox_.back() == L'\\' || inbox_.back() == L'/')) inbox_.pop_back();
    extent_ = {PixelsToHimetric(640), PixelsToHimetric(480)};

    EnsureWindowClass(kTimerClass, TimerWindowProc, nullptr);
    EnsureWindowClass(kViewClass, ViewWindowProc, nullptr);
    timerWindow_ = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   ModuleInstance(), this);
    if (!timerWindow_) throw KioskError(L"Cannot create the control's timer window");
    if (!inbox_.empty()) SetTimer(timerWindow_, kInboxTimer, kInboxPeriod, nullptr);

    nlohmann::ordered_json line = {{"created", ToUtf8(kProgId)}, {"scenario", ToUtf8(source)}};
    if (!scenarioError.empty()) line["scenarioError"] = ToUtf8(scenarioError);
    if (!inbox_.empty()) line["inboxFolder"] = ToUtf8(inbox_);
    trace_.Write(line);
    if (!scenarioError.empty()) OutputDebugStringW((L"VeltraneParlexSim: " + scenarioError).c_str());
    ObjectCreated();
}

SimControl::~SimControl() {
    if (timerWindow_) {
        SetWindowLongPtrW(timerWindow_, GWLP_USERDATA, 0);
        DestroyWindow(timerWindow_);
    }
    if (view_) {
        SetWindowLongPtrW(view_, GWLP_USERDATA, 0);
        DestroyWindow(view_);
    }
    for (auto& [cookie, sink] : sinks_) sink->Release();
    ReleaseAndClear(frame_);
    ReleaseAndClear(document_);
    ReleaseAndClear(inPlaceSite_);
    ReleaseAndClear(site_);
    ReleaseAndClear(adviseHolder_);
    ReleaseAndClear(viewSink_);
    trace_.Write({{"destroyed", ToUtf8(kProgId)}});
    ObjectDestroyed();
}

// ---- IUnknown ----

STDMETHODIMP SimControl::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidControl)
        *ppv = static_cast<IDispatch*>(this);
    else if (riid == IID_IOleObject)
        *ppv = static_cast<IOleObject*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject)
        *ppv = static_cast<IOleInPlaceObject*>(this);
    else if (riid == IID_IOleInPlaceActiveObject)
        *ppv = static_cast<IOleInPlaceActiveObject*>(this);
    else if (riid == IID_IOleControl)
        *ppv = static_cast<IOleControl*>(this);
    else if (riid == IID_IPersist || riid == IID_IPersistStreamInit)
        *ppv = static_cast<IPersistStreamInit*>(this);
    else if (riid == IID_IPersistPropertyBag)
        *ppv = static_cast<IPersistPropertyBag*>(this);
    else if (riid == IID_IViewObject || riid == IID_IViewObject2)
        *ppv = static_cast<IViewObject2*>(this);
    else if (riid == IID_IConnectionPointContainer)
        *ppv = static_cast<IConnectionPointContainer*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) SimControl::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

STDMETHODIMP_(ULONG) SimControl::Release() {
    const LONG count = InterlockedDecrement(&refs_);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

// ---- IDispatch ----

STDMETHODIMP SimControl::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP SimControl::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

STDMETHODIMP SimControl::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                       DISPID* ids) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    for (const auto& m : kMembers) {
        if (names[0] && EqualsNoCase(m.name, names[0])) {
            ids[0] = m.id;
            // The members take no named arguments.
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP SimControl::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr;
    try {
        hr = CallMember(id, flags, params, result, excep, argErr);
    } catch (const std::exception&) {
        hr = Fail(excep, L"Internal error of the simulated control");
    }
    // A reentrant control raises what is due at once, before the call returns to its host.
    if (service_->GetScenario().reentrant) RunQueue();
    ArmTimer();
    Changed();
    return hr;
}

HRESULT SimControl::CallMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* excep, UINT* argErr) {
    const Member* member = FindMember(id);
    if (!member) return DISP_E_MEMBERNOTFOUND;
    const UINT argc = params ? params->cArgs : 0;
    const UINT named = params ? params->cNamedArgs : 0;
    bool put = false;
    if (member->kind == Kind::Property) {
        if ((flags & DISPATCH_PROPERTYGET) && argc == 0) {
            put = false;
        } else if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (argc != 1) return DISP_E_BADPARAMCOUNT;
            if (named > 1 || (named == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
                return DISP_E_PARAMNOTFOUND;
            put = true;
        } else {
            return (flags & DISPATCH_PROPERTYGET) ? DISP_E_BADPARAMCOUNT : DISP_E_MEMBERNOTFOUND;
        }
    } else {
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        if (named != 0) return DISP_E_NONAMEDARGS;
        if (argc != member->args) return DISP_E_BADPARAMCOUNT;
    }

    // Arguments in documented order (rgvarg holds them reversed).
    std::vector<std::wstring> args;
    for (UINT i = 0; i < argc; ++i) {
        const UINT slot = argc - 1 - i;
        const VARIANT* v = &params->rgvarg[slot];
        if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
        BSTR text = nullptr;
        if (v->vt == VT_BSTR)
            text = v->bstrVal;
        else if (v->vt == (VT_BSTR | VT_BYREF) && v->pbstrVal)
            text = *v->pbstrVal;
        else {
            if (argErr) *argErr = slot;
            return DISP_E_TYPEMISMATCH;
        }
        args.emplace_back(text ? text : L"", text ? SysStringLen(text) : 0);
    }

    nlohmann::ordered_json line = {{"call", ToUtf8(member->name)}};
    if (member->kind == Kind::Property) line["access"] = put ? "put" : "get";
    auto traced = nlohmann::ordered_json::array();
    for (size_t i = 0; i < args.size(); ++i)
        traced.push_back(id == 102 && i == 1 ? std::string("<hidden>") : ToUtf8(args[i]));
    line["args"] = traced;
    if (id == 102) line["passwordOk"] = service_->CredentialsMatch(args[0], args[1]);

    const Scenario& scenario = service_->GetScenario();
    const std::wstring memberKey = AsciiLower(member->name);
    const auto fail = scenario.fail.find(memberKey);
    const auto times = scenario.failTimes.find(memberKey);
    if (fail != scenario.fail.end() &&
        (times == scenario.failTimes.end() || failedCalls_[memberKey] < times->second)) {
        ++failedCalls_[memberKey];
        line["failed"] = ToUtf8(fail->second);
        trace_.Write(line);
        return Fail(excep, fail->second);
    }

    std::wstring text;
    try {
        SimService& s = *service_;
        switch (id) {
        case 6: case 10: case 11:
            if (put)
                s.SelectDevice(DeviceOf(id), args[0]);
            else
                text = s.SelectedDevice(DeviceOf(id));
            break;
        case 101: s.ConnectToServer(args[0]); break;
        case 102: s.Login(args[0], args[1]); break;
        case 103: s.GetContactDetails(args[0]); break;
        case 104: s.GetAbook(); break;
        case 105: s.Call(args[0]); break;
        case 106: s.HangUp(); break;
        case 107: s.Accept(); break;
        case 108: case 109: break; // acknowledged only
        case 110: s.SetSettings(args[0]); break;
        case 111: text = s.SendChatMessage(args[0], args[1]); break;
        case 112: case 113: case 114: text = s.DeviceListText(DeviceOf(id)); break;
        case 115: case 116: case 117: s.SelectDevice(DeviceOf(id), L""); break;
        default: return DISP_E_MEMBERNOTFOUND;
        }
    } catch (const KioskError& e) {
        line["failed"] = ToUtf8(e.message());
        trace_.Write(line);
        return Fail(excep, e.message());
    }
    const std::wstring note = service_->TakeNote();
    if (!note.empty()) line["note"] = ToUtf8(note);
    const bool hasResult = member->returnsText && !put;
    if (hasResult) line["result"] = ToUtf8(text);
    trace_.Write(line);

    if (result) {
        VariantInit(result);
        if (hasResult) {
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        }
    }
    return S_OK;
}

// ---- events ----

void SimControl::RaiseToSinks(const SimEvent& event) {
    const std::wstring name = EventName(event.dispid);
    trace_.Write({{"event", ToUtf8(name)},
                  {"dispid", event.dispid},
                  {"args", Trace::Args(event.args)},
                  {"sinks", sinks_.size()}});
    if (sinks_.empty()) return;

    std::vector<VARIANT> vars(event.args.size());
    for (size_t i = 0; i < event.args.size(); ++i) {
        VARIANT& v = vars[event.args.size() - 1 - i]; // reversed, as Invoke expects
        VariantInit(&v);
        const EventArg& arg = event.args[i];
        if (const auto* n = std::get_if<std::int32_t>(&arg)) {
            v.vt = VT_I4;
            v.lVal = *n;
        } else if (const auto* u = std::get_if<std::uint64_t>(&arg)) {
            v.vt = VT_UI8;
            v.ullVal = *u;
        } else if (const auto* b = std::get_if<bool>(&arg)) {
            v.vt = VT_BOOL;
            v.boolVal = *b ? VARIANT_TRUE : VARIANT_FALSE;
        } else {
            const auto& s = std::get<std::wstring>(arg);
            v.vt = VT_BSTR;
            v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        }
    }
    DISPPARAMS params{vars.data(), nullptr, static_cast<UINT>(vars.size()), 0};

    // A handler may unadvise or advise; call the sinks known now.
    std::vector<IDispatch*> sinks;
    for (auto& [cookie, sink] : sinks_) {
        sink->AddRef();
        sinks.push_back(sink);
    }
    for (IDispatch* sink : sinks) {
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO excep{};
        UINT argErr = 0;
        const HRESULT hr = sink->Invoke(event.dispid, IID_NULL, 0, DISPATCH_METHOD, &params,
                                        &result, &excep, &argErr);
        VariantClear(&result);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        if (FAILED(hr))
            trace_.Write({{"event", ToUtf8(name)}, {"sinkError", static_cast<unsigned long>(hr)}});
        sink->Release();
    }
    for (auto& v : vars) VariantClear(&v);
}

void SimControl::RunQueue() {
    const bool reentrant = service_->GetScenario().reentrant;
    if ((raising_ && !reentrant) || freezeCount_ > 0) {
        // Inside a handler's own message loop, or frozen by the host: try again later.
        SetTimer(timerWindow_, kQueueTimer, 50, nullptr);
        return;
    }
    AddRef(); // a handler may release the last reference of the host
    const bool outer = std::exchange(raising_, true);
    try {
        service_->RunDue([this](const SimEvent& e) { RaiseToSinks(e); });
    } catch (const std::exception&) {
    }
    raising_ = outer;
    ArmTimer();
    Changed();
    Release();
}

void SimControl::ArmTimer() {
    if (!timerWindow_) return;
    const auto due = service_->NextDue();
    if (!due) {
        KillTimer(timerWindow_, kQueueTimer);
        return;
    }
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG wait = *due > now ? *due - now : 0;
    SetTimer(timerWindow_, kQueueTimer,
             static_cast<UINT>(std::clamp<ULONGLONG>(wait, USER_TIMER_MINIMUM, 0x7FFFFFFF)),
             nullptr);
}

void SimControl::PollInbox() {
    if ((raising_ && !service_->GetScenario().reentrant) || inbox_.empty()) return;
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((inbox_ + L"\\*.json").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.size() > 5 &&
            EqualsNoCase(name.substr(name.size() - 5), L".json"))
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());

    for (const auto& name : names) {
        const std::wstring path = inbox_ + L"\\" + name;
        const std::wstring taken = path + L".taken";
        // Claiming by renaming fails while a writer still holds the file; the next poll retries.
        if (!MoveFileExW(path.c_str(), taken.c_str(), 0)) continue;
        try {
            service_->ApplyInbox(ReadFileBytes(taken));
            DeleteFileW(taken.c_str());
            trace_.Write({{"inbox", ToUtf8(name)}});
        } catch (const KioskError& e) {
            MoveFileExW(taken.c_str(), (path + L".bad").c_str(), MOVEFILE_REPLACE_EXISTING);
            trace_.Write({{"inbox", ToUtf8(name)}, {"error", ToUtf8(e.message())}});
        }
    }
    RunQueue();
}

LRESULT CALLBACK SimControl::TimerWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (msg == WM_TIMER) {
        auto* self = reinterpret_cast<SimControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) return 0;
        try {
            if (wp == kQueueTimer)
                self->RunQueue();
            else if (wp == kInboxTimer)
                self->PollInbox();
        } catch (const std::exception&) {
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---- view ----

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

void SimControl::Changed() {
    if (view_) InvalidateRect(view_, nullptr, FALSE);
    if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
}

LRESULT CALLBACK SimControl::ViewWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<SimControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right),
                                                std::max<LONG>(1, client.bottom));
        HGDIOBJ old = SelectObject(memory, bitmap);
        PaintPlaceholder(memory, client, self ? self->ViewLines() : std::vector<std::wstring>{});
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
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
    case OLEIVERB_HIDE:
        UIDeactivate();
        if (view_) ShowWindow(view_, SW_HIDE);
        return S_OK;
    default:
        if (verb > 0) {
            const HRESULT hr = Activate(activeSite, parent, rect, false);
            return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
        }
        return E_NOTIMPL;
    }
}

HRESULT SimControl::Activate(IOleClientSite* activeSite, HWND parentHint, LPCRECT rectHint,
                             bool ui) {
    if (!inPlaceActive_) {
        IOleClientSite* site = activeSite ? activeSite : site_;
        IOleInPlaceSite* inPlaceSite = nullptr;
        if (site) site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlaceSite));
        HWND parent = parentHint;
        RECT position = rectHint ? *rectHint : RECT{0, 0, 640, 480};
        if (inPlaceSite) {
            if (inPlaceSite->CanInPlaceActivate() != S_OK) {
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
        inPlaceSite_ = inPlaceSite;
        inPlaceActive_ = true;
        trace_.Write({{"activated", true},
                      {"width", position.right - position.left},
                      {"height", position.bottom - position.top}});
        service_->Activated();
        if (service_->GetScenario().reentrant) {
            // Raised from inside the activation: only a sink advised before it hears the start.
            ShowWindow(view_, SW_SHOWNA);
            RunQueue();
        }
        ArmTimer();
    } else if (rectHint) {
        SetObjectRects(rectHint, rectHint);
    }
    ShowWindow(view_, SW_SHOWNA);
    if (ui && !uiActive_) {
        uiActive_ = true;
        if (inPlaceSite_) inPlaceSite_->OnUIActivate();
        auto* active = static_cast<IOleInPlaceActiveObject*>(this);
        if (frame_) frame_->SetActiveObject(active, kDescription);
        if (document_) document_->SetActiveObject(active, kDescription);
        if (frame_) frame_->SetBorderSpace(nullptr);
    }
    return S_OK;
}

STDMETHODIMP SimControl::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }

STDMETHODIMP SimControl::SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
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
    UIDeactivate();
    inPlaceActive_ = false;
    if (view_) {
        SetWindowLongPtrW(view_, GWLP_USERDATA, 0);
        DestroyWindow(view_);
        view_ = nullptr;
    }
    ReleaseAndClear(frame_);
    ReleaseAndClear(document_);
    if (inPlaceSite_) {
        IOleInPlaceSite* site = inPlaceSite_;
        inPlaceSite_ = nullptr;
        site->OnInPlaceDeactivate();
        site->Release();
    }
    trace_.Write({{"activated", false}});
    return S_OK;
}

STDMETHODIMP SimControl::UIDeactivate() {
    if (!uiActive_) return S_OK;
    uiActive_ = false;
    if (frame_) frame_->SetActiveObject(nullptr, nullptr);
    if (document_) document_->SetActiveObject(nullptr, nullptr);
    if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(FALSE);
    return S_OK;
}

STDMETHODIMP SimControl::SetObjectRects(LPCRECT pos, LPCRECT) {
    if (!pos) return E_POINTER;
    position_ = *pos;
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
    PaintPlaceholder(drawDc, area, ViewLines());
    return S_OK;
}

STDMETHODIMP SimControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    if (sink) sink->AddRef();
    ReleaseAndClear(viewSink_);
    viewSink_ = sink;
    viewAspects_ = aspects;
    viewFlags_ = flags;
    return S_OK;
}

STDMETHODIMP SimControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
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

// ---- connection point ----

STDMETHODIMP SimControl::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != kIidEvents) return CONNECT_E_NOCONNECTION;
    *point = &eventPoint_;
    AddRef();
    return S_OK;
}

STDMETHODIMP SimControl::EventPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP SimControl::EventPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = kIidEvents;
    return S_OK;
}

STDMETHODIMP SimControl::EventPoint::GetConnectionPointContainer(
    IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    *container = static_cast<IConnectionPointContainer*>(&owner_);
    owner_.AddRef();
    return S_OK;
}

STDMETHODIMP SimControl::EventPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    IDispatch* dispatch = nullptr;
    if (FAILED(sink->QueryInterface(kIidEvents, reinterpret_cast<void**>(&dispatch))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
        return CONNECT_E_CANNOTCONNECT;
    *cookie = owner_.nextCookie_++;
    owner_.sinks_.emplace_back(*cookie, dispatch);
    owner_.trace_.Write({{"advise", *cookie}});
    owner_.service_->SinkAdvised();
    owner_.ArmTimer();
    return S_OK;
}

STDMETHODIMP SimControl::EventPoint::Unadvise(DWORD cookie) {
    auto& sinks = owner_.sinks_;
    const auto it = std::find_if(sinks.begin(), sinks.end(),
                                 [cookie](const auto& entry) { return entry.first == cookie; });
    if (it == sinks.end()) return CONNECT_E_NOCONNECTION;
    IDispatch* sink = it->second;
    sinks.erase(it);
    owner_.trace_.Write({{"unadvise", cookie}});
    sink->Release();
    return S_OK;
}

} // namespace kiosk::sim
