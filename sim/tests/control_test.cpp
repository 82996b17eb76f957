// The control as a host sees it: created through COM, hosted in place by a minimal OLE site,
// events received on an advised sink, injections through the inbox folder, and the trace file.
#include <windows.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "guids.h"
#include "util.h"

namespace kiosk::sim {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- a minimal host ----

struct Arg {
    // Tells which field holds the value: number for VT_I4 and VT_UI8, text for VT_BSTR. Another
    // type leaves both at their defaults.
    VARTYPE vt = VT_EMPTY;
    long long number = 0;
    std::wstring text;
};

// A copy of one raised event that stays valid after the control has freed its VARIANTs. Text uses
// at(), so a missing argument throws and fails the test instead of reading past the end; Payload
// throws as well when the text is not JSON.
struct Received {
    int dispid;
    std::vector<Arg> args; // documented order
    std::string Text(size_t i) const { return ToUtf8(args.at(i).text); }
    json Payload(size_t i = 0) const { return json::parse(Text(i)); }
};

// Records events in arrival order and passes each on to onEvent. The object belongs to the fixture
// or a test, so Release deletes nothing. The count starts at 1 for that owner, and a return to 1
// shows that the control gave back the references it took.
class Sink final : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIidEvents) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; } // lives in the test
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT*,
                        EXCEPINFO*, UINT*) override {
        // An event has to arrive as a plain method call with positional arguments. Anything else
        // is refused and not recorded, so a test waiting for it runs into its timeout.
        if (riid != IID_NULL || flags != DISPATCH_METHOD || params->cNamedArgs != 0)
            return E_INVALIDARG;
        Received r{static_cast<int>(id), {}};
        // DISPPARAMS holds the arguments last to first. With four arguments i runs 3, 2, 1, 0, and
        // rgvarg[3] is the first documented one.
        for (UINT i = params->cArgs; i-- > 0;) {
            const VARIANT& v = params->rgvarg[i];
            Arg a;
            a.vt = v.vt;
            if (v.vt == VT_I4) a.number = v.lVal;
            if (v.vt == VT_UI8) a.number = static_cast<long long>(v.ullVal);
            if (v.vt == VT_BSTR) a.text.assign(v.bstrVal, SysStringLen(v.bstrVal));
            r.args.push_back(a);
        }
        // Recorded before the handler runs, because the handler may call the control or pump
        // messages and so receive further events, which must come after this one. It is handed the
        // local r, since a reference into the vector would dangle once a nested event made it
        // grow.
        events.push_back(r);
        if (onEvent) onEvent(r);
        return S_OK;
    }

    size_t Count(int dispid) const {
        return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                                 [dispid](const Received& r) { return r.dispid == dispid; }));
    }

    ULONG refs = 1;
    std::vector<Received> events;
    std::function<void(const Received&)> onEvent;
};

// The host's side of in-place activation. It has two COM bases and therefore two IUnknown
// subobjects; QueryInterface answers IID_IUnknown through IOleClientSite each time, so the object
// keeps one identity. Like Sink, it is counted but not deleted by Release.
class Site final : public IOleClientSite, public IOleInPlaceSite {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP SaveObject() override { return S_OK; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    // The out pointer is cleared because COM callers may look at it even after a failure. This
    // host offers no container.
    STDMETHODIMP GetContainer(IOleContainer** c) override { *c = nullptr; return E_NOINTERFACE; }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    // The window given here becomes the parent of the control's own window, which the view test
    // checks with GetParent.
    STDMETHODIMP GetWindow(HWND* h) override { *h = window; return S_OK; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { ++activations; return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // There is no frame or document window to negotiate menus or borders with, so both are null.
    // Position and clip are the same rectangle, so no part of the control is cut off.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
        *frame = nullptr;
        *doc = nullptr;
        *pos = rect;
        *clip = rect;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { ++deactivations; return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    ULONG refs = 1;
    HWND window = nullptr;
    // An area of 640 by 480 (650 - 10 by 500 - 20), placed away from the origin so that a control
    // ignoring its position would be noticed.
    RECT rect{10, 20, 650, 500};
    // Dispose expects this to equal deactivations: whatever was activated must also have been
    // deactivated.
    int activations = 0;
    int deactivations = 0;
};

std::wstring ExeFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path().wstring();
}

// GetModuleHandleW adds no reference. The handle stays good because SetUpTestSuite loads the DLL
// and keeps it loaded.
HMODULE SimModule() { return GetModuleHandleW(L"VeltraneParlexSim.dll"); }

HRESULT CanUnloadNow() {
    using Fn = HRESULT(STDAPICALLTYPE*)();
    // A missing export yields E_FAIL, which matches neither S_OK nor S_FALSE, so the caller's
    // expectation fails instead of the program crashing.
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(SimModule(), "DllCanUnloadNow")));
    return fn ? fn() : E_FAIL;
}

// Pumps messages until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 5000) {
    // The control raises its events from a window timer on this thread, so they arrive only while
    // messages are dispatched; a plain sleep would wait in vain. The condition is tested first, so
    // one that already holds returns without pumping.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > deadline) return false;
        // Wakes for a message, or after 20 ms at the latest, so that conditions no message
        // announces, such as a file appearing, are tested again as well.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        // Empties the queue each time, because the wait above wakes for new input and not for
        // messages that were already seen and left there.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// Fast timings; op1 answers after 50 ms, op3 never.
constexpr char kFastScenario[] = R"({
  "timings": {"startDelay": 20, "connectDelay": 30, "loginDelay": 30, "answerDelay": 50,
              "ringTimeout": 300, "rejectDelay": 30, "reactionDelay": 10},
  "contacts": [
    {"peerId": "op1", "peerDn": "Operator 1", "status": 1, "answerDelay": 50},
    {"peerId": "op2", "peerDn": "Operator 2", "status": 0},
    {"peerId": "op3", "peerDn": "Operator 3", "status": 1, "answers": false},
    {"peerId": "manager", "peerDn": "Manager", "status": 1}
  ]
})";

