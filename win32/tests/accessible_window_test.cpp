// The main window's accessible object: what a reader reads of each child, where the children lie,
// that the button's default action is a touch and nothing else is, and that an object held past
// its window's end answers CO_E_OBJNOTCONNECTED (a reader's late call never reaches a destroyed
// window). The last test asks for the object through WM_GETOBJECT, as readers do.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "accessibility/accessible_window.h"
#include "base/raii.h"
#include "base/system_library.h"

namespace {

using kiosk::CallFace;
using kiosk::ConnectionFace;
using kiosk::ReaderChild;
using kiosk::ReaderScreen;
using kiosk::ReaderScreenFor;
using kiosk::win::AccessibleWindow;
using kiosk::win::Bstr;
using kiosk::win::ComPtr;
using kiosk::win::IReaderSite;
using kiosk::win::kIidAccessible;

// Client coordinates. The two do not overlap, so the centre of each, (300, 440) and (264, 22), can
// hit only that child.
constexpr RECT kButton{100, 400, 500, 480};
constexpr RECT kStatus{250, 10, 278, 34};

// The window's side: its texts, its children's places and the presses it was asked for.
struct FakeSite : IReaderSite {
    // The screen that a test sees unless it sets another; the last test expects its texts, "Call
    // an operator" and "Ready".
    ReaderScreen screen = ReaderScreenFor(CallFace::Call, ConnectionFace::Ready);
    HWND hwnd = nullptr;
    int presses = 0;
    const ReaderScreen& ReaderScreenNow() const override { return screen; }
    RECT ReaderChildRect(ReaderChild child) const override {
        RECT client{};
        switch (child) {
        case ReaderChild::CallButton: return kButton;
        case ReaderChild::ConnectionState: return kStatus;
        // Needs hwnd, which SetUp fills in before the object is created.
        case ReaderChild::Window: ::GetClientRect(hwnd, &client); break;
        }
        return client;
    }
    void ReaderPress() override { ++presses; }
};

// The object takes child ids as VT_I4 variants: 0 is the window itself, 1 the button and 2 the
// connection state.
VARIANT Child(LONG id) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// Gives the text alone for the usual comparison; a test that expects a refusal passes hr to see
// the result code.
std::wstring Name(IAccessible* acc, LONG id, HRESULT* hr = nullptr) {
    Bstr name;
    const HRESULT result = acc->get_accName(Child(id), name.put());
    if (hr) *hr = result;
    return name.str();
}

// A plain window that answers WM_GETOBJECT with the object, as the main window does.
struct ReaderWindow {
    // Static because the window procedure has no instance to ask. While it is null, the window
    // leaves WM_GETOBJECT to the default procedure.
    static inline AccessibleWindow* answering = nullptr;
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
        // OBJID_CLIENT is the negative number -4, and lParam is 64 bits wide in a 64-bit build.
        // The cast keeps the low 32 bits, so 0xFFFFFFFC matches whether or not it arrives
        // sign-extended.
        if (msg == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT && answering)
            return answering->Answer(wParam);
        return ::DefWindowProcW(h, msg, wParam, lParam);
    }
    HWND hwnd = nullptr;
    ReaderWindow() {
        // Each test makes a window of its own, but the class stays registered in the process. A
        // later registration fails for that reason, and its result is not looked at because the
        // class already there serves as well.
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ReaderTestWindow";
        ::RegisterClassW(&wc);
        // A popup without border or caption has a client area as large as the window, which is why
        // the location test can expect 600 x 500. It is never shown.
        hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"Reader test", WS_POPUP, 40, 30, 600, 500, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    }
    ~ReaderWindow() {
        // Cleared before the window is destroyed, so that no message sent during its destruction
        // reaches the object.
        answering = nullptr;
        if (hwnd) ::DestroyWindow(hwnd);
    }
};

