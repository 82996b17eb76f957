/*
 * Produces the Scenario the simulation runs on. LoadScenario picks the source and ParseScenario
 * lays its JSON over a fresh copy of the built-in values, using small typed readers that check one
 * value each. A bad value ends in a KioskError carrying the path of the field, and LoadScenario
 * turns that into a complete fallback to the built-in scenario, so a half-applied file is never
 * returned.
 */
#include "scenario.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include "base/kiosk_error.h"
#include "util.h"

namespace kiosk::sim {

using nlohmann::json;

// The contacts cover the outcomes of SimService::Call: op1 answers after its own 1000 ms, op2 has
// status 0 and is rejected as offline, op3 rings until ringTimeout, and manager answers after the
// default answerDelay.
Scenario BuiltInScenario() {
    Scenario s;
    s.server = L"demo.veltrane.test";
    s.accounts = {{L"kiosk7", L"kiosk7-secret", L"Kiosk 7"}};
    s.contacts = {
        {L"op1", L"Operator 1", 1, true, 1000u},
        {L"op2", L"Operator 2", 0, true, std::nullopt},
        {L"op3", L"Operator 3", 1, false, std::nullopt},
        {L"manager", L"Manager", 1, true, std::nullopt},
    };
    s.cameras = {{L"Sim Camera Front", L"Sim Camera Rear"}, L"Sim Camera Front"};
    s.microphones = {{L"Sim Microphone Array", L"Sim Headset Microphone"}, L"Sim Microphone Array"};
    s.speakers = {{L"Sim Speakers", L"Sim Headset"}, L"Sim Speakers"};
    return s;
}

namespace {

[[noreturn]] void Bad(const std::string& where, const std::string& what) {
    throw KioskError(FromUtf8("Scenario field \"" + where + "\": " + what));
}

// Rejects unknown keys, so a misspelt field is reported instead of silently keeping its default.
// It also proves that the value is an object before callers look up members. The root passes an
// empty path, so its keys are reported without a leading dot.
void CheckKeys(const json& object, const std::string& where,
               std::initializer_list<const char*> known) {
    if (!object.is_object()) Bad(where, "must be an object");
    for (const auto& item : object.items()) {
        bool found = false;
        for (const char* name : known) found = found || item.key() == name;
        if (!found) Bad(where.empty() ? item.key() : where + "." + item.key(), "unknown field");
    }
}

std::wstring Text(const json& value, const std::string& where) {
    if (!value.is_string()) Bad(where, "must be a string");
    return FromUtf8(value.get<std::string>());
}

bool Flag(const json& value, const std::string& where) {
    if (!value.is_boolean()) Bad(where, "must be true or false");
    return value.get<bool>();
}

// Both bounds are inclusive. The range is tested as long long before the narrowing, so -1 is
// refused instead of wrapping to a huge delay; 1.5 fails the integer test.
std::uint32_t Millis(const json& value, const std::string& where) {
    if (!value.is_number_integer() || value.get<long long>() < 0 ||
        value.get<long long>() > 3600000)
        Bad(where, "must be a whole number of milliseconds (0 to 3600000)");
    return value.get<std::uint32_t>();
}

int Integer(const json& value, const std::string& where) {
    if (!value.is_number_integer()) Bad(where, "must be a whole number");
    return value.get<int>();
}

// A missing password stays empty and a missing displayName takes the user name. Members are tested
// with contains first, because operator[] on a const json requires the key to exist.
Account ParseAccount(const json& value, const std::string& where) {
    CheckKeys(value, where, {"user", "password", "displayName"});
    Account a;
    if (!value.contains("user")) Bad(where + ".user", "is required");
    a.user = Text(value["user"], where + ".user");
    if (value.contains("password")) a.password = Text(value["password"], where + ".password");
    a.displayName =
        value.contains("displayName") ? Text(value["displayName"], where + ".displayName") : a.user;
    return a;
}

// Only peerId is required. Fields left out keep the defaults of Contact, so an entry with just a
// peerId is online, answers, and uses the scenario's answerDelay.
Contact ParseContact(const json& value, const std::string& where) {
    CheckKeys(value, where, {"peerId", "peerDn", "status", "answers", "answerDelay"});
    Contact c;
    if (!value.contains("peerId")) Bad(where + ".peerId", "is required");
    c.peerId = Text(value["peerId"], where + ".peerId");
    if (c.peerId.empty()) Bad(where + ".peerId", "must not be empty");
    c.peerDn = value.contains("peerDn") ? Text(value["peerDn"], where + ".peerDn") : c.peerId;
    if (value.contains("status")) c.status = Integer(value["status"], where + ".status");
    if (value.contains("answers")) c.answers = Flag(value["answers"], where + ".answers");
    if (value.contains("answerDelay"))
        c.answerDelay = Millis(value["answerDelay"], where + ".answerDelay");
    return c;
}

// Works on a copy of the current list, so a selection given alone is checked against the names
// already there. A new list drops the old selection and takes its first name: ["A", "B"] selects
// "A" unless selectedKey says otherwise.
DeviceList ParseDevices(const json& devices, const char* listKey, const char* selectedKey,
                        DeviceList current) {
    const std::string where = std::string("devices.") + listKey;
    if (devices.contains(listKey)) {
        const json& list = devices[listKey];
        if (!list.is_array()) Bad(where, "must be an array of names");
        current.names.clear();
        for (const auto& name : list) current.names.push_back(Text(name, where + "[]"));
        current.selected = current.names.empty() ? std::wstring() : current.names.front();
    }
    if (devices.contains(selectedKey)) {
        current.selected = Text(devices[selectedKey], std::string("devices.") + selectedKey);
        // An empty name is accepted and means that no device is selected. Other names must match a
        // listed one exactly, including case.
        bool listed = current.selected.empty();
        for (const auto& name : current.names) listed = listed || name == current.selected;
        if (!listed) Bad(std::string("devices.") + selectedKey, "is not in the list");
    }
    return current;
}

} // namespace

// Lists such as accounts and contacts replace the built-in ones as a whole, while timings are
// overlaid one by one: a file with only "loginDelay" keeps the other six delays.
Scenario ParseScenario(const std::string& utf8Json) {
    json root;
    try {
        root = json::parse(utf8Json);
    } catch (const json::exception& e) {
        // Parse errors become KioskError because that is the only type LoadScenario catches.
        throw KioskError(L"Scenario is not valid JSON: " + FromUtf8(e.what()));
    }
    CheckKeys(root, "",
              {"server", "unreachable", "startFail", "reentrant", "account", "accounts", "contacts",
               "timings", "devices", "fail", "failTimes"});
    Scenario s = BuiltInScenario();
    if (root.contains("server")) s.server = Text(root["server"], "server");
    if (s.server.empty()) Bad("server", "must not be empty");
    if (root.contains("unreachable")) s.unreachable = Flag(root["unreachable"], "unreachable");
    if (root.contains("startFail")) s.startFail = Flag(root["startFail"], "startFail");
    if (root.contains("reentrant")) s.reentrant = Flag(root["reentrant"], "reentrant");
    if (root.contains("account") && root.contains("accounts"))
        Bad("accounts", "give either \"account\" or \"accounts\"");
    if (root.contains("account")) s.accounts = {ParseAccount(root["account"], "account")};
    if (root.contains("accounts")) {
        if (!root["accounts"].is_array()) Bad("accounts", "must be an array");
        s.accounts.clear();
        for (const auto& a : root["accounts"]) s.accounts.push_back(ParseAccount(a, "accounts[]"));
    }
    if (root.contains("contacts")) {
        if (!root["contacts"].is_array()) Bad("contacts", "must be an array");
        s.contacts.clear();
        for (const auto& c : root["contacts"]) s.contacts.push_back(ParseContact(c, "contacts[]"));
    }
    if (root.contains("timings")) {
        const json& t = root["timings"];
        CheckKeys(t, "timings",
                  {"startDelay", "connectDelay", "loginDelay", "answerDelay", "ringTimeout",
                   "rejectDelay", "reactionDelay"});
        // Maps each JSON name to the field it fills. A new timing needs an entry here and in the
        // CheckKeys list above, which would otherwise refuse it.
        const std::pair<const char*, std::uint32_t*> fields[] = {
            {"startDelay", &s.timings.startDelay},       {"connectDelay", &s.timings.connectDelay},
            {"loginDelay", &s.timings.loginDelay},       {"answerDelay", &s.timings.answerDelay},
            {"ringTimeout", &s.timings.ringTimeout},     {"rejectDelay", &s.timings.rejectDelay},
            {"reactionDelay", &s.timings.reactionDelay},
        };
        for (const auto& [name, target] : fields)
            if (t.contains(name)) *target = Millis(t[name], std::string("timings.") + name);
    }
    if (root.contains("devices")) {
        const json& d = root["devices"];
        CheckKeys(d, "devices",
                  {"cameras", "camera", "microphones", "microphone", "speakers", "speaker"});
        s.cameras = ParseDevices(d, "cameras", "camera", s.cameras);
        s.microphones = ParseDevices(d, "microphones", "microphone", s.microphones);
        s.speakers = ParseDevices(d, "speakers", "speaker", s.speakers);
    }
    if (root.contains("fail")) {
        const json& f = root["fail"];
        if (!f.is_object()) Bad("fail", "must be an object of member name -> error text");
        // Names are stored in lower case, the form the map is keyed by; keys that differ only in
        // case share one entry, and the one read last wins.
        for (const auto& item : f.items())
            s.fail[AsciiLower(FromUtf8(item.key()))] = Text(item.value(), "fail." + item.key());
    }
    // Has to come after "fail", because each name is looked up in the map filled there. A count
    // for a member that is not set to fail is an error.
    if (root.contains("failTimes")) {
        const json& f = root["failTimes"];
        if (!f.is_object()) Bad("failTimes", "must be an object of member name -> number of failing calls");
        for (const auto& item : f.items()) {
            const std::string where = "failTimes." + item.key();
            const json& n = item.value();
            if (!n.is_number_integer() || n.get<long long>() < 1 || n.get<long long>() > 1000000)
                Bad(where, "must be a whole number of calls (1 to 1000000)");
            const std::wstring member = AsciiLower(FromUtf8(item.key()));
            if (!s.fail.count(member)) Bad(where, "names no member of \"fail\"");
            s.failTimes[member] = n.get<std::uint32_t>();
        }
    }
    return s;
}

// Only a missing default file falls back silently; a path from the environment goes straight to
// reading. *error is written only on failure, so the caller should pass in an empty string to tell
// the cases apart.
Scenario LoadScenario(const std::wstring& moduleFolder, std::wstring* source, std::wstring* error) {
    std::wstring path = ToWindowsPath(EnvironmentText(L"VELTRANE_SIM_SCENARIO"));
    if (path.empty()) {
        path = moduleFolder + L"\\default-scenario.json";
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            *source = L"built-in";
            return BuiltInScenario();
        }
    }
    try {
        Scenario scenario = ParseScenario(ReadFileBytes(path));
        *source = path;
        return scenario;
    } catch (const KioskError& e) {
        *source = L"built-in";
        *error = path + L": " + e.message();
        return BuiltInScenario();
    }
}

} // namespace kiosk::sim
