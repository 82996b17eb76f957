#pragma once
// In-memory stand-ins for the world around the core.
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kiosk/kiosk.h"
#include "base/kiosk_error.h"
#include "settings/policy.h"
#include "settings/settings.h"

namespace kiosk::test {

// Records what the core asked of the window, the control and the ports, in one ordered list.
struct Recorder {
    std::vector<std::wstring> calls;
};

struct MemoryRegistry : IRegistry {
    struct Key : IRegistryKey {
        MemoryRegistry& reg;
        explicit Key(MemoryRegistry& r) : reg(r) { ++reg.openKeys; }
        ~Key() override { --reg.openKeys; }
        std::optional<RegValue> Query(const std::wstring& name) override {
            auto it = reg.values.find(name);
            if (it == reg.values.end()) return std::nullopt;
            return it->second;
        }
        bool Set(const std::wstring& name, const RegValue& value) override {
            if (name == reg.failSetOf) return false;
            reg.values[name] = value;
            reg.writeOrder.push_back(name);
            if (reg.recorder) reg.recorder->calls.push_back(L"write " + name);
            return true;
        }
    };
    bool exists = false;
    bool canCreate = true;
    bool unreadable = false; // exists but cannot be opened (an administrator locked it)
    std::map<std::wstring, RegValue> values;
    std::vector<std::wstring> writeOrder;
    std::wstring failSetOf;
    int openKeys = 0;
    Recorder* recorder = nullptr; // when set, each write is recorded there too

    std::unique_ptr<IRegistryKey> Open(const std::wstring& path) override {
        if (!exists || path != kSettingsKey) return nullptr;
        return std::make_unique<Key>(*this);
    }
    KeyForReading OpenForReading(const std::wstring& path) override {
        KeyForReading result;
        if (exists && unreadable && path == kSettingsKey) {
            result.error = L"Access denied";
            return result;
        }
        result.key = Open(path);
        result.missing = !result.key;
        return result;
    }
    std::unique_ptr<IRegistryKey> Create(const std::wstring& path) override {
        if (!canCreate || path != kSettingsKey) return nullptr;
        exists = true;
        return std::make_unique<Key>(*this);
    }
    void Put(const std::wstring& name, RegType type, std::vector<std::uint8_t> data) {
        exists = true;
        values[name] = RegValue{static_cast<std::uint32_t>(type), std::move(data)};
    }
};

// The two policy keys in memory. A scope without values has no key at all.
struct MemoryPolicyStore : IPolicyStore {
    struct Key : IRegistryKey {
        const std::map<std::wstring, RegValue>& values;
        std::wstring unreadable;
        Key(const std::map<std::wstring, RegValue>& v, std::wstring u) : values(v), unreadable(std::move(u)) {}
        std::optional<RegValue> Query(const std::wstring& name) override {
            if (name == unreadable) throw KioskError(L"access denied");
            auto it = values.find(name);
            if (it == values.end()) return std::nullopt;
            return it->second;
        }
        bool Set(const std::wstring&, const RegValue&) override {
            // Loud in any test (these fakes are also used without GoogleTest): nothing may write there.
            throw std::logic_error("a policy key was written");
        }
    };
    std::map<std::wstring, RegValue> machine, user;
    std::wstring unreadable;