// Gives each test a fresh window, site and connected object. The object refers to the other two,
// so TearDown disconnects it while both still exist: members are destroyed only after TearDown,
// and in reverse order of declaration.
class AccessibleWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        ASSERT_NE(window.hwnd, nullptr);
        site.hwnd = window.hwnd;
        object = AccessibleWindow::Create(window.hwnd, site);
        ASSERT_TRUE(object);
        // A borrowed pointer without a reference of its own, valid only as long as something else
        // holds the object.
        acc = object.get();
    }
    void TearDown() override {
        // The object is null here when SetUp failed early, as TearDown runs even then, or when the
        // test has already disconnected and released it.
        if (object) object->Disconnect();
        object.reset();
        ::OleUninitialize();
    }
    ReaderWindow window;
    FakeSite site;
    ComPtr<AccessibleWindow> object;
    IAccessible* acc = nullptr;
};

TEST_F(AccessibleWindowTest, EachChildReadsAsItsRole) {
    struct Row {
        LONG id;
        LONG role;
        const wchar_t* name;   // what the row's screen gives
        const wchar_t* value;  // null: no value
        const wchar_t* action; // null: no default action
        LONG state;
    };
    // Connecting is the face in which the button is unavailable yet still names its default
    // action, so the rows cover both at once.
    site.screen = ReaderScreenFor(CallFace::Connecting, ConnectionFace::LoggingIn);
    const Row rows[] = {
        {0, ROLE_SYSTEM_CLIENT, L"Reader test", nullptr, nullptr, STATE_SYSTEM_FOCUSABLE},
        {1, ROLE_SYSTEM_PUSHBUTTON, L"Connecting, please wait", nullptr, L"Press",
         STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_UNAVAILABLE},
        {2, ROLE_SYSTEM_STATICTEXT, L"Logging in", L"Logging in", nullptr, STATE_SYSTEM_READONLY},
    };
    LONG count = 0;
    ASSERT_EQ(acc->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        VARIANT role, state;
        ASSERT_EQ(acc->get_accRole(Child(r.id), &role), S_OK);
        EXPECT_EQ(role.vt, VT_I4);
        EXPECT_EQ(role.lVal, r.role);
        ASSERT_EQ(acc->get_accState(Child(r.id), &state), S_OK);
        EXPECT_EQ(state.lVal, r.state); // the test's window has no focus
        EXPECT_EQ(Name(acc, r.id), r.name);
        Bstr value, action;
        const HRESULT valueHr = acc->get_accValue(Child(r.id), value.put());
        // A missing value may be reported as an error or as a success with a null string; both
        // count as none here.
        EXPECT_EQ(SUCCEEDED(valueHr) && value.get(), r.value != nullptr);
        if (r.value) {
            EXPECT_EQ(value.str(), r.value);
        }
        acc->get_accDefaultAction(Child(r.id), action.put());
        EXPECT_EQ(action.get() != nullptr, r.action != nullptr);
        if (r.action) {
            EXPECT_EQ(action.str(), r.action);
        }
        // Starts as a pointer that is not null, so the check for null proves that the call wrote
        // its output and did not merely return S_FALSE.
        IDispatch* childObject = reinterpret_cast<IDispatch*>(1);
        EXPECT_EQ(acc->get_accChild(Child(r.id), &childObject), S_FALSE); // simple elements
        EXPECT_EQ(childObject, nullptr);
    }
    // The texts are read when asked: a new screen is what the next reader hears.
    site.screen = ReaderScreenFor(CallFace::HangUp, ConnectionFace::InCall);
    EXPECT_EQ(Name(acc, 1), L"Hang up");
    EXPECT_EQ(Name(acc, 2), L"In a call");
    VARIANT state;
    ASSERT_EQ(acc->get_accState(Child(1), &state), S_OK);
    EXPECT_EQ(state.lVal & STATE_SYSTEM_UNAVAILABLE, 0);
    // The valid ids are 0 to 2; these lie just below, just above and far above that range.
    for (LONG bad : {-1, 3, 100}) {
        HRESULT hr = S_OK;
        Name(acc, bad, &hr);
        EXPECT_EQ(hr, E_INVALIDARG) << bad;
    }
}