// What one Invoke produced: value is filled from a BSTR result, error from the exception
// description, and argErr is an index into the reversed argument array.
struct CallResult {
    HRESULT hr = E_FAIL;
    std::wstring value;
    std::wstring error;
    UINT argErr = 0;
};

// Gives each test its own folder, host window, site and sink. The usual order is Create, Host,
// then calls through Call or CallOk paired with WaitEvents or WaitState, and Dispose, which
// TearDown also runs. Inject feeds the inbox and TraceLines reads back the trace. COM must be
// initialised on the thread before Create.
class ControlTest : public testing::Test {
protected:
    // Runs once, before the first test. Registration is what lets CoCreateInstance in Create find
    // the class, and the window class is needed by each SetUp.
    static void SetUpTestSuite() {
        // Register the DLL built beside this program, as regsvr32 would.
        HMODULE dll = LoadLibraryW((ExeFolder() + L"\\VeltraneParlexSim.dll").c_str());
        ASSERT_NE(dll, nullptr);
        using Fn = HRESULT(STDAPICALLTYPE*)();
        auto reg = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
        ASSERT_NE(reg, nullptr);
        ASSERT_EQ(reg(), S_OK);
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SimTestHost";
        RegisterClassW(&wc);
    }

    void SetUp() override {
        static int serial = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id and the serial number keep parallel runs and successive tests apart.
        // Process ids are reused, so a folder left by an earlier run is removed before the new one
        // is made.
        folder_ = fs::path(temp) / (L"parlexsim-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(++serial));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / L"inbox");
        trace_ = folder_ / L"trace.jsonl";
        hostWindow_ = CreateWindowExW(0, L"SimTestHost", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                                      600, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(hostWindow_, nullptr);
        site_.window = hostWindow_;
    }

    void TearDown() override {
        // The control goes first: its window is a child of the host window and would be destroyed
        // along with it while the control was still active.
        Dispose();
        if (hostWindow_) DestroyWindow(hostWindow_);
        // With an error code, remove_all does not throw when a file is still in use, so a leftover
        // folder does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Creates the control with a scenario made of the fast timings plus `overrides`.
    void Create(const json& overrides = json::object()) {
        json scenario = json::parse(kFastScenario);
        // update replaces whole top-level keys. Overriding "timings" with a single entry would
        // drop the other delays, so a test that changes one delay passes a complete, edited copy
        // of the scenario.
        scenario.update(overrides);
        const fs::path file = folder_ / L"scenario.json";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the control is created.
        std::ofstream(file) << scenario.dump();
        // The paths reach the control through the process environment, so they are set before it
        // is created, and again for each new control.
        SetEnvironmentVariableW(L"VELTRANE_SIM_SCENARIO", file.c_str());
        SetEnvironmentVariableW(L"VELTRANE_SIM_INBOX", (folder_ / L"inbox").c_str());
        SetEnvironmentVariableW(L"VELTRANE_SIM_TRACE", trace_.c_str());
        ASSERT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, kIidControl,
                                   reinterpret_cast<void**>(&control_)),
                  S_OK);
    }

    // In-place activation in the site's window, then a sink on the event connection point.
    void Host() {
        // Activation comes before the advise. The reentrant test relies on this order to show a
        // start event that no sink hears.
        IOleObject* ole = nullptr;
        ASSERT_EQ(control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
        ASSERT_EQ(ole->SetClientSite(&site_), S_OK);
        ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site_, 0, hostWindow_, &site_.rect), S_OK);
        ole->Release();
        cookie_ = Advise(sink_);
    }

