// The late-bound binding of the conferencing control, against an automation object of this file
// that records every call and fires events through its connection point.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "control/dispatch.h"
#include "base/kiosk_error.h"
#include "base/text.h"
#include "control/parlex_control.h"

using kiosk::EventArg;
using kiosk::KioskError;
using kiosk::win::ComPtr;
using kiosk::win::DispatchCaller;
using kiosk::win::EventSink;
using kiosk::win::ParlexControl;

namespace {

// GoogleTest runs SetUp before the first test and TearDown after the last, so the tests share one
// apartment-threaded COM initialisation on the thread that runs them. An S_FALSE answer (COM
// already initialised there) passes too, and it also has to be balanced by CoUninitialize.
class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { ::CoUninitialize(); }
};
// The initialiser is run for its effect: it registers the environment during static
// initialisation, before the tests are started. GoogleTest takes ownership of the object, so
// nothing here deletes it.
[[maybe_unused]] const auto* const g_com = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// {0018D12A-35E1-4811-85DC-197D54EB3291}
const IID kEventsIid = {0x0018D12A, 0x35E1, 0x4811, {0x85, 0xDC, 0x19, 0x7D, 0x54, 0xEB, 0x32, 0x91}};

// One argument as the object saw it: its type and its text.
struct SeenArg {
    // The type is kept next to the text so that a number and a string which read the same still
    // compare as different: VT_I4 with "7" is not VT_BSTR with "7".
    VARTYPE vt;
    // Stays empty for types other than VT_BSTR and VT_I4, the two that Invoke turns into text.
    std::wstring text;
    bool operator==(const SeenArg&) const = default;
};

// A deep copy of one Invoke call. The DISPPARAMS and their strings belong to the caller and need
// only live until Invoke returns, while the tests look at the record afterwards.
struct SeenCall {
    DISPID id;
    WORD flags;
    std::vector<SeenArg> rgvarg;  // as passed, last argument first
    std::vector<DISPID> named;
    // True when the caller passed a VARIANT for the result, whether or not the object filled it
    // in.
    bool wantedResult;
};

// What the object answers to a call of one member.
struct Answer {
    HRESULT hr = S_OK;
    std::wstring result;            // a BSTR result when hr succeeds and non-empty
    std::wstring description;       // EXCEPINFO description for DISP_E_EXCEPTION
    bool deferred = false;          // the description comes from pfnDeferredFillIn
    SCODE scode = 0;
};

// A plain failure code with no EXCEPINFO behind it, so the caller has only the HRESULT to report:
// E_FAIL becomes "OLE error 80004005".
Answer Fails(HRESULT hr) {
    Answer a;
    a.hr = hr;
    return a;
}

// A failure reported through EXCEPINFO. With an empty description the caller has to fall back to
// the scode, and with a zero scode to the HRESULT, DISP_E_EXCEPTION.
Answer Raises(std::wstring description, SCODE scode, bool deferred = false) {
    Answer a;
    a.hr = DISP_E_EXCEPTION;
    a.description = std::move(description);
    a.scode = scode;
    a.deferred = deferred;
    return a;
}

// FillIn receives nothing but the EXCEPINFO, so its text travels through this global. Invoke
// overwrites it at each deferred answer, so the caller has to fetch the description before the
// next one.
std::wstring g_deferredText;
// Runs when the caller follows pfnDeferredFillIn, after Invoke has returned. The new BSTR belongs
// to the caller, and the pointer is cleared so that the description is not fetched twice.
HRESULT STDAPICALLTYPE FillIn(EXCEPINFO* info) {
    info->bstrDescription = ::SysAllocString(g_deferredText.c_str());
    info->pfnDeferredFillIn = nullptr;
    return S_OK;
}

// FakePoint refers to its owner and FakeControl contains a FakePoint by value, so the FakePoint
// members that use the owner are defined below, once both types are complete.
class FakeControl;

