// The control container: its protocol and reference counting against a scripted control of
// this file, and hosting the platform's media player control.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <psapi.h>
#include <winternl.h>
#include <wmp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "control/axhost.h"
#include "base/kiosk_error.h"
#include "base/text.h"
#include "base/variant.h"
#include "overlays/media_player.h"
#include "process_figures.h"

using kiosk::KioskError;
using kiosk::test::HandleCount;
using kiosk::win::AxHost;
using kiosk::win::ComPtr;
using kiosk::win::kMediaPlayerClsid;
using kiosk::win::MediaPlayer;

namespace {

// Runs a step that may throw KioskError, failing the test with the error's text.
#define ASSERT_NO_KIOSK_ERROR(statement)                                  \
    do {                                                                  \
        try {                                                             \
            statement;                                                    \
        } catch (const KioskError& e) {                                   \
            FAIL() << #statement << ": " << kiosk::ToUtf8(e.message());          \
        }                                                                 \
    } while (false)

// Drains the thread's message queue and returns as soon as it is empty, so it never waits for a
// message still to come.
void Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// Pumps messages until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 5000) {
    // The condition is tested after each pump and before the deadline, so it is tried at least
    // once even with a timeout of 0. Between tries the thread sleeps until input arrives or 20 ms
    // pass, which also catches conditions that change without a message.
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        Pump();
        if (condition()) return true;
        if (::GetTickCount64() >= end) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// EnumChildWindows descends into grandchildren too, so this counts all descendants. The
// captureless lambda reaches the counter through the LPARAM.
int ChildWindowCount(HWND parent) {
    int count = 0;
    ::EnumChildWindows(parent, [](HWND, LPARAM p) { ++*reinterpret_cast<int*>(p); return TRUE; },
                       reinterpret_cast<LPARAM>(&count));
    return count;
}

// The window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND window) {
    // GetWindowRect answers in screen coordinates. The RECT is then mapped in place as two points,
    // its top-left and bottom-right corners.
    RECT r{};
    ::GetWindowRect(window, &r);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// ---------------------------------------------------------------------------------------------
// A scripted control: follows the OLE protocol, logs what the container asks of it and counts
// its live instances, so the container's side of the reference counting can be checked exactly.

struct FakeScript {
    // What GetMiscStatus reports. OLEMISC_SETCLIENTSITEFIRST makes the container give the control
    // its site before InitNew instead of after it.
    DWORD miscStatus = 0;
    // A failure code here makes the in-place activation verb return before the control has taken
    // the in-place site or made a window.
    HRESULT activateResult = S_OK;
    // The answer to OLEIVERB_SHOW. The tests expect the container to tolerate E_NOTIMPL but to
    // fail creation on E_OUTOFMEMORY.
    HRESULT showResult = S_OK;
};
// Global because COM creates the control through the factory, which leaves a test no way to hand
// it arguments. SetUp restores the defaults, so a script does not leak into the next test.
FakeScript g_script;
// The container's calls in the order they arrived. Tests compare the whole list, so an extra,
// missing or reordered call fails them.
std::vector<std::string> g_log;
// Raised by the control's constructor and lowered by its destructor. It returns to 0 only when the
// last reference to each control has been released.
std::atomic<long> g_liveFakes{0};

// {5E1C3A0B-7D2F-4C8E-9B61-0A4F2D6E8C11}
const CLSID kFakeClsid = {0x5E1C3A0B, 0x7D2F, 0x4C8E, {0x9B, 0x61, 0x0A, 0x4F, 0x2D, 0x6E, 0x8C, 0x11}};

// One object behind three interfaces that share a single reference count. It is born with one
// reference, which belongs to its creator, and deletes itself when the count reaches 0; the
// private destructor keeps other code from deleting it directly or putting it on the stack.
class FakeControl final : public IOleObject, public IOleInPlaceObject, public IPersistStreamInit {
public:
    FakeControl() { ++g_liveFakes; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown is answered through the IOleObject base each time. COM identifies an object by
        // its IUnknown pointer, so the three bases must not give different answers.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject)) {
            *ppv = static_cast<IOleObject*>(this);
        } else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceObject)) {
            *ppv = static_cast<IOleInPlaceObject*>(this);
        } else if (IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStreamInit)) {
            *ppv = static_cast<IPersistStreamInit*>(this);
        } else {
            // The container must be able to host a control that offers nothing beyond these
            // interfaces.
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because refs_ no longer exists after the delete.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        // The null call is logged under its own text, so a test can see that the container took
        // its site back at the end.
        g_log.push_back(site ? "SetClientSite" : "SetClientSite(null)");
        // The stored site is one of the references the protocol test counts; a null site replaces
        // it and so lets it go.
        clientSite_ = ComPtr<IOleClientSite>(site);
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) override {
        *site = clientSite_.get();
        // The caller receives its own reference, which it must release. Without a site the answer
        // is null with S_OK.
        if (*site) (*site)->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD option) override {
        // The option is logged as a number: OLECLOSE_NOSAVE is 1, hence the "Close(1)" the
        // protocol test expects.
        g_log.push_back("Close(" + std::to_string(option) + ")");
        return S_OK;
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    // Activation runs as a control's would: take the in-place site, ask its permission, announce
    // the activation, check its window, fetch the context and create a child window there.
    // InPlaceDeactivate undoes these steps.
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) override {
        // Logged before any outcome is decided, so verbs that fail appear too. In the log
        // OLEIVERB_INPLACEACTIVATE is -5 and OLEIVERB_SHOW is -1.
        g_log.push_back("DoVerb(" + std::to_string(verb) + "," + RectText(*rect) + ")");
        if (verb == OLEIVERB_SHOW) return g_script.showResult;
        // This is a success code, so a caller testing with FAILED does not take an unknown verb
        // for an error.
        if (verb != OLEIVERB_INPLACEACTIVATE) return OLEOBJ_S_INVALIDVERB;
        if (FAILED(g_script.activateResult)) return g_script.activateResult;
        // The held in-place site marks the control as active. A repeated activation therefore
        // neither announces itself again nor makes a second window.
        if (inPlaceSite_) return S_OK;
        // This is a second reference to the site, besides the client site, and it is held until
        // InPlaceDeactivate.
        if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, inPlaceSite_.put_void()))) return E_NOINTERFACE;
        // Compared with S_OK because a site refuses with S_FALSE, which SUCCEEDED would accept.
        if (inPlaceSite_->CanInPlaceActivate() != S_OK) return E_FAIL;
        inPlaceSite_->OnInPlaceActivate();
        HWND siteWindow = nullptr;
        inPlaceSite_->GetWindow(&siteWindow);
        // The parent passed with the verb and the window the site reports must be the same; a
        // container that mixes them up fails activation here.
        if (siteWindow != parent) return E_UNEXPECTED;
        // These receive references owned by the caller, and the smart pointers drop them on
        // return, so the control keeps neither frame nor document.
        ComPtr<IOleInPlaceFrame> frame;
        ComPtr<IOleInPlaceUIWindow> document;
        RECT position{}, clip{};
        OLEINPLACEFRAMEINFO info{};
        // The caller fills in the structure's size before the call, as OLE asks.
        info.cb = sizeof(info);
        inPlaceSite_->GetWindowContext(frame.put(), document.put(), &position, &clip, &info);
        // The window is placed by the site's own answer, not by the rectangle passed with the
        // verb, so a wrong GetWindowContext shows up as a misplaced window.
        window_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, position.left, position.top,
                                    position.right - position.left, position.bottom - position.top, siteWindow,
                                    nullptr, ::GetModuleHandleW(nullptr), nullptr);
        return window_ ? S_OK : E_FAIL;
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override {
        *clsid = kFakeClsid;
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override {
        // The size is left out of the log, so the expected sequences do not depend on the units or
        // the screen resolution.
        g_log.push_back("SetExtent");
        return S_OK;
    }
    STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
        *status = g_script.miscStatus;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleInPlaceObject
    STDMETHODIMP GetWindow(HWND* window) override {
        *window = window_;
        return window_ ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override {
        g_log.push_back("InPlaceDeactivate");
        // The member is cleared before the window is destroyed, so neither a second deactivation
        // nor the destructor can destroy the same handle again.
        if (window_) ::DestroyWindow(std::exchange(window_, nullptr));
        // The site is told only after the window is gone, and the reference is dropped last
        // because the call still needs it.
        if (inPlaceSite_) inPlaceSite_->OnInPlaceDeactivate();
        inPlaceSite_.reset();
        return S_OK;
    }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT) override {
        // Logged even when there is no window yet. The rectangle is in the coordinates of the
        // site's window, as the child window's position is.
        g_log.push_back("SetObjectRects(" + RectText(*position) + ")");
        if (window_) {
            ::MoveWindow(window_, position->left, position->top, position->right - position->left,
                         position->bottom - position->top, TRUE);
        }
        return S_OK;
    }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

    // IPersistStreamInit
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = kFakeClsid;
        return S_OK;
    }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    // The control has no stored state to load, so the container has to initialise it with InitNew.
    STDMETHODIMP Load(LPSTREAM) override { return E_NOTIMPL; }
    STDMETHODIMP Save(LPSTREAM, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP InitNew() override {
        g_log.push_back("InitNew");
        return S_OK;
    }

private:
    // Destroys the window of a control that was released without being deactivated first.
    ~FakeControl() {
        if (window_) ::DestroyWindow(window_);
        --g_liveFakes;
    }

    // Starts at 1 for the reference held by new, which the factory gives up in CreateInstance.
    std::atomic<ULONG> refs_{1};
    ComPtr<IOleClientSite> clientSite_;
    // Set only while activating or active; it doubles as the "already active" mark in DoVerb.
    ComPtr<IOleInPlaceSite> inPlaceSite_;
    HWND window_ = nullptr;
};