    // Connects a sink to the event interface and returns the cookie that Unadvise needs. From here
    // on the control holds a reference to the sink, so the sink must outlive the connection.
    DWORD Advise(Sink& sink) {
        IConnectionPointContainer* container = nullptr;
        EXPECT_EQ(control_->QueryInterface(IID_IConnectionPointContainer,
                                           reinterpret_cast<void**>(&container)),
                  S_OK);
        IConnectionPoint* point = nullptr;
        EXPECT_EQ(container->FindConnectionPoint(kIidEvents, &point), S_OK);
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(&sink, &cookie), S_OK);
        point->Release();
        container->Release();
        return cookie;
    }

    // Returns the result instead of expecting success, so that a test can also check how a second
    // Unadvise with the same cookie is refused.
    HRESULT Unadvise(DWORD cookie) {
        IConnectionPointContainer* container = nullptr;
        control_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        IConnectionPoint* point = nullptr;
        container->FindConnectionPoint(kIidEvents, &point);
        const HRESULT hr = point->Unadvise(cookie);
        point->Release();
        container->Release();
        return hr;
    }

    // What a well-behaved host does at the end; then nothing of the control may remain.
    void Dispose() {
        // A test may dispose early to look at what is left; TearDown's later call then finds a
        // null pointer and does nothing.
        if (!control_) return;
        // Zero means no sink was advised, as in tests that create the control without hosting it.
        if (cookie_) {
            EXPECT_EQ(Unadvise(cookie_), S_OK);
        }
        IOleObject* ole = nullptr;
        control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
        // Close runs while the site is still set, so the control can report its deactivation
        // there. Detaching the site first would leave the activation counts below unequal.
        ole->Close(OLECLOSE_NOSAVE);
        ole->SetClientSite(nullptr);
        ole->Release();
        // Zero means that no interface pointer is left anywhere, including those a test fetched
        // itself. A test must therefore release its own pointers before it disposes.
        EXPECT_EQ(control_->Release(), 0u);
        control_ = nullptr;
        EXPECT_EQ(sink_.refs, 1u);
        EXPECT_EQ(site_.refs, 1u);
        EXPECT_EQ(site_.activations, site_.deactivations);
        // S_OK means that the module counts no live objects or locks, which catches leaks the
        // control's own reference count cannot show.
        EXPECT_EQ(CanUnloadNow(), S_OK);
    }

    // GetIDsOfNames takes writable strings, hence the copy. An unknown name fails the expectation
    // and yields DISPID_UNKNOWN.
    DISPID Id(const wchar_t* name) {
        std::wstring copy = name;
        LPOLESTR names[] = {copy.data()};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(control_->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << ToUtf8(name);
        return id;
    }

    // Takes the arguments in documented order and owns them: it reverses them as DISPPARAMS
    // requires and clears them after the call. The VARIANTs are copied bit for bit, so a caller
    // must not free or reuse a BSTR it has passed in.
    CallResult InvokeRaw(DISPID id, WORD flags, std::vector<VARIANT> args) {
        std::reverse(args.begin(), args.end());
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        // Automation requires the new value of a property put to be a named argument with the id
        // DISPID_PROPERTYPUT.
        if (flags == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &put;
            params.cNamedArgs = 1;
        }
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO excep{};
        CallResult r;
        r.hr = control_->Invoke(id, IID_NULL, 0, flags, &params, &result, &excep, &r.argErr);
        if (result.vt == VT_BSTR) r.value.assign(result.bstrVal, SysStringLen(result.bstrVal));
        if (excep.bstrDescription) r.error = excep.bstrDescription;
        VariantClear(&result);
        // The caller of Invoke owns the EXCEPINFO strings. SysFreeString accepts null, so this
        // also holds for calls that raised nothing.
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        for (auto& v : args) VariantClear(&v);
        return r;
    }

    // The caller owns the new string; passing it to InvokeRaw hands it over.
    static VARIANT Bstr(const std::wstring& text) {
        VARIANT v;
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return v;
    }

    // Looks up the id by name for each call, as a late-bound host does, and passes all arguments
    // as strings.
    CallResult Call(const wchar_t* method, std::vector<std::wstring> args = {}) {
        std::vector<VARIANT> vars;
        for (const auto& a : args) vars.push_back(Bstr(a));
        return InvokeRaw(Id(method), DISPATCH_METHOD, vars);
    }

    // Suits the normal mode only. A reentrant control may raise events before the call returns, so
    // those tests use Call instead.
    void CallOk(const wchar_t* method, std::vector<std::wstring> args = {}) {
        const size_t before = sink_.events.size();
        EXPECT_EQ(Call(method, std::move(args)).hr, S_OK) << ToUtf8(method);
        // Never re-entered from inside a call: reactions come later from the timer.
        EXPECT_EQ(sink_.events.size(), before) << ToUtf8(method);
    }

    // Waits for an event and returns the events that arrived from `from` up to it.
    std::vector<Received> WaitEvents(size_t from, int dispid, DWORD timeoutMs = 5000) {
        // The search starts at from, so a mark taken before a call keeps earlier events with the
        // same id from matching. The returned range runs to the end of the list and may include
        // events delivered in the same pump as the match. On a timeout it holds whatever came.
        EXPECT_TRUE(WaitFor(
            [&] {
                for (size_t i = from; i < sink_.events.size(); ++i)
                    if (sink_.events[i].dispid == dispid) return true;
                return false;
            },
            timeoutMs))
            << "no event " << dispid;
        return {sink_.events.begin() + static_cast<long>(from), sink_.events.end()};
    }

    // Waits for the state change to `state` and returns the events up to and with it.
    std::vector<Received> WaitState(size_t from, int state) {
        // Event 3 carries the old and the new state, so argument 1 is compared. For state 3 the
        // event "2,3" matches while "3,4" does not.
        std::vector<Received> got;
        EXPECT_TRUE(WaitFor([&] {
            for (size_t i = from; i < sink_.events.size(); ++i)
                if (sink_.events[i].dispid == 3 && sink_.events[i].args.at(1).number == state) {
                    // The end is one past the match, which leaves out later events and gives tests
                    // an exact list. On a timeout the list stays empty.
                    got.assign(sink_.events.begin() + static_cast<long>(from),
                               sink_.events.begin() + static_cast<long>(i) + 1);
                    return true;
                }
            return false;
        })) << "no change to state " << state;
        return got;
    }

    // Brings a new control to state 3. Each step waits for the event that ends the previous one:
    // start (2), server connected (33), then the change to state 3. The empty server name makes
    // the control use the scenario's server.
    void StartAndLogIn() {
        Host();
        WaitEvents(0, 2);
        CallOk(L"connectToServer", {L""});
        WaitEvents(0, 33);
        CallOk(L"login", {L"kiosk7", L"kiosk7-secret"});
        WaitState(0, 3);
    }

    // Reads the whole file anew each time. A line that is not valid JSON throws and fails the
    // test.
    std::vector<json> TraceLines() {
        std::vector<json> lines;
        std::ifstream in(trace_);
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        return lines;
    }

    // The name matters: the control takes inbox files in name order, whatever order they were
    // written in.
    void Inject(const std::string& name, const std::string& content) {
        // Written aside, then renamed, so the control never sees a half-written file.
        const fs::path aside = folder_ / (name + ".part");
        std::ofstream(aside, std::ios::binary) << content;
        // Both paths lie under folder_, so this is a rename within one volume and the file appears
        // in the inbox complete.
        fs::rename(aside, folder_ / L"inbox" / name);
    }

    // Reduces events to pairs that are easy to compare. Arguments are kept for state changes (3)
    // and login errors (55) only: a change from 2 to 3 becomes {3, "2,3"}, while a login event
    // with its JSON becomes {22, ""}.
    static std::vector<std::pair<int, std::string>> Summary(const std::vector<Received>& events) {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& e : events) {
            std::string text;
            for (const auto& a : e.args) {
                if (!text.empty()) text += ',';
                text += a.vt == VT_BSTR ? ToUtf8(a.text) : std::to_string(a.number);
            }
            out.emplace_back(e.dispid, e.dispid == 3 || e.dispid == 55 ? text : "");
        }
        return out;
    }

    fs::path folder_;
    fs::path trace_;
    HWND hostWindow_ = nullptr;
    Site site_;
    Sink sink_;
    DWORD cookie_ = 0;
    IDispatch* control_ = nullptr;
};