// A connection point with room for one sink. It has no reference count of its own: its references
// are counted on the owning control, so a leaked connection point shows up in FakeControl::Refs.
class FakePoint final : public IConnectionPoint {
public:
    explicit FakePoint(FakeControl& owner) : owner_(owner) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetConnectionInterface(IID* iid) override {
        *iid = kEventsIid;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    // The query stores its reference in sink_, which keeps the sink alive until Unadvise. While a
    // sink is held, a further Advise is refused before the new sink is even queried. The fixed
    // cookie is enough because there is at most one connection.
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
        // A connection point asks the sink for the events interface.
        if (sink_ || FAILED(sink->QueryInterface(kEventsIid, sink_.put_void()))) return CONNECT_E_CANNOTCONNECT;
        *cookie = 77;
        return S_OK;
    }
    // Succeeds just for the cookie that Advise handed out and while a sink is held, so a second
    // Unadvise with the same cookie gets CONNECT_E_NOCONNECTION. Resetting the pointer releases
    // the sink.
    STDMETHODIMP Unadvise(DWORD cookie) override {
        if (cookie != 77 || !sink_) return CONNECT_E_NOCONNECTION;
        sink_.reset();
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    ComPtr<IDispatch> sink_;

private:
    FakeControl& owner_;
};

// Calls are recorded before they are answered, and the answers come from a table that the tests
// fill by DISPID. The counts, records and answers are public so that a test can set them up and
// read them directly.
class FakeControl final : public IDispatch, public IConnectionPointContainer {
public:
    FakeControl() : point_(*this) {}

    // Both bases derive from IUnknown, so a request for IUnknown needs one chosen path. It goes
    // through IDispatch each time, which keeps the pointer the same, as COM's identity rule
    // requires.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
        } else if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
            *ppv = static_cast<IConnectionPointContainer*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // The count starts at zero, not one, because the test owns the object without holding a
    // reference. Back at zero means that every COM reference taken has been released.
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override { return --refs_; }  // lives on the test's stack

    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Takes one name per call, so a caller that passes argument names along with the member name
    // gets E_INVALIDARG. The lookup is counted before the search, so unknown names are counted as
    // well.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count != 1) return E_INVALIDARG;
        const std::wstring name = names[0];
        ++lookups[name];
        const auto found = ids_.find(name);
        if (found == ids_.end()) {
            ids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        ids[0] = found->second;
        return S_OK;
    }
    // The arguments are copied in the order received, so for login(user, password) the record
    // holds the password at index 0 and the user at index 1.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                        UINT*) override {
        SeenCall call{id, flags, {}, {}, result != nullptr};
        for (UINT i = 0; i < params->cArgs; ++i) {
            const VARIANT& v = params->rgvarg[i];
            std::wstring text;
            // The length comes from the BSTR itself, not from a terminator, so a text with
            // embedded null characters would be recorded whole.
            if (v.vt == VT_BSTR) text.assign(v.bstrVal, ::SysStringLen(v.bstrVal));
            if (v.vt == VT_I4) text = std::to_wstring(v.lVal);
            call.rgvarg.push_back({v.vt, text});
        }
        for (UINT i = 0; i < params->cNamedArgs; ++i) call.named.push_back(params->rgdispidNamedArgs[i]);
        calls.push_back(call);

        // A member without a prepared answer succeeds with no result. The count check comes first
        // because operator[] on its own would add an entry to the table.
        const Answer answer = answers.count(id) ? answers[id] : Answer{};
        // The strings are allocated for the caller, who has to free them. In the deferred case the
        // description is left unset and the function pointer is given instead.
        if (answer.hr == DISP_E_EXCEPTION && exception) {
            exception->scode = answer.scode;
            exception->bstrSource = ::SysAllocString(L"FakeControl");
            if (answer.deferred) {
                g_deferredText = answer.description;
                exception->pfnDeferredFillIn = FillIn;
            } else {
                exception->bstrDescription = ::SysAllocString(answer.description.c_str());
            }
        }
        // With an empty prepared result the VARIANT is not touched, so the caller sees whatever it
        // initialised it to.
        if (SUCCEEDED(answer.hr) && result && !answer.result.empty()) {
            result->vt = VT_BSTR;
            result->bstrVal = ::SysAllocString(answer.result.c_str());
        }
        return answer.hr;
    }

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        *point = nullptr;
        // Any other events interface is refused. The last EventSink test depends on this to make
        // Advise fail.
        if (!IsEqualIID(riid, kEventsIid)) return CONNECT_E_NOCONNECTION;
        *point = &point_;
        // The pointer handed out carries a reference, which is counted on the control because the
        // connection point forwards AddRef to it.
        point_.AddRef();
        return S_OK;
    }

    // Fires an event with its arguments in documented order, passed last first as COM does.
    HRESULT Fire(DISPID id, std::vector<VARIANT> documented) {
        // Lets a test tell "nobody is connected" from an event that was delivered, which answers
        // what the sink's Invoke returns.
        if (!point_.sink_) return E_UNEXPECTED;
        // Documented arguments (peer, text) are sent as rgvarg[0] = text and rgvarg[1] = peer. The
        // VARIANTs are copied bit by bit, so their strings and by-reference targets stay the
        // property of the test.
        std::vector<VARIANT> reversed(documented.rbegin(), documented.rend());
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return point_.sink_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                                    nullptr);
    }
    bool Connected() const { return static_cast<bool>(point_.sink_); }
    ULONG Refs() const { return refs_; }

    // Lookups per member name, including those that failed. A name served from the caller's cache
    // does not raise its count.
    std::map<std::wstring, int> lookups;
    std::vector<SeenCall> calls;
    std::map<DISPID, Answer> answers;

