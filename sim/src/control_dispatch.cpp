// SimControl's IDispatch: the member table, GetIDsOfNames, Invoke and the members' calls into the
// service, with the scenario's failures.
#include "control.h"

#include "guids.h"
#include "base/kiosk_error.h"
#include "util.h"

namespace kiosk::sim {

namespace {

enum class Kind { Method, Property };

// For a method, args is the exact argument count required. Properties ignore it, as CallMember
// derives their count from get or put. returnsText decides whether a result is traced and handed
// back.
struct Member {
    const wchar_t* name;
    DISPID id;
    UINT args;
    bool returnsText;
    Kind kind;
};

// The ids are repeated as literals in DeviceOf and in CallMember's switch and its password checks,
// so a new or renumbered member must be changed there as well. A member listed only here ends in
// DISP_E_MEMBERNOTFOUND.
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

// Ids 11, 113 and 116 reach Speaker through the default, and so would an id that has nothing to do
// with devices. Call it only for device members.
Device DeviceOf(DISPID id) {
    switch (id) {
    case 6: case 112: case 115: return Device::Camera;
    case 10: case 114: case 117: return Device::Microphone;
    default: return Device::Speaker;
    }
}

// Reports a failure the way IDispatch expects: the text goes into EXCEPINFO, whose strings the
// caller frees, and the return code says to look there. Without an EXCEPINFO only the code is
// returned.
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

// Zero tells the host that there is no type information, so it has to find members by name through
// GetIDsOfNames.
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
    // Every id starts as unknown, so names that are not resolved are already marked. Asking for
    // "call" with one argument name gives 105 and DISPID_UNKNOWN, together with
    // DISP_E_UNKNOWNNAME.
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

// Wraps CallMember so that no standard exception crosses the COM boundary. The steps after the
// call run whether it succeeded or failed.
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
    // The call may have queued events, so the timer is set again after it, and after RunQueue has
    // taken what was due.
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
        // A get is tested first, so a caller that combines the method and get flags still reads
        // the property. A get with an argument falls through: it is a bad count if no put flag is
        // set.
        if ((flags & DISPATCH_PROPERTYGET) && argc == 0) {
            put = false;
        } else if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (argc != 1) return DISP_E_BADPARAMCOUNT;
            // A put normally names its single argument DISPID_PROPERTYPUT. An unnamed value is
            // accepted too, but another name is not.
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
    // For sendMessage(a, b) the host passes rgvarg[0] = b and rgvarg[1] = a. With argc 2, i = 0
    // reads slot 1, so args becomes {a, b}.
    for (UINT i = 0; i < argc; ++i) {
        const UINT slot = argc - 1 - i;
        const VARIANT* v = &params->rgvarg[slot];
        // Script hosts may pass a variable as a reference to another VARIANT, so one such level is
        // unwrapped.
        if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
        BSTR text = nullptr;
        if (v->vt == VT_BSTR)
            text = v->bstrVal;
        else if (v->vt == (VT_BSTR | VT_BYREF) && v->pbstrVal)
            text = *v->pbstrVal;
        else {
            // The reported position is the index in rgvarg, not the documented order. Numbers are
            // not converted to text but refused here.
            if (argErr) *argErr = slot;
            return DISP_E_TYPEMISMATCH;
        }
        // A null BSTR is an empty string by convention. The explicit length keeps embedded NULs.
        args.emplace_back(text ? text : L"", text ? SysStringLen(text) : 0);
    }

    nlohmann::ordered_json line = {{"call", ToUtf8(member->name)}};
    if (member->kind == Kind::Property) line["access"] = put ? "put" : "get";
    auto traced = nlohmann::ordered_json::array();
    for (size_t i = 0; i < args.size(); ++i)
        traced.push_back(id == 102 && i == 1 ? std::string("<hidden>") : ToUtf8(args[i]));
    line["args"] = traced;
    // Evaluated before the scenario's failure is applied, so the trace shows whether the
    // credentials matched even for a login that is made to fail.
    if (id == 102) line["passwordOk"] = service_->CredentialsMatch(args[0], args[1]);

    const Scenario& scenario = service_->GetScenario();
    const std::wstring memberKey = AsciiLower(member->name);
    const auto fail = scenario.fail.find(memberKey);
    const auto times = scenario.failTimes.find(memberKey);
    // Without a failTimes entry the member fails on every call. With an entry of 2, the counts 0
    // and 1 fail and the third call goes through to the service. The key is the member's name, so
    // a property's get and put share one count.
    if (fail != scenario.fail.end() &&
        (times == scenario.failTimes.end() || failedCalls_[memberKey] < times->second)) {
        ++failedCalls_[memberKey];
        line["failed"] = ToUtf8(fail->second);
        trace_.Write(line);
        // Returns before the switch, so a call failed by the scenario never reaches the service
        // member behind it.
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
        // A KioskError reaches the host with its own message. Other standard exceptions pass on to
        // Invoke, which reports a general text, and their call leaves no trace line.
        line["failed"] = ToUtf8(e.message());
        trace_.Write(line);
        return Fail(excep, e.message());
    }
    const std::wstring note = service_->TakeNote();
    if (!note.empty()) line["note"] = ToUtf8(note);
    const bool hasResult = member->returnsText && !put;
    if (hasResult) line["result"] = ToUtf8(text);
    trace_.Write(line);

    // The host may pass no result. Otherwise it is initialised even for members without text,
    // which leaves it VT_EMPTY. The host owns the returned BSTR.
    if (result) {
        VariantInit(result);
        if (hasResult) {
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        }
    }
    return S_OK;
}

} // namespace kiosk::sim