// The class object COM calls to make controls. It is a global that outlives its registration, so
// it does not count references: AddRef and Release answer constants, and QueryInterface can hand
// out the pointer without counting it.
class FakeFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* control = new FakeControl;
        const HRESULT hr = static_cast<IOleObject*>(control)->QueryInterface(riid, ppv);
        // Gives up the creation reference. After a successful query only the caller's reference
        // remains; after a failed one this deletes the control, so nothing is left behind.
        static_cast<IOleObject*>(control)->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};
FakeFactory g_factory;

// OLE, the scripted control's class and a visible top-level window shared by the tests (a
// top-level window takes seconds to close on a display without a window manager).
class AxHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // OleInitialize answers S_FALSE when the thread is already initialised, which is fine
        // here, so the test is for success and not for S_OK.
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        // REGCLS_MULTIPLEUSE lets one registration serve each creation of the suite, including the
        // hundreds in the cycle tests.
        ASSERT_EQ(::CoRegisterClassObject(kFakeClsid, &g_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
                  S_OK);
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"AxHostTestFrame";
        ::RegisterClassW(&wc);
        frame_ = ::CreateWindowExW(0, L"AxHostTestFrame", L"axhost test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0,
                                   0, 1024, 768, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::ShowWindow(frame_, SW_SHOW);
        // A child window counts as visible only while its ancestors are, so the visibility checks
        // on hosted windows need the frame shown first.
        WaitFor([] { return ::IsWindowVisible(frame_) != FALSE; });
    }
    static void TearDownTestSuite() {
        ::DestroyWindow(frame_);
        ::CoRevokeClassObject(cookie_);
        ::OleUninitialize();
    }
    void SetUp() override {
        g_script = FakeScript{};
        g_log.clear();
        // Sites can outlive an earlier test, so tests compare against this baseline instead of
        // against 0.
        sitesAtStart_ = AxHost::LiveSites();
    }
    // Runs after the test body, when its local hosts have already been destroyed, so the shared
    // frame must be empty again for the next test.
    void TearDown() override { EXPECT_EQ(ChildWindowCount(frame_), 0) << "a hosted window outlived its test"; }

    static HWND frame() { return frame_; }
    // Sites still alive that this test did not leave.
    long sitesAtStart_ = 0;

    // One life of a hosted scripted control, and of a hosted media player.
    static void ScriptedCycle() {
        // There is no explicit Destroy here: the host's destructor has to do the whole teardown,
        // which the cycle test confirms by counting log lines.
        AxHost host;
        // A failure returns from this function only; MeasureCycles notices it and stops repeating.
        ASSERT_NO_KIOSK_ERROR(host.Create(frame(), kFakeClsid, RECT{0, 0, 320, 240}));
        host.Move(RECT{10, 10, 330, 250});
    }
    static void MediaPlayerCycle() {
        AxHost host;
        ASSERT_NO_KIOSK_ERROR(host.Create(frame(), kMediaPlayerClsid, RECT{0, 0, 320, 240}));
        host.Move(RECT{10, 10, 330, 250});
        ASSERT_TRUE(host.QueryControl<IWMPPlayer4>());
        host.Destroy();
        // Dispatches messages still queued after the teardown, so they do not pile up over the
        // cycles.
        Pump();
    }

private:
    static inline HWND frame_ = nullptr;
    // Identifies the class registration and is needed to revoke it.
    static inline DWORD cookie_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Resource figures of this process. Under Wine, GetProcessHandleCount and GetGuiResources answer 0
// for every process, so a limit on those counts could never fail there: handles are counted from
// the system handle table (which Wine keeps; process_figures.h), windows by walking them, and the
// GDI and USER object counts are checked only where the system reports them (Windows).

BOOL CALLBACK CountOwnWindow(HWND window, LPARAM param) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // The enumeration passes the windows of other processes too, and these must not enter the
    // count.
    if (process == ::GetCurrentProcessId()) {
        *reinterpret_cast<int*>(param) += 1 + ChildWindowCount(window);
    }
    return TRUE;
}