TEST_F(AccessibleWindowTest, ChildrenLieWhereTheWindowDrawsThem) {
    POINT origin{0, 0};
    ::ClientToScreen(window.hwnd, &origin);
    struct Row {
        LONG id;
        RECT client;
    };
    const Row rows[] = {{0, RECT{0, 0, 600, 500}}, {1, kButton}, {2, kStatus}};
    for (const Row& r : rows) {
        LONG l = 0, t = 0, w = 0, h = 0;
        ASSERT_EQ(acc->accLocation(&l, &t, &w, &h, Child(r.id)), S_OK);
        // accLocation answers in screen coordinates, as a corner and a size. With the client
        // origin at (40, 30), the button's 100, 400, 500, 480 becomes 140, 430 and 400 x 80.
        EXPECT_EQ((std::vector<LONG>{l, t, w, h}),
                  (std::vector<LONG>{origin.x + r.client.left, origin.y + r.client.top, r.client.right - r.client.left,
                                     r.client.bottom - r.client.top}))
            << r.id;
        // Its centre hits it (the window for a point outside both children).
        VARIANT hit;
        // For the window the point is (5, 300): left of the button, which begins at x = 100, and
        // below the state, which ends at y = 34.
        ASSERT_EQ(acc->accHitTest(origin.x + (r.id == 0 ? 5 : (r.client.left + r.client.right) / 2),
                                  origin.y + (r.id == 0 ? 300 : (r.client.top + r.client.bottom) / 2), &hit),
                  S_OK);
        EXPECT_EQ(hit.vt, VT_I4);
        EXPECT_EQ(hit.lVal, r.id);
    }
    VARIANT outside;
    EXPECT_EQ(acc->accHitTest(origin.x - 5, origin.y - 5, &outside), S_FALSE);
    EXPECT_EQ(outside.vt, VT_EMPTY);
}

TEST_F(AccessibleWindowTest, NavigationAndEnumerationVisitButtonThenState) {
    struct Row {
        LONG from, direction;
        LONG to; // 0: nothing there
    };
    // Moves do not wrap round at either end, the button has no children, and the window has no
    // neighbour to move to.
    const Row rows[] = {
        {0, NAVDIR_FIRSTCHILD, 1}, {0, NAVDIR_LASTCHILD, 2}, {1, NAVDIR_NEXT, 2},     {2, NAVDIR_PREVIOUS, 1},
        {2, NAVDIR_NEXT, 0},       {1, NAVDIR_PREVIOUS, 0},  {0, NAVDIR_NEXT, 0},     {1, NAVDIR_FIRSTCHILD, 0},
    };
    for (const Row& r : rows) {
        VARIANT end;
        const HRESULT hr = acc->accNavigate(r.direction, Child(r.from), &end);
        EXPECT_EQ(hr, r.to ? S_OK : S_FALSE) << r.from << " " << r.direction;
        EXPECT_EQ(end.vt, r.to ? VT_I4 : VT_EMPTY) << r.from << " " << r.direction;
        if (r.to) {
            EXPECT_EQ(end.lVal, r.to);
        }
    }
    ComPtr<IEnumVARIANT> items;
    ASSERT_EQ(acc->QueryInterface(IID_IEnumVARIANT, items.put_void()), S_OK);
    VARIANT got[3];
    ULONG fetched = 0;
    // Asking for three when two are left is no error: S_FALSE says that fewer came, and fetched
    // says how many of the slots are filled.
    EXPECT_EQ(items->Next(3, got, &fetched), S_FALSE); // only two
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].lVal, 1);
    EXPECT_EQ(got[1].lVal, 2);
    EXPECT_EQ(items->Reset(), S_OK);
    // After the reset, skipping one passes the button, so the clone taken next must begin at the
    // state.
    EXPECT_EQ(items->Skip(1), S_OK);
    ComPtr<IEnumVARIANT> copy;
    ASSERT_EQ(items->Clone(copy.put()), S_OK);
    EXPECT_EQ(copy->Next(1, got, &fetched), S_OK);
    EXPECT_EQ(got[0].lVal, 2); // the clone goes on from the cursor
    // One object: the enumeration's IUnknown is the accessible object's.
    ComPtr<IUnknown> a, b;
    // COM tells objects apart by their IUnknown pointer, so both interfaces have to give the same
    // one.
    acc->QueryInterface(IID_IUnknown, a.put_void());
    items->QueryInterface(IID_IUnknown, b.put_void());
    EXPECT_EQ(a.get(), b.get());
}