using Events = std::vector<std::pair<int, std::string>>;

TEST_F(ControlTest, RegistrationWritesBothRoots) {
    wchar_t dll[MAX_PATH];
    GetModuleFileNameW(GetModuleHandleW(L"VeltraneParlexSim.dll"), dll, MAX_PATH);
    const std::wstring clsidKey = std::wstring(L"Software\\Classes\\CLSID\\") + kClsidText;
    // Accepts string values only. The text "<missing>" equals none of the expected values, so an
    // absent key shows up plainly in the failure message.
    auto read = [](HKEY root, const std::wstring& key, const wchar_t* name) {
        wchar_t value[1024] = L"";
        DWORD size = sizeof value;
        const LSTATUS status =
            RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size);
        return status == ERROR_SUCCESS ? std::wstring(value) : L"<missing>";
    };
    // Both roots must hold the full set of keys. On Windows, writing the machine-wide root needs
    // an elevated process.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // Windows paths ignore letter case, so the registered path may differ from the loaded
        // module's path in case alone.
        EXPECT_TRUE(EqualsNoCase(read(root, clsidKey + L"\\InprocServer32", nullptr), dll));
        EXPECT_EQ(read(root, clsidKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
        EXPECT_EQ(read(root, clsidKey + L"\\ProgID", nullptr), kProgId);
        EXPECT_EQ(read(root, std::wstring(L"Software\\Classes\\") + kProgId + L"\\CLSID", nullptr),
                  kClsidText);
        // The Control key is a marker and needs no value, so the test opens it instead of reading
        // it.
        HKEY control = nullptr;
        EXPECT_EQ(RegOpenKeyExW(root, (clsidKey + L"\\Control").c_str(), 0, KEY_READ, &control),
                  ERROR_SUCCESS);
        if (control) RegCloseKey(control);
    }
    CLSID fromProgId{};
    EXPECT_EQ(CLSIDFromProgID(kProgId, &fromProgId), S_OK);
    EXPECT_EQ(fromProgId, kClsid);
}

TEST_F(ControlTest, InterfacesShareOneIdentity) {
    Create();
    IUnknown* identity = nullptr;
    ASSERT_EQ(control_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // COM demands that a query for IUnknown gives the same pointer from whichever interface it is
    // made; hosts compare objects that way. Each interface is therefore fetched and asked to lead
    // back to identity.
    const IID supported[] = {kIidControl,          IID_IDispatch,          IID_IOleObject,
                             IID_IOleInPlaceObject, IID_IOleInPlaceActiveObject, IID_IOleControl,
                             IID_IPersistStreamInit, IID_IPersistPropertyBag, IID_IViewObject2,
                             IID_IConnectionPointContainer};
    void* dispatch = nullptr;
    for (const IID& iid : supported) {
        IUnknown* p = nullptr;
        ASSERT_EQ(control_->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK);
        IUnknown* back = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back));
        EXPECT_EQ(back, identity);
        back->Release();
        // The pointer is kept for comparison only. Its reference is released on the next line,
        // while control_ keeps the object alive.
        if (iid == IID_IDispatch) dispatch = p;
        p->Release();
    }
    EXPECT_EQ(dispatch, static_cast<void*>(control_));
    void* none = nullptr;
    EXPECT_EQ(control_->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    IPersistStreamInit* stream = nullptr;
    control_->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&stream));
    EXPECT_EQ(stream->InitNew(), S_OK);
    stream->Release();
    IPersistPropertyBag* bag = nullptr;
    control_->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&bag));
    EXPECT_EQ(bag->InitNew(), S_OK);
    bag->Release();
    identity->Release();
    // With control_ still held, the module must refuse to unload. Dispose checks the opposite
    // after the last release.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
}

TEST_F(ControlTest, StartEventFollowsActivationAndAdvise) {
    // Two full lifetimes in one test: a normal start must raise event 2, a failing one event 5,
    // and in both cases nothing else.
    for (const bool startFail : {false, true}) {
        Create({{"startFail", startFail}});
        Host();
        const int expected = startFail ? 5 : 2;
        WaitEvents(0, expected);
        ASSERT_EQ(sink_.events.size(), 1u);
        EXPECT_EQ(sink_.events[0].dispid, expected);
        // Traced in order: activation, advise, then the event.
        std::vector<std::string> order;
        for (const auto& line : TraceLines()) {
            if (line.contains("activated")) order.push_back("activated");
            if (line.contains("advise")) order.push_back("advise");
            if (line.contains("event")) order.push_back(line["event"]);
        }
        EXPECT_EQ(order, (std::vector<std::string>{"activated", "advise",
                                                   startFail ? "OnXStartFail" : "OnXAfterStart"}));
        // The sink's list and the trace are cleared as well, since the second round searches both
        // from the beginning and would otherwise find the first round's entries.
        Dispose();
        sink_.events.clear();
        fs::remove(trace_);
    }
}

