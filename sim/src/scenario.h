#pragma once
// What the simulated service knows: its server, accounts, address book, timings, devices and the
// failures a test asks for. Read from a JSON file; every field is optional and defaults to the
// built-in demonstration scenario.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kiosk::sim {

struct Account {
    std::wstring user;
    std::wstring password;
    std::wstring displayName;
    bool operator==(const Account&) const = default;
};

struct Contact {
    std::wstring peerId; // bare name or full id; a bare name lives on the connected server
    std::wstring peerDn;
    int status = 1;      // 1 online, 0 offline
    bool answers = true;
    std::optional<std::uint32_t> answerDelay; // ms; the scenario's default when unset
    bool operator==(const Contact&) const = default;
};

struct Timings {
    std::uint32_t startDelay = 300;
    std::uint32_t connectDelay = 500;
    std::uint32_t loginDelay = 500;
    std::uint32_t answerDelay = 2000;
    std::uint32_t ringTimeout = 10000;
    std::uint32_t rejectDelay = 500;
    std::uint32_t reactionDelay = 100;
    bool operator==(const Timings&) const = default;
};

struct DeviceList {
    std::vector<std::wstring> names;
    std::wstring selected;
    bool operator==(const DeviceList&) const = default;
};

struct Scenario {
    std::wstring server;
    bool unreachable = false;
    bool startFail = false;
    // Raises events the way a control that does not wait for its host does: from inside the
    // host's handlers' message loops, from inside method calls and at in-place activation.
    bool reentrant = false;
    std::vector<Account> accounts;
    std::vector<Contact> contacts;
    Timings timings;
    DeviceList cameras;
    DeviceList microphones;
    DeviceList speakers;
    // Lower-case member name -> error description of DISP_E_EXCEPTION.
    std::map<std::wstring, std::wstring> fail;
    // Lower-case member name of `fail` -> how many of its first calls fail; the calls after them
    // act as usual. A member named in `fail` only fails every call.
    std::map<std::wstring, std::uint32_t> failTimes;
    bool operator==(const Scenario&) const = default;
};

Scenario BuiltInScenario();

// Overlays a JSON text on the built-in scenario. Throws KioskError naming the offending field.
Scenario ParseScenario(const std::string& utf8Json);

// The scenario of this process: VELTRANE_SIM_SCENARIO, else default-scenario.json in
// moduleFolder, else the built-in one. *source receives the file used ("built-in" when none);
// a file that cannot be used gives the built-in scenario and its reason in *error.
Scenario LoadScenario(const std::wstring& moduleFolder, std::wstring* source, std::wstring* error);

} // namespace kiosk::sim