TEST_F(AccessibleWindowTest, DefaultActionIsATouchOfTheButtonOnly) {
    EXPECT_EQ(acc->accDoDefaultAction(Child(1)), S_OK);
    EXPECT_EQ(site.presses, 1);
    // These ids are valid but have no action, which is a different answer from the one for an id
    // that does not exist.
    for (LONG other : {0, 2}) EXPECT_EQ(acc->accDoDefaultAction(Child(other)), DISP_E_MEMBERNOTFOUND) << other;
    EXPECT_EQ(acc->accDoDefaultAction(Child(7)), E_INVALIDARG);
    // Connecting: a touch does nothing then, and the core decides that, not the object.
    site.screen = ReaderScreenFor(CallFace::Connecting, ConnectionFace::NotConnected);
    EXPECT_EQ(acc->accDoDefaultAction(Child(1)), S_OK);
    // The press is passed on although the button now reads as unavailable, so the count goes from
    // 1 to 2.
    EXPECT_EQ(site.presses, 2);
}

TEST_F(AccessibleWindowTest, HeldPastTheWindowEveryCallAnswersNotConnected) {
    ComPtr<IEnumVARIANT> items;
    ASSERT_EQ(acc->QueryInterface(IID_IEnumVARIANT, items.put_void()), S_OK);
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(items->Clone(clone.put()), S_OK);
    // A second reference keeps the object alive through the reset below. The enumeration and its
    // clone are also taken before the disconnect, since the test is about interfaces obtained
    // while the window lived.
    ComPtr<AccessibleWindow> held = object; // what a reader keeps
    object->Disconnect();
    object.reset();
    IAccessible* late = held.get();
    BSTR text = nullptr;
    VARIANT v;
    LONG n = 0, l = 0, t = 0, w = 0, h = 0;
    IDispatch* parent = nullptr;
    // The calls run in the order written while this list is built, after the disconnect; the loop
    // below only compares their results.
    const std::vector<std::pair<const char*, HRESULT>> calls = {
        {"name", late->get_accName(Child(1), &text)},
        {"value", late->get_accValue(Child(2), &text)},
        {"role", late->get_accRole(Child(1), &v)},
        {"state", late->get_accState(Child(1), &v)},
        {"count", late->get_accChildCount(&n)},
        {"parent", late->get_accParent(&parent)},
        {"location", late->accLocation(&l, &t, &w, &h, Child(1))},
        {"hit", late->accHitTest(1, 1, &v)},
        {"navigate", late->accNavigate(NAVDIR_FIRSTCHILD, Child(0), &v)},
        {"focus", late->get_accFocus(&v)},
        {"invoke", late->accDoDefaultAction(Child(1))},
        {"next", items->Next(1, &v, nullptr)},
        {"clone's next", clone->Next(1, &v, nullptr)},
    };
    for (const auto& [what, hr] : calls) EXPECT_EQ(hr, CO_E_OBJNOTCONNECTED) << what;
    EXPECT_EQ(site.presses, 0);
    // Both pointers began as null, so a refused call has left the caller nothing to free.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(parent, nullptr);
}

TEST_F(AccessibleWindowTest, ReadersFindItThroughTheWindow) {
    using FromWindowFn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    const auto fromWindow = kiosk::win::SystemFunction<FromWindowFn>(L"oleacc.dll", "AccessibleObjectFromWindow");
    ASSERT_NE(fromWindow, nullptr);
    // Must be set before the request: AccessibleObjectFromWindow sends WM_GETOBJECT, and because
    // the window belongs to this thread, its procedure is called directly and no message loop is
    // needed.
    ReaderWindow::answering = object.get();
    ComPtr<IAccessible> found;
    ASSERT_EQ(fromWindow(window.hwnd, static_cast<DWORD>(OBJID_CLIENT), kIidAccessible, found.put_void()), S_OK);
    ASSERT_TRUE(found);
    EXPECT_EQ(Name(found.get(), 1), L"Call an operator");
    EXPECT_EQ(Name(found.get(), 2), L"Ready");
    EXPECT_EQ(found->accDoDefaultAction(Child(1)), S_OK);
    // The press made through the found interface arrives at this test's own site, so the window
    // handed out the fixture's object and not a standard one.
    EXPECT_EQ(site.presses, 1);
    // The frame is the system's object, the client's parent.
    ComPtr<IDispatch> parent;
    EXPECT_EQ(found->get_accParent(parent.put()), S_OK);
    EXPECT_TRUE(parent);
}

} // namespace