// The reentrant mode raises what a real control may raise at awkward moments: during the
// activation, before a method call returns, and inside a handler's own message loop.
TEST_F(ControlTest, ReentrantControlRaisesInsideActivationCallsAndHandlerLoops) {
    // The whole scenario is edited and passed on, because Create would replace "timings" as a unit
    // and lose the other delays.
    json scenario = json::parse(kFastScenario);
    scenario["reentrant"] = true;
    scenario["timings"]["startDelay"] = 0;
    Create(scenario);
    cookie_ = Advise(sink_); // advised before the activation: hears the start
    IOleObject* ole = nullptr;
    ASSERT_EQ(control_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
    ASSERT_EQ(ole->SetClientSite(&site_), S_OK);
    ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site_, 0, hostWindow_, &site_.rect), S_OK);
    ole->Release();
    ASSERT_EQ(sink_.events.size(), 1u); // raised before DoVerb returned
    EXPECT_EQ(sink_.events[0].dispid, 2);

    ASSERT_EQ(Call(L"connectToServer", {L""}).hr, S_OK);
    // No messages are pumped between the call and this line, so the change from 0 to 1 can only
    // have come before Call returned.
    EXPECT_EQ(Summary({sink_.events.back()}), (Events{{3, "0,1"}})); // inside the call
    WaitEvents(0, 33);
    // Call is used and not CallOk, which would reject the events raised during the call.
    Call(L"login", {L"kiosk7", L"kiosk7-secret"});
    WaitState(0, 3);
    size_t mark = sink_.events.size();
    ASSERT_EQ(Call(L"call", {L"op3"}).hr, S_OK);
    ASSERT_EQ(sink_.events.size(), mark + 1);
    EXPECT_EQ(Summary({sink_.events.back()}), (Events{{3, "3,4"}}));

    // A handler that runs a message loop of its own hears the next event inside it.
    std::vector<std::string> order;
    // Counts how many handlers are waiting in their own loop; each level puts one ">" in front of
    // the recorded text.
    int depth = 0;
    sink_.onEvent = [&](const Received& e) {
        if (e.dispid != 53) return;
        order.push_back(std::string(depth, '>') + e.Text(1));
        if (e.Text(1) != "outer") return;
        ++depth;
        // Pumps inside the handler until the inner event is recorded. If the control held events
        // back while a handler runs, this would time out and the order would be "outer", "outer
        // done", "inner".
        WaitFor([&] { return order.size() >= 2; });
        --depth;
        order.push_back("outer done");
    };
    Inject("001.json", R"({"event": "OnXError", "args": [1, "outer"]})");
    Inject("002.json", R"({"event": "OnXError", "args": [2, "inner"]})");
    EXPECT_TRUE(WaitFor([&] { return order.size() >= 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"outer", ">inner", "outer done"}));
}

TEST_F(ControlTest, ReentrantStartReachesNoSinkAdvisedAfterTheActivation) {
    json scenario = json::parse(kFastScenario);
    scenario["reentrant"] = true;
    scenario["timings"]["startDelay"] = 0;
    Create(scenario);
    Host(); // activation first, advise after: the start is already gone
    // In this mode a call raises what is due before it returns, so a start that was still waiting
    // would reach the sink here.
    Call(L"XGetCameraList");
    EXPECT_EQ(sink_.Count(2), 0u);
    bool traced = false;
    // The trace separates an event that was raised to nobody from one that was never raised: the
    // start must be there, with a sink count of 0.
    for (const auto& line : TraceLines())
        if (line.contains("event") && line["event"] == "OnXAfterStart") traced = line["sinks"] == 0;
    EXPECT_TRUE(traced);
}

// Follows one session through its states: 0 to 1 on connecting, 1 to 2 to 3 on logging in, 3 to 4
// to 5 on calling, and 5 back to 3 on hanging up. A mark before each step makes the expected lists
// exact, so an extra or misplaced event fails the test.
TEST_F(ControlTest, SessionConnectsLogsInCallsAndHangsUp) {
    Create();
    Host();
    WaitEvents(0, 2);

    size_t mark = sink_.events.size();
    CallOk(L"connectToServer", {L""});
    auto got = WaitEvents(mark, 33);
    ASSERT_EQ(Summary(got), (Events{{3, "0,1"}, {33, ""}}));
    EXPECT_EQ(got[1].Payload()["server"], "demo.veltrane.test");

    mark = sink_.events.size();
    CallOk(L"login", {L"kiosk7", L"kiosk7-secret"});
    got = WaitState(mark, 3);
    ASSERT_EQ(Summary(got), (Events{{3, "1,2"}, {22, ""}, {3, "2,3"}}));
    // The bare user name comes back with the server's host added.
    EXPECT_EQ(got[1].Payload()["peerId"], "kiosk7@demo.veltrane.test");

    mark = sink_.events.size();
    CallOk(L"getAbook");
    got = WaitEvents(mark, 6);
    // Fetching the address book changes no state, so the update is the only event.
    ASSERT_EQ(got.size(), 1u);
    const json abook = got[0].Payload();
    EXPECT_EQ(abook["event"], "onAbookUpdate");
    // A map makes the comparison independent of the order in which the contacts are listed.
    std::map<std::string, int> statuses;
    for (const auto& entry : abook["abook"]) statuses[entry["peerId"]] = entry["status"];
    EXPECT_EQ(statuses, (std::map<std::string, int>{{"op1@demo.veltrane.test", 1},
                                                    {"op2@demo.veltrane.test", 0},
                                                    {"op3@demo.veltrane.test", 1},
                                                    {"manager@demo.veltrane.test", 1}}));

    mark = sink_.events.size();
    CallOk(L"call", {L"op1"});
    // op1 answers after 50 ms, so state 5 arrives well within the wait. State 4 is the time spent
    // ringing.
    got = WaitState(mark, 5);
    ASSERT_EQ(Summary(got), (Events{{3, "3,4"}, {10, ""}, {3, "4,5"}}));
    EXPECT_EQ(got[1].Payload()["peerId"], "op1@demo.veltrane.test");

    mark = sink_.events.size();
    CallOk(L"hangUp");
    got = WaitState(mark, 3);
    EXPECT_EQ(Summary(got), (Events{{11, ""}, {3, "5,3"}}));
}