private:
    std::atomic<ULONG> refs_{0};
    FakePoint point_;
    // These numbers are the fake's own and stay clear of 6, 10 and 11, the DISPIDs under which the
    // device properties are called. A property call can therefore not be mistaken for a named
    // method.
    const std::map<std::wstring, DISPID> ids_ = {
        {L"connectToServer", 101}, {L"login", 102},        {L"getContactDetails", 103}, {L"getAbook", 104},
        {L"call", 105},            {L"hangUp", 106},       {L"accept", 107},            {L"acceptPodiumInvite", 108},
        {L"allowRecord", 109},     {L"setSettings", 110},  {L"sendMessage", 111},       {L"XGetCameraList", 112},
        {L"XGetSpeakerList", 113}, {L"XGetMicList", 114},  {L"XDeselectCamera", 115},   {L"XDeselectSpeaker", 116},
        {L"XDeselectMic", 117},
    };
};

STDMETHODIMP FakePoint::QueryInterface(REFIID riid, void** ppv) {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
// Holding the connection point keeps a reference on the control that contains it, so both are
// covered by the one count.
STDMETHODIMP_(ULONG) FakePoint::AddRef() { return owner_.AddRef(); }
STDMETHODIMP_(ULONG) FakePoint::Release() { return owner_.Release(); }
STDMETHODIMP FakePoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    *container = &owner_;
    owner_.AddRef();
    return S_OK;
}

SeenArg Text(const wchar_t* text) { return {VT_BSTR, text}; }

// Turns an action's outcome into a text that can be compared. An exception of another type is not
// caught and fails the test, and the fixed text stands for an action that did not throw.
std::wstring ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const KioskError& e) {
        return e.message();
    }
    return L"(no error)";
}

class ParlexControlTest : public ::testing::Test {
protected:
    // Declared before the control, so it is destroyed after it: the control's releases still reach
    // a living object.
    FakeControl fake;
    ParlexControl control{ComPtr<IDispatch>(static_cast<IDispatch*>(&fake))};
};

} // namespace

