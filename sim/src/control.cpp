// SimControl's lifetime: construction (scenario, service, hidden timer window), destruction and
// IUnknown. The interfaces live in control_dispatch.cpp, control_ole.cpp and control_events.cpp.
#include "control.h"

#include "guids.h"
#include "base/kiosk_error.h"
#include "control_parts.h"
#include "module.h"
#include "util.h"

namespace kiosk::sim {

using namespace control_parts;

namespace {

// An existing class of the same name counts as success, because each further control in the module
// registers the same classes again.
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

} // namespace

void UnregisterWindowClasses() {
    UnregisterClassW(kTimerClass, ModuleInstance());
    UnregisterClassW(kViewClass, ModuleInstance());
}

// A scenario error does not stop construction: it is written to the trace and the debug output,
// and the control runs with the scenario that LoadScenario returned.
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
    // HWND_MESSAGE makes a message-only window, which is never visible. The last argument hands
    // this object to the window procedure through the creation message.
    timerWindow_ = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   ModuleInstance(), this);
    if (!timerWindow_) throw KioskError(L"Cannot create the control's timer window");
    if (!inbox_.empty()) SetTimer(timerWindow_, kInboxTimer, kInboxPeriod, nullptr);

    nlohmann::ordered_json line = {{"created", ToUtf8(kProgId)},
                                   {"tickOrigin", TraceOrigin()},
                                   {"scenario", ToUtf8(source)}};
    if (!scenarioError.empty()) line["scenarioError"] = ToUtf8(scenarioError);
    if (!inbox_.empty()) line["inboxFolder"] = ToUtf8(inbox_);
    trace_.Write(line);
    if (!scenarioError.empty()) OutputDebugStringW((L"VeltraneParlexSim: " + scenarioError).c_str());
    // Pairs with ObjectDestroyed in the destructor. It stands last because a constructor that
    // throws gets no destructor call to balance the count.
    ObjectCreated();
}

// Runs from Release when the last reference goes. The windows go first and then the references
// held on the host's objects.
SimControl::~SimControl() {
    if (timerWindow_) {
        // The user data is cleared before DestroyWindow, which sends messages to the window
        // procedure while this object is already being torn down.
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
    // Each interface base has its own address, so the cast chooses which pointer the caller gets.
    // IUnknown must give the same pointer on every query, since COM compares it to decide object
    // identity, so it always goes through IDispatch.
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
    // The returned pointer carries a reference that the caller must release.
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) SimControl::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

// The count is kept in a local because refs_ no longer exists after the delete. refs_ starts at 1,
// so whoever creates the object owns the first reference. EventPoint forwards here too, so a held
// connection point keeps the whole control alive.
STDMETHODIMP_(ULONG) SimControl::Release() {
    const LONG count = InterlockedDecrement(&refs_);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

} // namespace kiosk::sim