TEST_F(ControlTest, WrongCredentialsGiveLoginError3) {
    // One known user with a wrong password and one unknown user with a valid password; both must
    // give the same code, 3.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {{L"kiosk7", L"wrong"},
                                                              {L"nobody", L"kiosk7-secret"}};
    Create();
    Host();
    WaitEvents(0, 2);
    CallOk(L"connectToServer", {L"demo.veltrane.test"});
    WaitEvents(0, 33);
    for (const auto& [user, password] : cases) {
        const size_t mark = sink_.events.size();
        CallOk(L"login", {user, password});
        // A refused login falls back to state 1, not 0, so the second case can log in without
        // connecting again. The mark leaves out the earlier change "0,1", which would also match
        // state 1.
        EXPECT_EQ(Summary(WaitState(mark, 1)), (Events{{3, "1,2"}, {55, "3"}, {3, "2,1"}}));
    }
}

TEST_F(ControlTest, HandlersMayCallBackIntoTheControl) {
    Create();
    // Each step is started from inside the handler of the event before it: start (2) connects,
    // connected (33) logs in, login (22) asks for the address book.
    sink_.onEvent = [this](const Received& e) {
        if (e.dispid == 2) Call(L"connectToServer", {L""});
        if (e.dispid == 33) Call(L"login", {L"kiosk7", L"kiosk7-secret"});
        if (e.dispid == 22) Call(L"getAbook");
    };
    Host();
    WaitEvents(0, 6);
    std::vector<int> order;
    for (const auto& e : sink_.events) order.push_back(e.dispid);
    // The address book (6) comes after the last state change (3), although it was requested in the
    // handler of 22: the request is queued behind the change that was already pending.
    EXPECT_EQ(order, (std::vector<int>{2, 3, 33, 3, 22, 3, 6}));
}