// This process's windows: top-level ones, message-only ones and all their descendants.
int WindowCount() {
    int count = 0;
    ::EnumWindows(CountOwnWindow, reinterpret_cast<LPARAM>(&count));
    // EnumWindows leaves out message-only windows, so they are walked separately, each found
    // window being the starting point for the next search.
    for (HWND w = ::FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = ::FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr)) {
        CountOwnWindow(w, reinterpret_cast<LPARAM>(&count));
    }
    return count;
}

// A snapshot taken by construction: the member initialisers do the measuring, so declaring a
// ProcessFigures is what reads the counts at that moment.
struct ProcessFigures {
    DWORD handles = HandleCount();
    DWORD gdi = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    DWORD user = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS);
    int windows = WindowCount();
    long sites = AxHost::LiveSites();
    // Committed memory in KiB, or 0 if the query fails. It is printed for information and no test
    // sets a limit on it.
    SIZE_T commitKiB = [] {
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof(memory);
        return ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof(memory)) ? memory.PagefileUsage / 1024 : 0;
    }();
};

void PrintFigures(const char* what, int cycles, const ProcessFigures& a, const ProcessFigures& b) {
    std::printf("%s, %d create/destroy cycles: handles %lu -> %lu, GDI %lu -> %lu, USER %lu -> %lu, "
                "windows %d -> %d, live sites %ld -> %ld, commit KiB %zu -> %zu\n",
                what, cycles, a.handles, b.handles, a.gdi, b.gdi, a.user, b.user, a.windows, b.windows, a.sites,
                b.sites, a.commitKiB, b.commitKiB);
}