// The rows share one control, so its name cache carries over from row to row. This works because
// each named member appears in one named row.
TEST_F(ParlexControlTest, MethodsCallTheMemberOfTheSameNameWithTextArgumentsLastFirst) {
    struct Case {
        // Left empty to skip the lookup and DISPID checks. The last row needs this, since
        // setSettings has already been looked up by an earlier row.
        std::wstring member;
        std::function<void(ParlexControl&)> call;
        std::vector<SeenArg> rgvarg;  // as IDispatch::Invoke receives them
    };
    const std::vector<Case> cases = {
        {L"connectToServer", [](ParlexControl& c) { c.connectToServer(L"vc.example:4307"); }, {Text(L"vc.example:4307")}},
        {L"login", [](ParlexControl& c) { c.login(L"kiosk7", L"p\u00e4ss word"); }, {Text(L"p\u00e4ss word"), Text(L"kiosk7")}},
        {L"getContactDetails", [](ParlexControl& c) { c.getContactDetails(L"#sim:desk"); }, {Text(L"#sim:desk")}},
        {L"getAbook", [](ParlexControl& c) { c.getAbook(); }, {}},
        {L"call", [](ParlexControl& c) { c.call(L"operator@host"); }, {Text(L"operator@host")}},
        {L"hangUp", [](ParlexControl& c) { c.hangUp(); }, {}},
        {L"accept", [](ParlexControl& c) { c.accept(); }, {}},
        {L"acceptPodiumInvite", [](ParlexControl& c) { c.acceptPodiumInvite(); }, {}},
        {L"allowRecord", [](ParlexControl& c) { c.allowRecord(); }, {}},
        {L"setSettings", [](ParlexControl& c) { c.setSettings(L"{\"a\":1}"); }, {Text(L"{\"a\":1}")}},
        {L"sendMessage", [](ParlexControl& c) { c.sendMessage(L"peer", L"hello"); }, {Text(L"hello"), Text(L"peer")}},
        {L"XGetCameraList", [](ParlexControl& c) { c.XGetCameraList(); }, {}},
        {L"XGetSpeakerList", [](ParlexControl& c) { c.XGetSpeakerList(); }, {}},
        {L"XGetMicList", [](ParlexControl& c) { c.XGetMicList(); }, {}},
        {L"XDeselectCamera", [](ParlexControl& c) { c.XDeselectCamera(); }, {}},
        {L"XDeselectSpeaker", [](ParlexControl& c) { c.XDeselectSpeaker(); }, {}},
        {L"XDeselectMic", [](ParlexControl& c) { c.XDeselectMic(); }, {}},
        {L"", [](ParlexControl& c) { c.setSettings(L""); }, {Text(L"")}},  // an empty text is still a BSTR
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kiosk::ToUtf8(c.member));
        // Cleared for each row so that the size check proves that one method makes exactly one
        // Invoke.
        fake.calls.clear();
        ASSERT_NO_THROW(c.call(control));
        ASSERT_EQ(fake.calls.size(), 1u);
        const SeenCall& seen = fake.calls[0];
        if (!c.member.empty()) {
            // Has to come before the direct GetIDsOfNames call below, which raises the same
            // counter to 2.
            ASSERT_EQ(fake.lookups[c.member], 1);
            DISPID expected = 0;
            std::wstring name = c.member;
            // GetIDsOfNames takes a non-const LPOLESTR, so the name is copied into a local string
            // that offers a writable buffer.
            LPOLESTR names[] = {name.data()};
            fake.GetIDsOfNames(IID_NULL, names, 1, 0, &expected);
            EXPECT_EQ(seen.id, expected);
        }
        EXPECT_EQ(seen.flags, DISPATCH_METHOD);
        EXPECT_EQ(seen.rgvarg, c.rgvarg);
        // Named arguments are for property puts, and a method call must pass none.
        EXPECT_TRUE(seen.named.empty());
    }
}

// Three rounds of three methods make nine Invokes but three lookups, one per name.
TEST_F(ParlexControlTest, EachNameIsLookedUpOnceAndCached) {
    for (int i = 0; i < 3; ++i) {
        control.login(L"u", L"p");
        control.call(L"x");
        control.hangUp();
    }
    EXPECT_EQ(fake.calls.size(), 9u);
    EXPECT_EQ(fake.lookups, (std::map<std::wstring, int>{{L"login", 1}, {L"call", 1}, {L"hangUp", 1}}));

    // A name the object does not know is not cached: it is asked again next time.
    DispatchCaller caller(ComPtr<IDispatch>(static_cast<IDispatch*>(&fake)));
    // 80020006 is DISP_E_UNKNOWNNAME, the object's own answer to the lookup. The call stops there
    // and does not reach Invoke.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ErrorOf([&] { caller.Invoke(L"noSuchMember"); }), L"OLE error 80020006");
    EXPECT_EQ(fake.lookups[L"noSuchMember"], 2);
}

// The mixed arguments (peer, 7, -2) arrive as -2, 7, peer, which shows that numbers keep their
// type and sign while the order is reversed.
TEST_F(ParlexControlTest, NumbersGoAsFourByteIntegersAndResultsComeBackAsText) {
    DispatchCaller caller(ComPtr<IDispatch>(static_cast<IDispatch*>(&fake)));
    caller.Invoke(L"call", {std::wstring(L"peer"), 7, -2});
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].rgvarg, (std::vector<SeenArg>{{VT_I4, L"-2"}, {VT_I4, L"7"}, Text(L"peer")}));

    // 111 to 114 are the fake's DISPIDs for sendMessage and the three device lists. The lists come
    // back as the object's raw text, not parsed.
    fake.answers[111].result = L"msg-42";
    fake.answers[112].result = L"[\"Cam A\",\"Cam B\"]";
    fake.answers[113].result = L"[\"Speakers\"]";
    fake.answers[114].result = L"[]";
    EXPECT_EQ(control.sendMessage(L"peer", L"hi"), L"msg-42");
    EXPECT_EQ(control.XGetCameraList(), L"[\"Cam A\",\"Cam B\"]");
    EXPECT_EQ(control.XGetSpeakerList(), L"[\"Speakers\"]");
    EXPECT_EQ(control.XGetMicList(), L"[]");
    EXPECT_TRUE(fake.calls.back().wantedResult);
}

