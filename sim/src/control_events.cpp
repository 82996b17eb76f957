// SimControl's events: the queue of due reactions raised to the advised sinks from the hidden
// window's timer, the inbox of injected events, and the one connection point.
#include "control.h"

#include <algorithm>
#include <utility>

#include "guids.h"
#include "base/kiosk_error.h"
#include "control_parts.h"
#include "util.h"

namespace kiosk::sim {

using namespace control_parts;

// Delivers simulated events to the host's sinks and feeds in new ones from files. Timer messages
// reach TimerWindowProc, which calls RunQueue or PollInbox; RunQueue has the service hand over
// each due event, and RaiseToSinks turns it into an IDispatch call on the sinks registered through
// EventPoint. The raising_ flag and freezeCount_ hold delivery back, and ArmTimer sets the timer
// for the next due event. An event raised while no sink is advised is traced and then dropped for
// sinks.
void SimControl::RaiseToSinks(const SimEvent& event) {
    const std::wstring name = EventName(event.dispid);
    trace_.Write({{"event", ToUtf8(name)},
                  {"dispid", event.dispid},
                  {"args", Trace::Args(event.args)},
                  {"sinks", sinks_.size()}});
    if (sinks_.empty()) return;

    std::vector<VARIANT> vars(event.args.size());
    for (size_t i = 0; i < event.args.size(); ++i) {
        // With three arguments, i = 0 fills vars[2] and i = 2 fills vars[0].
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
    // The extra reference keeps a sink alive if an earlier handler unadvises it. Such a sink still
    // receives this event, since the copied list decides.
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
        // The caller owns the result and the exception strings, so they are freed after each call,
        // failed or not. SysFreeString accepts null.
        VariantClear(&result);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        if (FAILED(hr))
            trace_.Write({{"event", ToUtf8(name)}, {"sinkError", static_cast<unsigned long>(hr)}});
        sink->Release();
    }
    // The sinks share one argument array, so the strings in it are freed after the last call.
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
    // In reentrant mode a nested run finds raising_ already true and puts true back, so only the
    // outermost run clears it.
    const bool outer = std::exchange(raising_, true);
    try {
        service_->RunDue([this](const SimEvent& e) { RaiseToSinks(e); });
    } catch (const std::exception&) {
    }
    raising_ = outer;
    // Replaces the 50 ms retry, if one was set, with the time of the next event, or stops the
    // timer when nothing is due.
    ArmTimer();
    Changed();
    Release();
}

// Call this after anything that may change the queue or lift a freeze. SetTimer with the same
// identifier replaces the running timer, so there is one queue timer at most.
void SimControl::ArmTimer() {
    if (!timerWindow_) return;
    const auto due = service_->NextDue();
    if (!due) {
        KillTimer(timerWindow_, kQueueTimer);
        return;
    }
    const ULONGLONG now = GetTickCount64();
    // The subtraction is unsigned, so an overdue time must become 0 first. The clamp then lifts it
    // to USER_TIMER_MINIMUM: an event 3 ms away or already late fires after 10 ms.
    const ULONGLONG wait = *due > now ? *due - now : 0;
    SetTimer(timerWindow_, kQueueTimer,
             static_cast<UINT>(std::clamp<ULONGLONG>(wait, USER_TIMER_MINIMUM, 0x7FFFFFFF)),
             nullptr);
}

void SimControl::PollInbox() {
    // Files stay in the folder while a handler runs, so a later poll picks them up.
    if ((raising_ && !service_->GetScenario().reentrant) || inbox_.empty()) return;
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((inbox_ + L"\\*.json").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        // Directories are skipped, and so is a file called just ".json", whose five characters
        // fail the length test.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.size() > 5 &&
            EqualsNoCase(name.substr(name.size() - 5), L".json"))
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // Files are applied in name order, compared as text: "10.json" comes before "2.json", so
    // numbered names need leading zeros.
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
            // The new ending no longer matches the search, so a rejected file is not tried again.
            // An older rejected file of the same name is overwritten.
            MoveFileExW(taken.c_str(), (path + L".bad").c_str(), MOVEFILE_REPLACE_EXISTING);
            trace_.Write({{"inbox", ToUtf8(name)}, {"error", ToUtf8(e.message())}});
        }
    }
    // Events that the files made due are raised now rather than at the next queue timer.
    RunQueue();
}

LRESULT CALLBACK SimControl::TimerWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
        // The control passes itself as the creation parameter. Storing it here lets later timer
        // messages find it; the message still goes on to DefWindowProcW, whose result lets
        // creation continue.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (msg == WM_TIMER) {
        auto* self = reinterpret_cast<SimControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) return 0;
        // An exception must not leave a window procedure through the system's message dispatch.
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

STDMETHODIMP SimControl::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != kIidEvents) return CONNECT_E_NOCONNECTION;
    *point = &eventPoint_;
    // The connection point is a member of the control, so the reference handed out is taken on the
    // control.
    AddRef();
    return S_OK;
}

STDMETHODIMP SimControl::EventPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The point has its own identity: it does not answer for the control's interfaces, which a
    // caller reaches through GetConnectionPointContainer.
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
    // A sink may know the event interface by its own identifier or just offer IDispatch; either
    // serves, as events go out through Invoke. The reference gained here belongs to sinks_ until
    // Unadvise.
    if (FAILED(sink->QueryInterface(kIidEvents, reinterpret_cast<void**>(&dispatch))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
        return CONNECT_E_CANNOTCONNECT;
    *cookie = owner_.nextCookie_++;
    owner_.sinks_.emplace_back(*cookie, dispatch);
    owner_.trace_.Write({{"advise", *cookie}});
    // The service hears of the sink once it is in the list, and the timer is set afterwards to
    // take in whatever that made due.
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
    // The entry goes before the Release, because releasing may run sink code that comes back into
    // this list. The pointer is copied first, as erasing invalidates the iterator.
    sinks.erase(it);
    owner_.trace_.Write({{"unadvise", cookie}});
    sink->Release();
    return S_OK;
}

} // namespace kiosk::sim