// The figures before and after `cycles` runs of `cycle`, printed.
std::pair<ProcessFigures, ProcessFigures> MeasureCycles(const char* what, int cycles, const std::function<void()>& cycle) {
    const ProcessFigures before;
    // Stops at the first fatal failure, so a broken cycle is not repeated hundreds of times.
    for (int i = 0; i < cycles && !::testing::Test::HasFatalFailure(); ++i) cycle();
    // Lets teardown that still waits in the message queue finish before the second snapshot.
    Pump();
    const ProcessFigures after;
    PrintFigures(what, cycles, before, after);
    return {before, after};
}

// A count that reads 0 while this process holds a window and a hosted control is no count.
#define SKIP_UNLESS_GUI_OBJECTS_ARE_COUNTED()                                                                     \
    do {                                                                                                         \
        if (::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS) == 0 ||                                      \
            ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS) == 0)                                       \
            GTEST_SKIP() << "GetGuiResources answers 0 here (Wine): GDI and USER objects are checked on Windows " \
                            "only; handles and windows are checked by the cycle tests";                          \
    } while (false)

// Half a second of 16x16 uncompressed video without sound (a sound track needs an audio device,
// which test machines lack), written next to the test program.
std::wstring WriteTinyVideo() {
    // 5 frames at 10 a second make the half second. A row takes 16 * 3 = 48 bytes, already a
    // multiple of 4, so the bitmap rows need no padding, and a frame is 768 bytes.
    constexpr std::uint32_t kWidth = 16, kHeight = 16, kFrames = 5, kFps = 10;
    constexpr std::uint32_t kFrameBytes = kWidth * kHeight * 3;
    std::vector<unsigned char> out;
    // Writes the low byte first, as RIFF requires: 768 becomes 00 03 00 00.
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i))); };
    auto put16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i))); };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    // Opens a RIFF chunk or list; the returned function fills in its size.
    auto open = [&](const char* id, const char* kind) {
        tag(id);
        // An offset is remembered and not a pointer, because the vector may move its storage as it
        // grows.
        const std::size_t sizeAt = out.size();
        put32(0);
        if (kind) tag(kind);
        return [&out, sizeAt] {
            // The size runs to the current end of the output and leaves out the tag and the size
            // field itself. Inner chunks must therefore be closed before outer ones, and each as
            // soon as its content is complete.
            const auto size = static_cast<std::uint32_t>(out.size() - sizeAt - 4);
            for (int i = 0; i < 4; ++i) out[sizeAt + i] = static_cast<unsigned char>(size >> (8 * i));
        };
    };
    auto riff = open("RIFF", "AVI ");
    auto hdrl = open("LIST", "hdrl");
    auto avih = open("avih", nullptr);
    // The main header begins with the microseconds per frame, 1000000 / 10 = 100000, and the data
    // rate, 768 * 10 = 7680 bytes a second.
    put32(1000000 / kFps); put32(kFrameBytes * kFps); put32(0); put32(0x10 /* has index */); put32(kFrames);
    put32(0); put32(1); put32(kFrameBytes); put32(kWidth); put32(kHeight);
    // Four reserved words bring the header to its full 56 bytes.
    for (int i = 0; i < 4; ++i) put32(0);
    avih();
    auto strl = open("LIST", "strl");
    auto strh = open("strh", nullptr);
    tag("vids"); tag("DIB "); put32(0); put16(0); put16(0); put32(0);
    // Rate over scale, 10 / 1, gives the frames per second, and the length of 5 is counted in
    // frames. The value 0xFFFFFFFF asks for the default quality.
    put32(1); put32(kFps); put32(0); put32(kFrames); put32(kFrameBytes); put32(0xFFFFFFFF); put32(0);
    put16(0); put16(0); put16(kWidth); put16(kHeight);
    strh();
    auto strf = open("strf", nullptr);
    // A BITMAPINFOHEADER: it starts with its own size of 40 bytes and describes one plane of 24
    // bits per pixel.
    put32(40); put32(kWidth); put32(kHeight); put16(1); put16(24); put32(0 /* BI_RGB */); put32(kFrameBytes);
    for (int i = 0; i < 4; ++i) put32(0);
    strf();
    strl();
    hdrl();
    auto movi = open("LIST", "movi");
    for (std::uint32_t f = 0; f < kFrames; ++f) {
        auto frame = open("00db", nullptr);
        for (std::uint32_t p = 0; p < kWidth * kHeight; ++p) {
            // Bytes go in the order blue, green, red. Green rises by 0x30 a frame, up to 0xC0 in
            // the fifth, so the frames differ and the value still fits a byte.
            out.push_back(0x20); out.push_back(static_cast<unsigned char>(0x30 * f)); out.push_back(0xC0);
        }
        frame();
    }
    movi();
    auto idx1 = open("idx1", nullptr);
    for (std::uint32_t f = 0; f < kFrames; ++f) {
        // Offsets count from the "movi" tag, so the first frame is at 4. Each frame takes an
        // 8-byte chunk header and 768 bytes of data, which puts the second at 780.
        tag("00db"); put32(0x10 /* key frame */); put32(4 + f * (8 + kFrameBytes)); put32(kFrameBytes);
    }
    idx1();
    riff();

    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring file(path);
    // Keeps the path up to and including its last separator. Without one, npos + 1 wraps to 0 and
    // the bare file name is used.
    file = file.substr(0, file.find_last_of(L"\\/") + 1) + L"axhost_test_tiny.avi";
    kiosk::win::UniqueFile handle(
        ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // A short write counts as a failure too. The empty path returned then is what callers check
    // before they play the file.
    if (!handle || !::WriteFile(handle.get(), out.data(), static_cast<DWORD>(out.size()), &written, nullptr) ||
        written != out.size()) {
        return {};
    }
    return file;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The container's protocol, against the scripted control.

TEST_F(AxHostTest, CreateMoveDestroyFollowTheActivationProtocol) {
    struct Case {
        DWORD miscStatus;
        HRESULT showResult;
        std::vector<std::string> creation;
    };
    // Rectangles are relative to the host's own window, so they start at 0,0 although the host
    // sits at 10,20; the size is 330 - 10 by 260 - 20.
    const std::vector<std::string> activation = {"SetExtent", "DoVerb(-5,0,0,320,240)", "DoVerb(-1,0,0,320,240)",
                                                 "SetObjectRects(0,0,320,240)"};
    const Case cases[] = {
        {0, S_OK, {"InitNew", "SetClientSite"}},
        {OLEMISC_SETCLIENTSITEFIRST, S_OK, {"SetClientSite", "InitNew"}},
        {0, E_NOTIMPL, {"InitNew", "SetClientSite"}},  // a control without the show verb still hosts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.miscStatus);
        g_script.miscStatus = c.miscStatus;
        g_script.showResult = c.showResult;
        g_log.clear();
        {
            AxHost host;
            ASSERT_NO_KIOSK_ERROR(host.Create(frame(), kFakeClsid, RECT{10, 20, 330, 260}));
            // Held by the host, by the control as client site and as in-place site, and here.
            ComPtr<IOleClientSite> site = host.Site();
            // AddRef returns the new count: the four holders plus this extra reference, which is
            // released at once.
            EXPECT_EQ(site->AddRef(), 4u + 1u);
            site->Release();
            site.reset();
            host.Move(RECT{50, 60, 690, 540});
            // The control's window is the first child of the host's window.
            const HWND controlWindow = ::GetWindow(host.Window(), GW_CHILD);
            ASSERT_TRUE(controlWindow);
            RECT r = RectInParent(controlWindow);
            // The control fills the moved host: 690 - 50 = 640 wide and 540 - 60 = 480 high.
            EXPECT_EQ(RectText(r), "0,0,640,480");
            host.Destroy();
            // Checked while the host still exists, so it is Destroy and not the destructor that
            // removed the window.
            EXPECT_FALSE(::IsWindow(controlWindow));
        }
        std::vector<std::string> expected = c.creation;
        expected.insert(expected.end(), activation.begin(), activation.end());
        for (const char* step : {"SetObjectRects(0,0,640,480)", "InPlaceDeactivate", "Close(1)", "SetClientSite(null)"}) {
            expected.push_back(step);
        }
        // Compared after the host's scope has ended, so this also shows that the destructor
        // repeats none of the teardown calls after Destroy.
        EXPECT_EQ(g_log, expected);
        EXPECT_EQ(g_liveFakes.load(), 0);
        EXPECT_EQ(AxHost::LiveSites(), sitesAtStart_);
    }
}

TEST_F(AxHostTest, FailedCreationReportsTheCodeAndReleasesEverything) {
    const CLSID unregistered = {0x0BADC0DE, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78}};
    struct Case {
        CLSID clsid;
        HRESULT activateResult;
        HRESULT showResult;
        std::wstring expected;
    };
    // The cases fail at successive stages: making the object (80040154 is "class not registered"),
    // activating it and showing it. The last one fails with a control window already in place.
    const Case cases[] = {
        {unregistered, S_OK, S_OK, L"{0BADC0DE-1234-5678-9ABC-DEF012345678}: OLE error 80040154"},
        {kFakeClsid, E_ACCESSDENIED, S_OK, L"(in-place activation): OLE error 80070005"},
        {kFakeClsid, S_OK, E_OUTOFMEMORY, L"(show): OLE error 8007000E"},
    };
    for (const Case& c : cases) {
        g_script.activateResult = c.activateResult;
        g_script.showResult = c.showResult;
        AxHost host;
        // Caught by hand because the message must be checked for the stage and the code.
        try {
            host.Create(frame(), c.clsid, RECT{0, 0, 100, 100});
            ADD_FAILURE() << "created despite " << kiosk::ToUtf8(c.expected);
        } catch (const KioskError& e) {
            EXPECT_NE(e.message().find(c.expected), std::wstring::npos) << kiosk::ToUtf8(e.message());
        }
        // The host is still in scope here, so the checks below show that Create itself cleaned up
        // before throwing.
        EXPECT_FALSE(host.Created());
        EXPECT_EQ(host.Window(), nullptr);
        EXPECT_EQ(ChildWindowCount(frame()), 0);
        EXPECT_EQ(g_liveFakes.load(), 0);
        EXPECT_EQ(AxHost::LiveSites(), sitesAtStart_);
    }
    AxHost host;
    // A missing parent window is refused, and so is moving a host that holds no control.
    EXPECT_THROW(host.Create(nullptr, kFakeClsid, RECT{0, 0, 1, 1}), KioskError);
    EXPECT_THROW(host.Move(RECT{0, 0, 1, 1}), KioskError);
}