TEST_F(ControlTest, FailingMethodsRaiseDispatchExceptions) {
    Create({{"fail", {{"call", "Operator line is broken"}, {"sendMessage", "Chat is down"}}}});
    StartAndLogIn();
    const CallResult call = Call(L"call", {L"op1"});
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.error, L"Operator line is broken");
    const CallResult send = Call(L"sendMessage", {L"op1", L"hello"});
    EXPECT_EQ(send.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(send.error, L"Chat is down");

    VARIANT number;
    number.vt = VT_I4;
    number.lVal = 5;
    // A number where a string is expected must be refused, not converted. The upper-case name also
    // shows that members are found in any letter case. With a single argument the index of the
    // wrong one is 0.
    const CallResult mismatch = InvokeRaw(Id(L"CALL"), DISPATCH_METHOD, {number});
    EXPECT_EQ(mismatch.hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(mismatch.argErr, 0u);
    // login takes two arguments and getAbook none, so both one too few and one too many are
    // covered.
    EXPECT_EQ(InvokeRaw(Id(L"login"), DISPATCH_METHOD, {Bstr(L"kiosk7")}).hr, DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(InvokeRaw(Id(L"getAbook"), DISPATCH_METHOD, {Bstr(L"x")}).hr, DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(InvokeRaw(4242, DISPATCH_METHOD, {}).hr, DISP_E_MEMBERNOTFOUND);
    std::wstring unknown = L"noSuchMethod";
    LPOLESTR names[] = {unknown.data()};
    // Starts at 0 so that the check below proves the control itself wrote DISPID_UNKNOWN.
    DISPID id = 0;
    EXPECT_EQ(control_->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    // No state change came of the failed call.
    EXPECT_EQ(Call(L"hangUp").hr, S_OK);
    // hangUp succeeds even when there is nothing to end. Its note, on the last line of the trace,
    // shows that the failed call left no call behind.
    const auto lines = TraceLines();
    EXPECT_EQ(lines.back()["note"], "no call");
}

TEST_F(ControlTest, AMemberFailsOnlyItsFirstCallsWhenTheScenarioCountsThem) {
    // Only getAbook has a count: its first two calls fail and the third succeeds. The count is
    // keyed "getabook", so letter case must not matter. "call" has no count and fails each time.
    Create({{"fail", {{"getAbook", "Address book unavailable"}, {"call", "Line down"}}},
            {"failTimes", {{"getabook", 2}}}});
    StartAndLogIn();
    const size_t before = sink_.events.size();
    for (int i = 0; i < 2; ++i) {
        const CallResult failed = Call(L"getAbook");
        EXPECT_EQ(failed.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(failed.error, L"Address book unavailable");
    }
    EXPECT_EQ(Call(L"getAbook").hr, S_OK);
    WaitEvents(before, 6); // OnAbookUpdate, once the failures are used up
    // One update for three calls: the two that failed must not have queued any.
    int books = 0;
    for (size_t i = before; i < sink_.events.size(); ++i) books += sink_.events[i].dispid == 6;
    EXPECT_EQ(books, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Call(L"call", {L"op1"}).hr, DISP_E_EXCEPTION); // not counted: always
    int failedTraced = 0;
    // The default value keeps lines without a "call" field from throwing.
    for (const auto& line : TraceLines())
        if (line.value("call", "") == "getAbook" && line.contains("failed")) ++failedTraced;
    EXPECT_EQ(failedTraced, 2);
}

TEST_F(ControlTest, SendMessageAnswersWithAResult) {
    Create();
    StartAndLogIn();
    const CallResult r = Call(L"sendMessage", {L"op1", L"Hello there"});
    ASSERT_EQ(r.hr, S_OK);
    // The answer is JSON text returned as the method's result, not an event.
    EXPECT_EQ(json::parse(ToUtf8(r.value))["result"], true);
}

// One row for each kind of device: the method that lists the names, the property that holds the
// selection, the method that clears it, and the property's fixed id.
struct DeviceCase {
    const wchar_t* list;
    const wchar_t* property;
    const wchar_t* deselect;
    DISPID id;
};

TEST_F(ControlTest, DevicePropertiesSelectListedNames) {
    const DeviceCase cases[] = {
        {L"XGetCameraList", L"Camera", L"XDeselectCamera", 6},
        {L"XGetMicList", L"Microphone", L"XDeselectMic", 10},
        {L"XGetSpeakerList", L"Speaker", L"XDeselectSpeaker", 11},
    };
    // Two names per device, so that the list splits into exactly a first and a second one.
    Create({{"devices", {{"cameras", {"Cam A", "Cam B"}},
                         {"microphones", {"Mic A", "Mic B"}},
                         {"speakers", {"Spk A", "Spk B"}}}}});
    for (const auto& c : cases) {
        EXPECT_EQ(Id(c.property), c.id);
        const CallResult list = Call(c.list);
        ASSERT_EQ(list.hr, S_OK);
        // For "Cam A\r\nCam B" the separator is found at 5, so the second name starts at 7, after
        // CR and LF.
        const size_t split = list.value.find(L"\r\n");
        ASSERT_NE(split, std::wstring::npos);
        const std::wstring first = list.value.substr(0, split);
        const std::wstring second = list.value.substr(split + 2);
        auto get = [&] { return InvokeRaw(c.id, DISPATCH_PROPERTYGET, {}); };
        // Before anything is selected, the first listed device is the current one.
        EXPECT_EQ(get().value, first);
        EXPECT_EQ(InvokeRaw(c.id, DISPATCH_PROPERTYPUT, {Bstr(second)}).hr, S_OK);
        EXPECT_EQ(get().value, second);
        // A name that is not listed raises an exception that quotes it, and the selection below is
        // still the second device.
        const CallResult unlisted = InvokeRaw(c.id, DISPATCH_PROPERTYPUT, {Bstr(L"Gadget 9")});
        EXPECT_EQ(unlisted.hr, DISP_E_EXCEPTION);
        EXPECT_NE(unlisted.error.find(L"Gadget 9"), std::wstring::npos);
        EXPECT_EQ(get().value, second);
        EXPECT_EQ(Call(c.deselect).hr, S_OK);
        // With nothing selected, reading the property still succeeds and gives an empty string.
        EXPECT_EQ(get().hr, S_OK);
        EXPECT_EQ(get().value, L"");
    }
}

TEST_F(ControlTest, InboxFilesAreRaisedInNameOrderAndBadOnesSetAside) {
    // Present before the first poll, so one poll takes them all.
    Inject("002-chat.json", R"({"event": "OnIncomingChatMessage", "args": ["op1@srv", "Operator 1", "Hello", 1700000000123]})");
    // Written after 002 but expected before it, so creation order alone cannot pass the test. This
    // item names its event by dispid, the others by event name, and its argument is a string that
    // itself contains JSON.
    Inject("001-invite.json", R"({"dispid": 18, "args": ["{\"peerId\": \"op1@srv\"}"]})");
    Inject("003-broken.json", R"({"event": "OnIncomingChatMessage", "args": [)");
    Create();
    Host();
    // The broken file sorts last, so once it has been renamed the two before it have been handled
    // as well.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder_ / L"inbox" / L"003-broken.json.bad"); }));
    std::vector<std::string> inboxOrder;
    for (const auto& line : TraceLines())
        if (line.contains("inbox")) inboxOrder.push_back(line["inbox"]);
    EXPECT_EQ(inboxOrder, (std::vector<std::string>{"001-invite.json", "002-chat.json", "003-broken.json"}));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder_ / L"inbox"))
        left.push_back(entry.path().filename().string());
    // Files that were accepted are gone from the inbox; the bad one stays under its new name for
    // inspection.
    EXPECT_EQ(left, std::vector<std::string>{"003-broken.json.bad"});

    // Delivered to the sink with the documented types.
    WaitEvents(0, 2);
    const size_t mark = sink_.events.size();
    Inject("004-chat.json", R"({"event": "OnIncomingChatMessage", "args": ["op2@srv", "Operator 2", "Bye", 42]})");
    const auto got = WaitEvents(mark, 83);
    ASSERT_EQ(got.size(), 1u);
    const Received& chat = got[0];
    ASSERT_EQ(chat.args.size(), 4u);
    EXPECT_EQ(chat.Text(0), "op2@srv");
    EXPECT_EQ(chat.Text(1), "Operator 2");
    EXPECT_EQ(chat.Text(2), "Bye");
    // 42 would fit a VT_I4 but arrives as VT_UI8, so the type follows the event's definition and
    // not the size of the number.
    EXPECT_EQ(chat.args[3].vt, VT_UI8);
    EXPECT_EQ(chat.args[3].number, 42);
}

TEST_F(ControlTest, InboxCommandsDriveTheService) {
    Create();
    StartAndLogIn();
    size_t mark = sink_.events.size();
    // A command can set a state directly, here from 3 to 7, and the host hears of it through the
    // usual change event.
    Inject("a.json", R"({"command": "setState", "state": 7})");
    EXPECT_EQ(Summary(WaitEvents(mark, 3)), (Events{{3, "3,7"}}));
    mark = sink_.events.size();
    Inject("b.json", R"({"command": "disconnect"})");
    // The disconnect event comes before the change to state 0, and the change reports 7 as the old
    // state, which shows that the first command really took effect.
    EXPECT_EQ(Summary(WaitState(mark, 0)), (Events{{34, ""}, {3, "7,0"}}));
}

TEST_F(ControlTest, TraceRecordsCallsAndEventsButNeverThePassword) {
    // Taken before the control exists; together with after it encloses the tick of every trace
    // line.
    const ULONGLONG before = GetTickCount64();
    Create();
    StartAndLogIn();
    // A second login with a wrong password, so that the trace covers a refused password as well as
    // an accepted one.
    Call(L"login", {L"kiosk7", L"not-the-secret"});
    WaitEvents(0, 55);
    const auto lines = TraceLines();
    const ULONGLONG after = GetTickCount64();
    // The first line places the trace's clock on the system's tick count: each line's origin + t
    // is the tick at which it was written.
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(lines[0].contains("tickOrigin")) << lines[0].dump();
    const auto origin = lines[0]["tickOrigin"].get<unsigned long long>();
    std::vector<std::string> sequence;
    unsigned long long last = 0;
    for (const auto& line : lines) {
        EXPECT_GE(line["t"].get<unsigned long long>(), last);
        last = line["t"];
        // With an origin of 50000 and a t of 120, the line was written at tick 50120, which must
        // lie between before and after.
        EXPECT_GE(origin + last, before) << line.dump();
        EXPECT_LE(origin + last, after) << line.dump();
        if (line.contains("call")) {
            sequence.push_back("call " + line["call"].get<std::string>());
            if (line["call"] == "login") {
                // The trace replaces the password by a fixed text but still tells, in passwordOk,
                // whether it matched.
                EXPECT_EQ(line["args"], json::array({"kiosk7", "<hidden>"}));
                EXPECT_TRUE(line.contains("passwordOk"));
            }
        }
        if (line.contains("event") && line.contains("dispid"))
            sequence.push_back(line["event"].get<std::string>());
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{
                            "OnXAfterStart", "call connectToServer", "OnXChangeState",
                            "OnServerConnected", "call login", "OnXChangeState", "OnLogin",
                            "OnXChangeState", "call login", "OnXChangeState", "OnXLoginError",
                            "OnXChangeState"}));
    // Searches the raw text, so that a password would be found in any field of any line and not
    // just among the login arguments.
    std::ifstream in(trace_);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("kiosk7-secret"), std::string::npos);
    EXPECT_EQ(all.find("not-the-secret"), std::string::npos);
}