// The rows follow the order in which a message is chosen: the description, given at once or filled
// in later, then the scode, then the HRESULT itself. E_ACCESSDENIED without a description gives
// 80070005, and a zero scode gives 80020009, the code of DISP_E_EXCEPTION.
TEST_F(ParlexControlTest, FailuresBecomeKioskErrorsWithTheObjectsDescriptionOrTheCode) {
    struct Case {
        Answer answer;
        std::wstring message;
    };
    const Case cases[] = {
        {Raises(L"Not connected to server", E_FAIL), L"Not connected to server"},
        {Raises(L"Filled in later", E_FAIL, true), L"Filled in later"},
        {Raises(L"", E_ACCESSDENIED), L"OLE error 80070005"},
        {Raises(L"", 0), L"OLE error 80020009"},
        {Fails(E_FAIL), L"OLE error 80004005"},
        {Fails(DISP_E_BADPARAMCOUNT), L"OLE error 8002000E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kiosk::ToUtf8(c.message));
        // 105 is the fake's DISPID for "call". Replacing the whole answer leaves nothing over from
        // the row before.
        fake.answers[105] = c.answer;
        EXPECT_EQ(ErrorOf([&] { control.call(L"x"); }), c.message);
    }
    // Property reads and puts have to report failures in the same way as methods: here a read with
    // a bare code and a put with a description.
    fake.answers[6] = Fails(E_FAIL);
    EXPECT_EQ(ErrorOf([&] { control.GetCamera(); }), L"OLE error 80004005");
    fake.answers[10] = Raises(L"No such device", E_INVALIDARG);
    EXPECT_EQ(ErrorOf([&] { control.SetMicrophone(L"Mic 9"); }), L"No such device");
}

TEST_F(ParlexControlTest, DevicePropertiesAreReadAndPutByTheirDispids) {
    struct Case {
        DISPID id;
        std::function<std::wstring()> get;
        std::function<void(const std::wstring&)> put;
    };
    const Case cases[] = {
        {6, [&] { return control.GetCamera(); }, [&](const std::wstring& v) { control.SetCamera(v); }},
        {10, [&] { return control.GetMicrophone(); }, [&](const std::wstring& v) { control.SetMicrophone(v); }},
        {11, [&] { return control.GetSpeaker(); }, [&](const std::wstring& v) { control.SetSpeaker(v); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fake.calls.clear();
        // The text contains the DISPID, so a getter that reads another device's property does not
        // pass by accident.
        fake.answers[c.id].result = L"Device " + std::to_wstring(c.id);
        EXPECT_EQ(c.get(), L"Device " + std::to_wstring(c.id));
        c.put(L"USB Device (2)");
        ASSERT_EQ(fake.calls.size(), 2u);
        EXPECT_EQ(fake.calls[0].id, c.id);
        EXPECT_EQ(fake.calls[0].flags, DISPATCH_PROPERTYGET);
        EXPECT_TRUE(fake.calls[0].rgvarg.empty());
        EXPECT_EQ(fake.calls[1].id, c.id);
        EXPECT_EQ(fake.calls[1].flags, DISPATCH_PROPERTYPUT);
        EXPECT_EQ(fake.calls[1].rgvarg, std::vector<SeenArg>{Text(L"USB Device (2)")});
        // A property put has to name its value argument DISPID_PROPERTYPUT; standard IDispatch
        // implementations reject a put without it.
        EXPECT_EQ(fake.calls[1].named, std::vector<DISPID>{DISPID_PROPERTYPUT});
    }
    // The properties are addressed by fixed DISPIDs, so none of these calls may ask for a name.
    EXPECT_TRUE(fake.lookups.empty());
}

// ---------------------------------------------------------------------------------------------

namespace {

// Sets the type alone; the test then fills the matching union member. Nothing calls VariantClear
// on these values, so a BSTR put in one is borrowed and has to be freed by its owner.
VARIANT Var(VARTYPE vt) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = vt;
    return v;
}

// Keeps a copy of the arguments, because the callback receives them by reference.
struct Received {
    int dispid;
    std::vector<EventArg> args;
};

} // namespace

// Each VARIANT type is passed once or more, and the position in the list ties it to its expected
// value. Integers of every width and booleans arrive as 64-bit integers, the rest as text.
TEST(EventSink, AdvisedSinkDeliversArgumentsInDocumentedOrderWithTheirTypesMapped) {
    FakeControl fake;
    std::vector<Received> received;
    ComPtr<EventSink> sink =
        EventSink::Create(kEventsIid, [&](int dispid, const std::vector<EventArg>& args) { received.push_back({dispid, args}); });
    sink->Advise(static_cast<IDispatch*>(&fake));
    ASSERT_TRUE(fake.Connected());
    EXPECT_TRUE(sink->Advised());

    // The strings, numbers and the inner VARIANT below are locals because the event arguments
    // merely point at them. They have to outlive the Fire call.
    kiosk::win::Bstr peer(L"#sim:operator");
    kiosk::win::Bstr byRefText(L"by reference");
    BSTR byRefBstr = byRefText.get();
    LONG byRefNumber = -12;
    VARIANT_BOOL byRefFalse = VARIANT_FALSE;
    // Reached through VT_VARIANT with VT_BYREF, so the sink has to follow the pointer and then
    // convert the VT_I2 it finds: 300 arrives as an integer.
    VARIANT inner = Var(VT_I2);
    inner.iVal = 300;

    std::vector<VARIANT> documented;
    VARIANT v = Var(VT_BSTR); v.bstrVal = peer.get(); documented.push_back(v);
    v = Var(VT_I4); v.lVal = 3; documented.push_back(v);
    // VARIANT_TRUE is -1 in memory, yet the expected value is 1: booleans are normalised, not
    // widened.
    v = Var(VT_BOOL); v.boolVal = VARIANT_TRUE; documented.push_back(v);
    v = Var(VT_UI1); v.bVal = 200; documented.push_back(v);
    v = Var(VT_I1); v.cVal = -5; documented.push_back(v);
    // Too large for a signed 32-bit integer. Had it been read as one, it would arrive as
    // -294967296.
    v = Var(VT_UI4); v.ulVal = 4000000000u; documented.push_back(v);
    v = Var(VT_I8); v.llVal = -9000000000LL; documented.push_back(v);
    v = Var(VT_UI8); v.ullVal = 9000000000ULL; documented.push_back(v);
    v = Var(VT_INT); v.intVal = 17; documented.push_back(v);
    v = Var(VT_UINT); v.uintVal = 18; documented.push_back(v);
    v = Var(VT_I4 | VT_BYREF); v.plVal = &byRefNumber; documented.push_back(v);
    v = Var(VT_BOOL | VT_BYREF); v.pboolVal = &byRefFalse; documented.push_back(v);
    v = Var(VT_BSTR | VT_BYREF); v.pbstrVal = &byRefBstr; documented.push_back(v);
    v = Var(VT_VARIANT | VT_BYREF); v.pvarVal = &inner; documented.push_back(v);
    v = Var(VT_R8); v.dblVal = 2.5; documented.push_back(v);
    // From here on come values with nothing to show: empty, null, a null BSTR and a type the sink
    // has no text for. Each has to arrive as an empty text and keep its place, so that later
    // arguments do not shift.
    v = Var(VT_EMPTY); documented.push_back(v);
    v = Var(VT_NULL); documented.push_back(v);
    v = Var(VT_BSTR); v.bstrVal = nullptr; documented.push_back(v);
    v = Var(VT_UNKNOWN); v.punkVal = nullptr; documented.push_back(v);

    EXPECT_EQ(fake.Fire(kiosk::event_id::OnIncomingChatMessage, documented), S_OK);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].dispid, kiosk::event_id::OnIncomingChatMessage);
    // VT_R8 goes through the locale's number format, so it is compared against the same conversion.
    VARIANT two = Var(VT_R8);
    two.dblVal = 2.5;
    const std::vector<EventArg> expected = {
        std::wstring(L"#sim:operator"), std::int64_t{3}, std::int64_t{1}, std::int64_t{200}, std::int64_t{-5},
        std::int64_t{4000000000LL}, std::int64_t{-9000000000LL}, std::int64_t{9000000000LL}, std::int64_t{17},
        std::int64_t{18}, std::int64_t{-12}, std::int64_t{0}, std::wstring(L"by reference"), std::int64_t{300},
        kiosk::win::VariantText(two), std::wstring(), std::wstring(), std::wstring(), std::wstring(),
    };
    EXPECT_EQ(received[0].args, expected);
    // Index 14 is the VT_R8 value. The decimal separator depends on the locale, so just the digit
    // 5 is looked for, which shows that the fraction was not lost.
    EXPECT_NE(std::get<std::wstring>(received[0].args[14]).find(L'5'), std::wstring::npos);

    // An event without arguments must still reach the callback, with an empty list.
    EXPECT_EQ(fake.Fire(kiosk::event_id::OnLogout, {}), S_OK);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].dispid, kiosk::event_id::OnLogout);
    EXPECT_TRUE(received[1].args.empty());

    sink->Unadvise();
    EXPECT_FALSE(fake.Connected());
    EXPECT_FALSE(sink->Advised());
    sink->Unadvise();  // a second time does nothing
    // The fake has dropped its sink, so Fire gives up before any callback could run.
    EXPECT_EQ(fake.Fire(kiosk::event_id::OnLogout, {}), E_UNEXPECTED);
    // Zero shows that the sink released both the connection point and the container it was found
    // through, since both count here.
    EXPECT_EQ(fake.Refs(), 0u);
    // Detaching hands over the last reference without releasing it. The manual Release then
    // answers the count left, and zero shows that neither the fake nor the sink itself kept one.
    EXPECT_EQ(sink.detach()->Release(), 0u);
}