    std::unique_ptr<IRegistryKey> Open(PolicyScope scope) override {
        const auto& values = scope == PolicyScope::Machine ? machine : user;
        if (values.empty()) return nullptr;
        return std::make_unique<Key>(values, unreadable);
    }
};

// Reversible "protection" that is visibly not the plain text: bytes are inverted, with a marker.
struct FakeProtector : ISecretProtector {
    bool failProtect = false;
    std::vector<std::uint8_t> Protect(const std::wstring& secret) override {
        if (failProtect) throw KioskError(L"protect failed");
        std::vector<std::uint8_t> out{0xD5};
        for (wchar_t c : secret) {
            out.push_back(static_cast<std::uint8_t>(~(c & 0xFF)));
            out.push_back(static_cast<std::uint8_t>(~((c >> 8) & 0xFF)));
        }
        return out;
    }
    std::optional<std::wstring> Unprotect(const std::vector<std::uint8_t>& data) override {
        if (data.empty() || data[0] != 0xD5 || data.size() % 2 == 0) return std::nullopt;
        std::wstring out;
        for (size_t i = 1; i + 1 < data.size(); i += 2)
            out += static_cast<wchar_t>(static_cast<std::uint8_t>(~data[i]) | (static_cast<std::uint8_t>(~data[i + 1]) << 8));
        return out;
    }
};

struct MemoryLogFile : ILogFile {
    std::vector<std::wstring> appended; // what each Append received
    bool fail = false;
    void Append(const std::wstring& line) override {
        if (fail) throw KioskError(L"disk full");
        appended.push_back(line);
    }
    // The logged messages without number and time stamp ("00001 - [stamp] " stripped).
    std::vector<std::wstring> Messages() const {
        std::vector<std::wstring> out;
        for (const auto& line : appended) {
            auto close = line.find(L"] ");
            if (line.size() > 8 && line[5] == L' ' && close != std::wstring::npos) out.push_back(line.substr(close + 2));
        }
        return out;
    }
};

// The time stands where the test puts it; the zone is UTC unless the test gives its rule.
struct FixedClock : IClock {
    std::wstring text = L"16.12.2026 12:34:56";
    std::int64_t utcMs = 1'797'424'496'000; // 2026-12-16 12:34:56 UTC
    std::function<std::int32_t(std::int64_t)> offset;
    std::wstring LocalDateTimeText() override { return text; }
    std::int64_t UtcNowMs() override { return utcMs; }
    std::int32_t UtcOffsetSeconds(std::int64_t utcSeconds) override { return offset ? offset(utcSeconds) : 0; }
};

// Returns queued numbers; reseeding is counted.
struct ScriptedRandom : IRandom {
    std::vector<int> draws;
    int reseeds = 0;
    std::vector<int> asked; // the count of each draw
    void Reseed() override { ++reseeds; }
    int Below(int count) override {
        asked.push_back(count);
        int n = draws.empty() ? 0 : draws.front();
        if (!draws.empty()) draws.erase(draws.begin());
        return n;
    }
};

struct FakeView : IKioskView {
    Recorder& rec;
    std::vector<std::wstring> existingFiles{L"promo.avi"};
    std::wstring unreadableFile;
    explicit FakeView(Recorder& r) : rec(r) {}
    void ShowStatePictures(StatusPicture s, ButtonPicture b) override {
        rec.calls.push_back(L"pictures " + std::to_wstring(static_cast<int>(s)) + L" " + std::to_wstring(static_cast<int>(b)));
    }
    // What a screen reader was told, in order (apart from rec: the order of the other calls
    // is what most tests compare).
    std::vector<ReaderScreen> readerScreens;
    void ShowReaderScreen(const ReaderScreen& screen) override { readerScreens.push_back(screen); }
    int screenWidth = 1920, screenHeight = 1080;
    void ScreenSize(int& width, int& height) override {
        width = screenWidth;
        height = screenHeight;
    }
    bool FileExists(const std::wstring& path) override {
        for (const auto& f : existingFiles)
            if (f == path) return true;
        return false;
    }
    // What the window was handed for its layout, and each loaded picture's box, in order.
    std::vector<TMarkupData> markups;
    struct LoadedPicture {
        PictureSlot slot;
        Rect box;
        bool operator==(const LoadedPicture&) const = default;
    };
    std::vector<LoadedPicture> loaded;
    void SetMarkup(const TMarkupData& markup) override { markups.push_back(markup); }
    void LoadPicture(PictureSlot slot, const std::wstring& path, const Rect& box) override {
        if (path == unreadableFile) throw KioskError(L"Cannot read " + path);
        rec.calls.push_back(L"load " + std::to_wstring(static_cast<int>(slot)) + L" " + path);
        loaded.push_back({slot, box});
    }
    // Runs `duringBox` while "the box is open", as a nested message loop would.
    std::function<void()> duringBox;
    int boxSeconds = 0;
    void ShowError(const std::wstring& message, int closeAfterSeconds) override {
        rec.calls.push_back(L"error box: " + message);
        boxSeconds = closeAfterSeconds;
        if (auto nested = std::exchange(duringBox, nullptr)) nested();
    }
    void RestoreApplication() override { rec.calls.push_back(L"restore"); }
    std::uint16_t displayLanguage = 0x0409; // en-US
    int language = -1;                      // as the core set it
    std::uint16_t DisplayLanguage() override { return displayLanguage; }
    void SetLanguage(int l) override { language = l; }
    void Terminate() override { rec.calls.push_back(L"terminate"); }
};

// The promo window: records what it is asked; shown from SoftShow until SoftHide.
struct FakePromoView : IPromoView {
    Recorder& rec;
    bool created = true;
    bool visible = false;
    explicit FakePromoView(Recorder& r) : rec(r) {}
    bool Created() const override { return created; }
    bool Visible() const override { return visible; }
    void Place(const Rect& a) override {
        rec.calls.push_back(L"promo place " + std::to_wstring(a.left) + L"," + std::to_wstring(a.top) + L"," +
                            std::to_wstring(a.right) + L"," + std::to_wstring(a.bottom));
    }
    void SoftShow() override {
        rec.calls.push_back(L"promo show");
        visible = true;
    }
    void SoftHide() override {
        rec.calls.push_back(L"promo hide");
        visible = false;
    }
    void Play(const std::wstring& file) override { rec.calls.push_back(L"promo play " + file); }
    void Stop() override { rec.calls.push_back(L"promo stop"); }
};

// The chat message windows: records each request with its window's number.
struct FakeChatView : IChatOverlayView {
    Recorder& rec;
    bool fail = false;
    explicit FakeChatView(Recorder& r) : rec(r) {}
    void ShowMessage(std::uint64_t id, const ChatOverlayPlan& plan) override {
        if (fail) throw KioskError(L"no window");
        rec.calls.push_back(L"chat " + std::to_wstring(id) + L" show " + std::to_wstring(plan.width) + L"px " +
                            std::to_wstring(plan.lifeMs) + L"ms: " + plan.text);
    }
    void HideMessage(std::uint64_t id) override { rec.calls.push_back(L"chat " + std::to_wstring(id) + L" hide"); }
    void CloseMessage(std::uint64_t id) override { rec.calls.push_back(L"chat " + std::to_wstring(id) + L" close"); }
};

// The configurator's window: records its opening and plays the person at it (OK or Cancel); a test
// can run code while it is "open", as its nested loop would.
struct FakeConfiguratorPort : IConfiguratorPort {
    Recorder& rec;
    bool pressOk = false;
    std::function<void()> whileOpen;
    explicit FakeConfiguratorPort(Recorder& r) : rec(r) {}
    bool ShowConfigurator(Configurator&) override {
        rec.calls.push_back(L"configurator");
        if (whileOpen) whileOpen();
        return pressOk;
    }
};

// The PIN prompt's window: records its opening and plays the person at it (`play`, by default
// the prompt is left with Cancel).
struct FakePinPromptPort : IPinPromptPort {
    Recorder& rec;
    std::function<bool(PinPrompt&)> play;
    explicit FakePinPromptPort(Recorder& r) : rec(r) {}
    bool AskPin(PinPrompt& prompt) override {
        rec.calls.push_back(L"pin prompt");
        return play ? play(prompt) : false;
    }
};

// A monotonic clock that moves only when a test moves it.
struct ManualTicks : IMonotonicClock {
    std::int64_t now = 1'000'000;
    std::int64_t NowMs() override { return now; }
};

struct FakeProcess : IProcess {
    Recorder& rec;
    explicit FakeProcess(Recorder& r) : rec(r) {}
    void Terminate() override { rec.calls.push_back(L"quit"); }
    void Restart() override { rec.calls.push_back(L"restart"); }
};

// SetThreadExecutionState: records each change asked for in its own list (most tests follow the
// window and the control, not the power state); `refuse` plays Windows saying no.
struct FakeExecutionState : IExecutionState {
    std::vector<std::wstring> asked;
    bool refuse = false;
    bool KeepDisplayOn(bool on) override {
        asked.push_back(on ? L"display required" : L"display released");
        return !refuse;
    }
};

struct FakeControl : IConferencingControl {
    Recorder& rec;
    std::wstring failing; // the method that throws
    explicit FakeControl(Recorder& r) : rec(r) {}
    void Do(const std::wstring& what, const std::wstring& name) {
        if (name == failing) throw KioskError(name + L" failed");
        rec.calls.push_back(what);
    }
    void connectToServer(const std::wstring& s) override { Do(L"connectToServer(" + s + L")", L"connectToServer"); }
    void login(const std::wstring& l, const std::wstring& p) override { Do(L"login(" + l + L"," + p + L")", L"login"); }
    void getContactDetails(const std::wstring& id) override { Do(L"getContactDetails(" + id + L")", L"getContactDetails"); }
    void getAbook() override { Do(L"getAbook()", L"getAbook"); }
    void call(const std::wstring& id) override { Do(L"call(" + id + L")", L"call"); }
    void hangUp() override { Do(L"hangUp()", L"hangUp"); }
    void accept() override { Do(L"accept()", L"accept"); }
    void acceptPodiumInvite() override { Do(L"acceptPodiumInvite()", L"acceptPodiumInvite"); }
    void allowRecord() override { Do(L"allowRecord()", L"allowRecord"); }
    void setSettings(const std::wstring& j) override { Do(L"setSettings(" + j + L")", L"setSettings"); }
    std::wstring sendMessage(const std::wstring& id, const std::wstring& m) override {
        Do(L"sendMessage(" + id + L"," + m + L")", L"sendMessage");
        return L"{}";
    }
    // Devices: the list texts the control reports and the names in use.
    std::wstring cameraList, speakerList, micList;
    std::wstring camera, speaker, microphone;
    std::wstring XGetCameraList() override { return Get(L"XGetCameraList", cameraList); }
    std::wstring XGetSpeakerList() override { return Get(L"XGetSpeakerList", speakerList); }
    std::wstring XGetMicList() override { return Get(L"XGetMicList", micList); }
    void XDeselectCamera() override { Put(L"XDeselectCamera", camera, L""); }
    void XDeselectSpeaker() override { Put(L"XDeselectSpeaker", speaker, L""); }
    void XDeselectMic() override { Put(L"XDeselectMic", microphone, L""); }
    std::wstring GetCamera() override { return Get(L"GetCamera", camera); }
    void SetCamera(const std::wstring& name) override { Put(L"SetCamera", camera, name); }
    std::wstring GetMicrophone() override { return Get(L"GetMicrophone", microphone); }
    void SetMicrophone(const std::wstring& name) override { Put(L"SetMicrophone", microphone, name); }
    std::wstring GetSpeaker() override { return Get(L"GetSpeaker", speaker); }
    void SetSpeaker(const std::wstring& name) override { Put(L"SetSpeaker", speaker, name); }

private:
    // Reads are not recorded, so that tests of the calls' order see only what changes something.
    std::wstring Get(const std::wstring& name, const std::wstring& value) {
        if (name == failing) throw KioskError(name + L" failed");
        return value;
    }
    void Put(const std::wstring& name, std::wstring& field, const std::wstring& value) {
        Do(name + L"(" + value + L")", name);
        field = value;
    }
};

// One-shot timers over a clock that the test moves on; a fired timer runs `fire`.
struct FakeTimers : IKioskTimers {
    std::function<void(int)> fire;
    std::int64_t now = 0;
    std::map<int, std::int64_t> due;   // id -> time
    std::vector<std::int64_t> started; // delays, in order
    void StartTimer(int id, std::int64_t delayMs) override {
        due[id] = now + delayMs;
        started.push_back(delayMs);
    }
    void StopTimer(int id) override { due.erase(id); }
    // Moves the clock on by `ms`, firing every timer that falls due on the way, earliest first.
    void Advance(std::int64_t ms) {
        const std::int64_t end = now + ms;
        for (;;) {
            auto next = due.end();
            for (auto it = due.begin(); it != due.end(); ++it)
                if (it->second <= end && (next == due.end() || it->second < next->second)) next = it;
            if (next == due.end()) break;
            now = next->second;
            const int id = next->first;
            due.erase(next);
            if (fire) fire(id);
        }
        now = end;
    }
};

// A kiosk with every dependency faked, created and shown, logging on.
struct KioskFixture {
    Recorder rec;
    MemoryRegistry registry;
    FakeProtector protector;
    MemoryLogFile logFile;
    FixedClock clock;
    ScriptedRandom random;
    FakeView view{rec};
    FakePromoView promo{rec};
    FakeChatView chat{rec};
    FakeConfiguratorPort configurator{rec};
    FakeProcess process{rec};
    FakeExecutionState power;
    FakePinPromptPort pinPrompt{rec};
    ManualTicks ticks;
    MemoryPolicyStore policies; // none set: the kiosk's own values only
    FakeControl control{rec};
    KioskMain kiosk;