// Paints the control through IViewObject into a bitmap and returns its pixels.
std::vector<COLORREF> Snapshot(IDispatch* control, int width, int height) {
    IViewObject2* view = nullptr;
    control->QueryInterface(IID_IViewObject2, reinterpret_cast<void**>(&view));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would have no colours to check.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECTL bounds{0, 0, width, height};
    EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr,
                         nullptr, 0),
              S_OK);
    std::vector<COLORREF> pixels;
    // Samples every second pixel in both directions: 320 by 240 gives 160 times 120, or 19200
    // samples.
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) pixels.push_back(GetPixel(dc, x, y));
    // A bitmap cannot be deleted while it is selected into a DC, so the old one is put back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    view->Release();
    return pixels;
}

TEST_F(ControlTest, ViewFollowsTheSiteAndShowsTheState) {
    Create();
    Host();
    IOleInPlaceObject* inPlace = nullptr;
    ASSERT_EQ(control_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)), S_OK);
    HWND view = nullptr;
    ASSERT_EQ(inPlace->GetWindow(&view), S_OK);
    EXPECT_EQ(GetParent(view), hostWindow_);
    // GetWindowRect gives screen coordinates. Mapping the rectangle's two corners into the host
    // window makes it comparable with the rectangles the site hands out.
    auto placement = [&] {
        RECT r;
        GetWindowRect(view, &r);
        MapWindowPoints(nullptr, hostWindow_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const RECT placed = placement();
    EXPECT_TRUE(EqualRect(&placed, &site_.rect));
    const RECT moved{0, 0, 300, 200};
    EXPECT_EQ(inPlace->SetObjectRects(&moved, &moved), S_OK);
    const RECT replaced = placement();
    EXPECT_TRUE(EqualRect(&replaced, &moved));

    const auto idle = Snapshot(control_, 320, 240);
    // A sample counts as bright only if all three channels are above 180, and as dark only if all
    // are below 40, so strong single colours count as neither.
    const auto bright = std::count_if(idle.begin(), idle.end(), [](COLORREF c) {
        return GetRValue(c) > 180 && GetGValue(c) > 180 && GetBValue(c) > 180;
    });
    const auto dark = std::count_if(idle.begin(), idle.end(), [](COLORREF c) {
        return GetRValue(c) < 40 && GetGValue(c) < 40 && GetBValue(c) < 40;
    });
    EXPECT_GT(bright, 30);                                  // legible text
    EXPECT_GT(dark, static_cast<long>(idle.size()) / 2);    // on a dark picture
    WaitEvents(0, 2);
    CallOk(L"connectToServer", {L""});
    WaitEvents(0, 33);
    EXPECT_NE(Snapshot(control_, 320, 240), idle);          // the state line changed

    // Released before Dispose, which expects the control's last reference to be its own.
    inPlace->Release();
    Dispose();
    // The handle was kept from before, so this shows that closing the control destroyed its
    // window.
    EXPECT_FALSE(IsWindow(view));
}

TEST_F(ControlTest, UnadvisedSinksHearNothingMore) {
    Create();
    // A local object, so it has to be unadvised before the test ends; the fixture disposes of the
    // control only after this sink is gone.
    Sink second;
    Host();
    const DWORD secondCookie = Advise(second);
    WaitEvents(0, 2);
    EXPECT_EQ(sink_.Count(2), 1u); // the start event is raised once, to every sink
    EXPECT_EQ(second.Count(2), 1u);
    CallOk(L"connectToServer", {L""});
    WaitEvents(0, 3);
    EXPECT_EQ(second.Count(3), 1u);
    // Disconnected between the state change (3) and the connected event (33), while the service
    // still has an event queued.
    EXPECT_EQ(Unadvise(secondCookie), S_OK);
    EXPECT_EQ(Unadvise(secondCookie), CONNECT_E_NOCONNECTION);
    WaitEvents(0, 33);
    // The first sink has just received event 33, so the zero here means the second was left out,
    // not that the event was still to come.
    EXPECT_EQ(second.Count(33), 0u);
    // Back to the owner's own reference: the control dropped the sink when it was unadvised, not
    // only when it closed.
    EXPECT_EQ(second.refs, 1u);
}

} // namespace
} // namespace kiosk::sim