TEST(EventSink, AnswersItsInterfacesAndContainsCallbackFailures) {
    FakeControl fake;
    int calls = 0;
    ComPtr<EventSink> sink = EventSink::Create(kEventsIid, [&](int, const std::vector<EventArg>&) {
        ++calls;
        throw KioskError(L"handler failed");
    });
    // The events interface is answered along with the standard two, because a connection point
    // asks the sink for exactly that one. Each answer is released at the end of its turn.
    for (const IID& iid : {IID_IUnknown, IID_IDispatch, kEventsIid}) {
        ComPtr<IUnknown> answered;
        EXPECT_EQ(sink->QueryInterface(iid, answered.put_void()), S_OK);
    }
    ComPtr<IUnknown> other;
    EXPECT_EQ(sink->QueryInterface(IID_IConnectionPoint, other.put_void()), E_NOINTERFACE);

    sink->Advise(static_cast<IDispatch*>(&fake));
    // The callback throws, yet Fire gets S_OK: a C++ exception must not cross the COM call into
    // the object that fired the event.
    EXPECT_EQ(fake.Fire(kiosk::event_id::OnXError, {Var(VT_EMPTY)}), S_OK);
    EXPECT_EQ(calls, 1);
    // The connection stays in place, so the next event still reaches the sink and succeeds, but
    // the callback count remains 1.
    sink->ClearCallback();
    EXPECT_EQ(fake.Fire(kiosk::event_id::OnXError, {}), S_OK);
    EXPECT_EQ(calls, 1);
    // While connected, the fake holds a reference on the sink. Disconnecting releases it before
    // the locals are destroyed.
    sink->Unadvise();
}

TEST(EventSink, AdviseOnAnObjectWithoutTheConnectionPointFails) {
    FakeControl fake;
    const IID otherEvents = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    ComPtr<EventSink> sink = EventSink::Create(otherEvents, [](int, const std::vector<EventArg>&) {});
    const std::wstring error = ErrorOf([&] { sink->Advise(static_cast<IDispatch*>(&fake)); });
    // 80040200 is CONNECT_E_NOCONNECTION, which FindConnectionPoint answers for an unknown
    // interface. The code is searched for within the message, so other words around it do not
    // matter.
    EXPECT_NE(error.find(L"OLE error 80040200"), std::wstring::npos) << kiosk::ToUtf8(error);
    EXPECT_FALSE(sink->Advised());
    // The failed Advise must also give back the container reference it took before the search.
    EXPECT_EQ(fake.Refs(), 0u);
}