    // `options`: what the start-up switch asked for ("-call", "-config").
    explicit KioskFixture(TMarkupConfig config = DefaultConfig(), bool create = true, StartOptions options = {})
        : kiosk{KioskMain::Deps{registry, protector, logFile, clock, random, view, promo, chat, configurator, process,
                                power, pinPrompt, ticks, &policies},
                options} {
        Store(config);
        kiosk.SetControl(&control);
        if (create) {
            kiosk.FormCreate();
            kiosk.FormShow();
            Clear();
        }
    }
    static TMarkupConfig DefaultConfig() {
        TMarkupConfig c;
        c.bWriteLog = true;
        c.sServer = L"srv";
        c.sUser = L"kiosk7";
        c.sPassword = L"pw";
        c.iLayout = 1;
        c.iChatDuration = 5;
        c.iInviteDuration = 30;
        c.sVideo = L"promo.avi";
        c.bShowChat = true;
        return c;
    }
    void Store(const TMarkupConfig& c) { SaveSettings(registry, protector, c); }
    void Clear() {
        rec.calls.clear();
        logFile.appended.clear();
    }
    void Event(int dispid, std::vector<EventArg> args = {}) { kiosk.HandleControlEvent(dispid, args); }
    void State(int state) { Event(event_id::OnXChangeState, {std::int64_t{0}, std::int64_t{state}}); }
    void Login(const std::wstring& peerId = L"kiosk7@srv") {
        Event(event_id::OnLogin, {L"{\"peerId\": \"" + peerId + L"\"}"});
    }
    void Abook(const std::wstring& contacts) {
        Event(event_id::OnAbookUpdate, {L"{\"event\": \"onAbookUpdate\", \"abook\": [" + contacts + L"]}"});
    }
    std::vector<std::wstring> Messages() const { return logFile.Messages(); }
};

// A kiosk created and shown at a screen of this size, its control started (so it has asked to
// connect), with timers that the test fires.
struct StartedKiosk : KioskFixture {
    FakeTimers timers;
    explicit StartedKiosk(std::uint32_t reconnectAfter = 0, TMarkupConfig c = DefaultConfig(), int screenWidth = 1920,
                          int screenHeight = 1080)
        : KioskFixture(c, false) {
        view.screenWidth = screenWidth;
        view.screenHeight = screenHeight;
        if (reconnectAfter) registry.values[L"Reconnect After"] = DwordValue(reconnectAfter);
        kiosk.FormCreate();
        kiosk.FormShow();
        timers.fire = [this](int id) { kiosk.OnTimer(id); };
        kiosk.SetTimers(&timers);
        Event(event_id::OnXAfterStart);
        Clear();
    }
    std::vector<std::wstring> Connects() const {
        std::vector<std::wstring> out;
        for (const auto& c : rec.calls)
            if (c.rfind(L"connectToServer", 0) == 0) out.push_back(c);
        return out;
    }
};

// One address-book entry as the control sends it, its display name the identifier.
inline std::wstring Contact(const std::wstring& id, int status) {
    return L"{\"peerId\": \"" + id + L"\", \"peerDn\": \"" + id + L"\", \"status\": " + std::to_wstring(status) + L"}";
}

} // namespace kiosk::test