TEST_F(AxHostTest, SiteAnswersAmbientPropertiesAndTheInPlaceContext) {
    AxHost host;
    // Set before Create, so the values are in place when the control first gets its site.
    host.SetAmbient({RGB(12, 34, 56), L"Promo"});
    ASSERT_NO_KIOSK_ERROR(host.Create(frame(), kFakeClsid, RECT{0, 0, 200, 100}));
    ComPtr<IOleClientSite> site = host.Site();
    ASSERT_TRUE(site);

    ComPtr<IDispatch> ambient;
    ASSERT_EQ(site.As(ambient), S_OK);
    struct Case {
        DISPID id;
        HRESULT hr;
        VARTYPE vt;
        LONG number;
        const wchar_t* text;
    };
    // VARIANT_TRUE is -1, not 1. The colour is a COLORREF with red in the low byte: 12 + 34 * 256
    // + 56 * 65536 = 3678732. Properties the site does not supply must answer "member not found"
    // and leave the value empty.
    const Case cases[] = {
        {DISPID_AMBIENT_USERMODE, S_OK, VT_BOOL, VARIANT_TRUE, nullptr},
        {DISPID_AMBIENT_UIDEAD, S_OK, VT_BOOL, VARIANT_FALSE, nullptr},
        {DISPID_AMBIENT_SHOWGRABHANDLES, S_OK, VT_BOOL, VARIANT_FALSE, nullptr},
        {DISPID_AMBIENT_SHOWHATCHING, S_OK, VT_BOOL, VARIANT_FALSE, nullptr},
        {DISPID_AMBIENT_BACKCOLOR, S_OK, VT_I4, static_cast<LONG>(RGB(12, 34, 56)), nullptr},
        {DISPID_AMBIENT_DISPLAYNAME, S_OK, VT_BSTR, 0, L"Promo"},
        {DISPID_AMBIENT_LOCALEID, DISP_E_MEMBERNOTFOUND, VT_EMPTY, 0, nullptr},
        {DISPID_AMBIENT_FONT, DISP_E_MEMBERNOTFOUND, VT_EMPTY, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        DISPPARAMS none{};
        kiosk::win::Variant value;
        EXPECT_EQ(ambient->Invoke(c.id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.get(),
                                  nullptr, nullptr),
                  c.hr);
        // Fatal on a mismatch, because the checks below read the union member that belongs to this
        // type.
        ASSERT_EQ(value.ref().vt, c.vt);
        if (c.vt == VT_BOOL) {
            EXPECT_EQ(value.ref().boolVal, c.number);
        } else if (c.vt == VT_I4) {
            EXPECT_EQ(value.ref().lVal, c.number);
        } else if (c.vt == VT_BSTR) {
            EXPECT_STREQ(value.ref().bstrVal, c.text);
        }
    }

    ComPtr<IOleInPlaceSiteEx> inPlaceSite;
    ASSERT_EQ(site.As(inPlaceSite), S_OK);
    HWND siteWindow = nullptr;
    EXPECT_EQ(inPlaceSite->GetWindow(&siteWindow), S_OK);
    EXPECT_EQ(siteWindow, host.Window());
    ComPtr<IOleInPlaceFrame> inPlaceFrame;
    ComPtr<IOleInPlaceUIWindow> document;
    RECT position{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof(info);
    EXPECT_EQ(inPlaceSite->GetWindowContext(inPlaceFrame.put(), document.put(), &position, &clip, &info), S_OK);
    EXPECT_TRUE(inPlaceFrame);
    EXPECT_EQ(RectText(position), "0,0,200,100");
    // The in-place frame is the top-level window, whereas GetWindow above answered the host's own
    // child window.
    EXPECT_EQ(info.hwndFrame, frame());
    ComPtr<IOleControlSite> controlSite;
    EXPECT_EQ(site.As(controlSite), S_OK);
}

// A kiosk hosts and drops controls for months: the container must give back every reference and
// object it takes.
TEST_F(AxHostTest, CreateDestroyCyclesOfAWellBehavedControlLeaveNothing) {
    constexpr int kCycles = 300;
    // One cycle before measuring, so costs that arise only on first use are already in the first
    // snapshot.
    ScriptedCycle();
    g_log.clear();
    const auto [before, after] = MeasureCycles("scripted control", kCycles, [&] { ScriptedCycle(); });
    EXPECT_EQ(g_liveFakes.load(), 0);
    EXPECT_EQ(after.sites, sitesAtStart_);
    // If the counts read 0, the limits below would hold whatever happened, so the test fails
    // instead of passing without proof.
    ASSERT_GT(before.handles, 0u) << "this process's handles cannot be counted here";
    ASSERT_GT(before.windows, 0) << "this process's windows cannot be counted here (the frame is one)";
    EXPECT_EQ(after.windows, before.windows);
    // One handle lost per cycle would add 300, so a margin of 4 absorbs background noise without
    // hiding a leak.
    EXPECT_LE(after.handles, before.handles + 4); // far below one a cycle
    // A cycle logs ten calls: two for set-up, four for activation, one for Move and three for
    // teardown.
    EXPECT_EQ(g_log.size(), static_cast<size_t>(kCycles) * 10);
}

TEST_F(AxHostTest, CreateDestroyCyclesOfAWellBehavedControlLeaveNoGdiOrUserObjects) {
    SKIP_UNLESS_GUI_OBJECTS_ARE_COUNTED();
    ScriptedCycle();
    const auto [before, after] = MeasureCycles("scripted control, GDI and USER", 300, [&] { ScriptedCycle(); });
    EXPECT_LE(after.gdi, before.gdi + 4);
    EXPECT_LE(after.user, before.user + 4);
}

// ---------------------------------------------------------------------------------------------
// The platform's media player control.

TEST_F(AxHostTest, MediaPlayerHostsInAVisibleChildWindowThatFollowsMove) {
    AxHost host;
    ASSERT_NO_KIOSK_ERROR(host.Create(frame(), kMediaPlayerClsid, RECT{10, 20, 330, 260}));
    const HWND site = host.Window();
    ASSERT_TRUE(::IsWindow(site));
    EXPECT_EQ(::GetParent(site), frame());
    EXPECT_TRUE(::GetWindowLongPtrW(site, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(::IsWindowVisible(site));
    EXPECT_EQ(RectText(RectInParent(site)), "10,20,330,260");
    EXPECT_TRUE(host.QueryControl<IWMPPlayer4>());

    host.Move(RECT{50, 60, 690, 540});
    EXPECT_EQ(RectText(RectInParent(site)), "50,60,690,540");
    host.Show(false);
    EXPECT_FALSE(::IsWindowVisible(site));
    host.Show(true);
    EXPECT_TRUE(::IsWindowVisible(site));

    host.Destroy();
    EXPECT_FALSE(::IsWindow(site));
    EXPECT_FALSE(host.Control());
    // A second Destroy must be harmless.
    host.Destroy();
    EXPECT_FALSE(host.Created());
}

TEST_F(AxHostTest, MediaPlayerPlaysALocalFile) {
    MediaPlayer player;
    ASSERT_NO_KIOSK_ERROR(player.Create(frame(), RECT{0, 0, 320, 240}));
    const std::wstring video = WriteTinyVideo();
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(player.SetUrl(video).hr, S_OK);
    EXPECT_EQ(player.Play().hr, S_OK);

    // Operations the platform may lack answer success or E_NOTIMPL, never another failure.
    const std::vector<std::pair<const char*, std::function<kiosk::win::MediaResult()>>> optional = {
        {"uiMode none", [&] { return player.SetUiModeNone(); }},
        {"stretchToFit", [&] { return player.SetStretchToFit(true); }},
        {"loop", [&] { return player.SetLoop(true); }},
        {"pause", [&] { return player.Pause(); }},
        {"mute", [&] { return player.SetMute(true); }},
        {"volume", [&] { return player.SetVolume(40); }},
        {"stop", [&] { return player.Stop(); }},
    };
    for (const auto& [name, operation] : optional) {
        const auto result = operation();
        std::printf("media player %-13s -> %ls\n", name, result.text().c_str());
        EXPECT_TRUE(result.ok() || result.unsupported()) << name << ": " << std::hex << result.hr;
    }
    // The player is destroyed before the file is deleted, since a file still open in it could
    // refuse deletion.
    player.Destroy();
    ::DeleteFileW(video.c_str());
}

// A URL the player cannot open must leave Play answering, not crashing, and the player usable.
TEST_F(AxHostTest, MediaPlayerSurvivesPlayAfterAUrlItCannotOpen) {
    MediaPlayer player;
    ASSERT_NO_KIOSK_ERROR(player.Create(frame(), RECT{0, 0, 320, 240}));
    // Setting the URL is expected to succeed even though the folder does not exist; the failure is
    // reported by Play.
    EXPECT_EQ(player.SetUrl(L"C:\\no such folder\\promo.avi").hr, S_OK);
    const auto failed = player.Play();
    std::printf("play of a missing file -> %ls\n", failed.text().c_str());
    EXPECT_FALSE(failed.ok());

    const std::wstring video = WriteTinyVideo();
    ASSERT_FALSE(video.empty());
    // The same player object is used again, without a new Create, to show that it recovered.
    EXPECT_EQ(player.SetUrl(video).hr, S_OK);
    EXPECT_EQ(player.Play().hr, S_OK);
    player.Destroy();
    ::DeleteFileW(video.c_str());
}

TEST_F(AxHostTest, MediaPlayerOperationsBeforeCreateAnswerUnexpected) {
    MediaPlayer player;
    // The calls run while the list is being built, all on a player without a control, so each must
    // answer with an error code and not touch a missing object.
    for (const auto& result : {player.SetUrl(L"x.avi"), player.Play(), player.SetLoop(true), player.SetVolume(1)}) {
        EXPECT_EQ(result.hr, E_UNEXPECTED);
    }
}

// The handle and window counts must not grow with hundreds of cycles. Wine's player keeps its
// in-place site to the end, so there each cycle leaves one detached site.
TEST_F(AxHostTest, MediaPlayerCreateDestroyCyclesDoNotLeakHandlesOrWindows) {
    constexpr int kCycles = 200;
    for (int i = 0; i < 5; ++i) MediaPlayerCycle(); // the first uses load libraries and fill caches
    const auto [before, after] = MeasureCycles("media player", kCycles, [&] { MediaPlayerCycle(); });
    ASSERT_GT(before.handles, 0u) << "this process's handles cannot be counted here";
    ASSERT_GT(before.windows, 0) << "this process's windows cannot be counted here (the frame is one)";
    // One handle lost per cycle would add 200. Live sites are printed but not limited here, unlike
    // in the scripted control's test.
    EXPECT_LE(after.handles, before.handles + 8); // far below one a cycle
    EXPECT_LE(after.windows, before.windows + 2);
}

TEST_F(AxHostTest, MediaPlayerCreateDestroyCyclesDoNotLeakGdiOrUserObjects) {
    SKIP_UNLESS_GUI_OBJECTS_ARE_COUNTED();
    // Warms up as the handle test does, so objects cached on first use are not counted as leaks.
    for (int i = 0; i < 5; ++i) MediaPlayerCycle();
    const auto [before, after] = MeasureCycles("media player, GDI and USER", 200, [&] { MediaPlayerCycle(); });
    EXPECT_LE(after.gdi, before.gdi + 8);
    EXPECT_LE(after.user, before.user + 8);
}
