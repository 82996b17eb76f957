// The settings store over the real registry of the private test prefix.
#include "system/data_protection.h"
#include "base/kiosk_error.h"
#include "base/raii.h"
#include "system/registry.h"
#include "base/files.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <vector>

namespace {

using kiosk::TMarkupConfig;
using kiosk::win::UniqueHandle;
using kiosk::win::UniqueRegKey;
using Bytes = std::vector<std::uint8_t>;

// The parent of the settings key. The fixture deletes this whole tree before and after each test,
// so the tests must run under a user whose settings may be lost.
constexpr wchar_t kParentKey[] = L"SOFTWARE\\Veltrane";

// The text's bytes as the registry holds them, two per character, low byte first and without a
// terminator: L"ab" gives 61 00 62 00.
Bytes Utf16(const std::wstring& text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    return Bytes(p, p + text.size() * sizeof(wchar_t));
}
// The terminator counts as part of a REG_SZ value's data, so L"ab" takes 6 bytes here against 4
// from Utf16.
Bytes Sz(const std::wstring& text) { return Utf16(text + L'\0'); }
// Splits the number into two 16-bit characters, low half first, which gives little-endian order: 6
// becomes 06 00 00 00. The braces build the string from a list, so a zero character does not end
// it.
Bytes Dword(DWORD n) { return Utf16(std::wstring{static_cast<wchar_t>(n & 0xFFFF), static_cast<wchar_t>(n >> 16)}); }

// A value as it lies in the registry, type and bytes uninterpreted, so that a test can also write
// or see data that does not fit its type.
struct Raw {
    DWORD type = REG_NONE;
    Bytes data;
};

// Opens but does not create, so the tests take an empty result to mean that the key does not
// exist.
UniqueRegKey OpenSettingsKey() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kiosk::kSettingsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return {};
    return UniqueRegKey(key);
}

// Writes past the store and its adapter, creating the key if need be. It returns void because
// ASSERT_EQ leaves the function with a plain return; such a failure ends this function but not the
// test that called it.
void Put(const std::wstring& name, DWORD type, const Bytes& data) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kiosk::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    UniqueRegKey owner(key);
    ASSERT_EQ(::RegSetValueExW(key, name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                               static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
}

// Reads past the store and its adapter, so a fault there cannot hide itself. The first query gives
// the size, the second the bytes. A missing value fails the test and yields an empty Raw.
Raw Get(const std::wstring& name) {
    UniqueRegKey key = OpenSettingsKey();
    Raw raw;
    DWORD size = 0;
    if (!key || ::RegQueryValueExW(key.get(), name.c_str(), nullptr, &raw.type, nullptr, &size) != ERROR_SUCCESS) {
        ADD_FAILURE() << "no value";
        return {};
    }
    raw.data.resize(size);
    EXPECT_EQ(::RegQueryValueExW(key.get(), name.c_str(), nullptr, &raw.type, raw.data.data(), &size), ERROR_SUCCESS);
    return raw;
}

// Every field away from what a fresh record or a load default would give.
TMarkupConfig FullRecord() {
    // The round trip can notice a forgotten setting only if its value here differs from the
    // default, so a new setting needs a line of its own. bFirstStart is left out because it is not
    // stored.
    TMarkupConfig c;
    c.bShowContent = true;
    c.sImageLogo = L"C:\\Bilder\\Logo \u00e4\u00f6\u00fc.png";
    c.sImageBackgound = L"C:\\Bilder\\Hintergrund.png";
    c.sImageCall = L"C:\\Bilder\\Anruf.png";
    c.sImageCalling = L"C:\\Bilder\\W\u00e4hlt.png";
    c.sImageReject = L"C:\\Bilder\\Ende.png";
    c.sImageConnecting = L"C:\\\u56fe\u7247\\\u8fde\u63a5.png";
    c.sVideo = L"D:\\" + std::wstring(40000, L'v') + L".mp4"; // far beyond any small first buffer
    c.sServer = L"conf.example.org:4307";
    c.sUser = L"kiosk-\u00df\u00e9";
    // Umlauts, a check mark and Chinese characters have no common ANSI code page, so a conversion
    // to one on the way would show as a difference.
    c.sPassword = L"P\u00e4ss w\u00f6rd \u2713 \u5bc6\u7801";
    c.iCallToType = kiosk::ctAB;
    c.sCallTo = L"anna,bernd,\u0107iril";
    c.bForcedPortrait = true;
    c.bNotifyManager = true;
    c.sManager = L"manager\u00e9";
    c.bShowChat = false;
    c.iChatDuration = 17;
    c.bWriteLog = true;
    c.bContinueCalling = true;
    c.iInviteDuration = 45;
    c.iAttemptsCnt = 7;
    c.iLayout = 6;
    return c;
}

struct ToolRun {
    // Stays at STILL_ACTIVE when the program could not be started, so such a run equals neither
    // exit code that the tests expect.
    DWORD exitCode = STILL_ACTIVE;
    std::string errors; // what the program wrote to its standard error
};

// Runs a console program with the arguments and waits (bounded) for its end.
ToolRun RunTool(const std::wstring& program, const std::wstring& arguments) {
    ToolRun run;
    // Makes both pipe ends inheritable, as the child needs for its output. The read end is taken
    // out again below, before the child starts.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    UniqueHandle reader(readEnd), writer(writeEnd);
    ::SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    // Both output streams go into one pipe, so the errors field also holds what the program prints
    // normally.
    startup.hStdOutput = writer.get();
    startup.hStdError = writer.get();
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it needs a modifiable string. The quoted
    // program path comes first because the child takes the first word as its own name.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process)) {
        ADD_FAILURE() << "cannot start " << kiosk::ToUtf8(program) << ": " << ::GetLastError();
        return run;
    }
    UniqueHandle thread(process.hThread), child(process.hProcess);
    writer.reset(); // the pipe ends when the program's copy of it closes
    // Reading comes before waiting: a program that fills the pipe blocks until someone reads, and
    // would not end if this side were waiting for it.
    char buffer[512];
    DWORD n = 0;
    while (::ReadFile(reader.get(), buffer, sizeof(buffer), &n, nullptr) && n > 0) run.errors.append(buffer, n);
    EXPECT_EQ(::WaitForSingleObject(child.get(), 60000), WAIT_OBJECT_0) << "the program did not end";
    ::GetExitCodeProcess(child.get(), &run.exitCode);
    return run;
}

// Gives each test a registry without the settings key, together with the real adapter and the real
// password protection.
class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveKeys();
        // A key left over would turn a first start into an ordinary load and add values to the
        // count, so the test stops here.
        ASSERT_FALSE(OpenSettingsKey()) << "the settings key could not be removed";
    }
    void TearDown() override { RemoveKeys(); }
    // The result is ignored because a missing tree is the normal case; SetUp checks afterwards
    // that the key is gone.
    static void RemoveKeys() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kParentKey); }

    // Takes the starting record by value, so a test can pass marked fields and see which of them
    // the load replaced. If the load throws, the half-filled copy is lost.
    TMarkupConfig Load(TMarkupConfig config = {}) {
        kiosk::LoadSettings(registry_, protector_, config);
        return config;
    }
    // Drops the answer of SaveSettings, which is false when the key cannot be created. Tests of
    // that case call SaveSettings themselves.
    void Save(const TMarkupConfig& config) { kiosk::SaveSettings(registry_, protector_, config); }

    kiosk::win::Registry registry_;
    kiosk::win::DataProtection protector_;
};

TEST_F(RegistryStore, FullRecordRoundTripsAndCreatesTheKeyWithItsParent) {
    const TMarkupConfig saved = FullRecord();
    Save(saved);
    // Load starts from a default record, so a setting that was not stored or not read back would
    // differ from the saved one.
    EXPECT_EQ(Load(), saved);
}

TEST_F(RegistryStore, StoresEachValueWithItsRegistryType) {
    const TMarkupConfig saved = FullRecord();
    Save(saved);

    // One row for each stored value. The count check below compares against the length of this
    // table, so a new setting needs a row here as well as a value in FullRecord.
    const struct {
        const wchar_t* name;
        DWORD type;
    } expected[] = {
        {L"Show content", REG_DWORD},      {L"Logo image", REG_SZ},       {L"Call image", REG_SZ},
        {L"Calling image", REG_SZ},        {L"Reject image", REG_SZ},     {L"Connecting image", REG_SZ},
        {L"Promo video", REG_SZ},          {L"Server", REG_SZ},           {L"User", REG_SZ},
        {L"Password", REG_BINARY},         {L"Call to type", REG_DWORD},  {L"Call to", REG_SZ},
        {L"Forced Portrait", REG_DWORD},   {L"Notify manager", REG_DWORD}, {L"Manager", REG_SZ},
        {L"Show chat message", REG_DWORD}, {L"Chat message duration", REG_DWORD},
        {L"Background image", REG_SZ},     {L"Write log", REG_DWORD},     {L"Continue Calling", REG_DWORD},
        {L"Invite Duration", REG_DWORD},   {L"Attempts count", REG_DWORD}, {L"Layout", REG_DWORD},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(testing::Message() << "value " << kiosk::ToUtf8(e.name));
        EXPECT_EQ(Get(e.name).type, e.type);
    }

    DWORD valueCount = 0;
    UniqueRegKey key = OpenSettingsKey();
    ASSERT_TRUE(key);
    ASSERT_EQ(::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount, nullptr,
                                 nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(valueCount, std::size(expected)); // nothing else, in particular no first-start flag

    EXPECT_EQ(Get(L"Call to type").data, Dword(kiosk::ctAB));
    EXPECT_EQ(Get(L"Server").data, Sz(saved.sServer));
    const Bytes password = Get(L"Password").data;
    const Bytes plain = Utf16(saved.sPassword);
    // Protection adds data of its own, so the stored bytes must outnumber the plain ones. The
    // search that follows looks for the plain UTF-16 bytes at every offset, not just at the start.
    EXPECT_GT(password.size(), plain.size());
    EXPECT_EQ(std::search(password.begin(), password.end(), plain.begin(), plain.end()), password.end())
        << "the password is stored in the clear";
}

// Output of a console program, read through a pipe after it has ended.
std::string RunAndCapture(std::wstring commandLine) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    // The whole output has to fit into the pipe, because this function waits for the child's end
    // before it reads. The suggested 64 KiB leave room for the 40000-character video path of
    // FullRecord, which the query prints too.
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16)) return {};
    UniqueHandle reader(readEnd), writer(writeEnd);
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // Without an application name the program is taken from the command line and looked up on the
    // usual search path, so a bare reg.exe is enough.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &process)) {
        ADD_FAILURE() << "CreateProcessW failed: " << ::GetLastError();
        return {};
    }
    UniqueHandle processHandle(process.hProcess), thread(process.hThread);
    writer.reset(); // the read below ends when the child's copy closes
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0) << "the child did not end";

    std::string output;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) output.append(buffer, got);
    // Starts at 1 so that a failed query of the exit code does not pass for success.
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u) << output;
    return output;
}

// Returns the first line that contains the word, without its line feed, or an empty string if
// there is none. A last line without a line feed is searched too.
std::string LineWith(const std::string& text, const std::string& word) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.find(word) != std::string::npos) return line;
        start = end + 1;
    }
    return {};
}

TEST_F(RegistryStore, RegToolSeesTheStoredTypes) {
    Save(FullRecord());
    const std::string output = RunAndCapture(L"reg.exe query \"HKCU\\SOFTWARE\\Veltrane\\Kiosk\"");
    const struct {
        const char* name;
        const char* type;
    } expected[] = {{"Password", "REG_BINARY"}, {"Layout", "REG_DWORD"}, {"Server", "REG_SZ"}};
    for (const auto& e : expected) {
        // If the value is missing, the line is empty and the search for its type fails as well.
        const std::string line = LineWith(output, e.name);
        EXPECT_NE(line.find(e.type), std::string::npos) << e.name << " line: '" << line << "' in:\n" << output;
    }
}

// Loads from values written straight into the registry; `before` marks what must stay untouched.
struct LoadCase {
    // Also becomes part of the test's name, so it has to be unique and free of spaces and
    // punctuation.
    const char* title;
    std::vector<std::pair<std::wstring, Raw>> values;
    std::wstring error; // empty: the load succeeds
    // Runs after a failed load too, to see how far the record was filled before the error.
    std::function<void(const TMarkupConfig&)> check;
};

// Marks that neither a default nor a value in the cases equals. If iLayout still reads 77, the
// load did not touch it; 1 means that it put in the default.
TMarkupConfig Before() {
    TMarkupConfig c;
    c.sUser = L"before";
    c.sPassword = L"before";
    c.sImageBackgound = L"before";
    c.iAttemptsCnt = 99;
    c.iLayout = 77;
    return c;
}

const LoadCase kLoadCases[] = {
    {"ExpandSzIsReadLiterally", {{L"Server", {REG_EXPAND_SZ, Sz(L"%PATH%\\srv")}}}, L"",
     [](const TMarkupConfig& c) { EXPECT_EQ(c.sServer, L"%PATH%\\srv"); }},
    {"ValueWithoutDataReadsEmpty", {{L"User", {REG_SZ, {}}}}, L"",
     [](const TMarkupConfig& c) { EXPECT_EQ(c.sUser, L""); }},
    {"TextEndsAtEmbeddedNul", {{L"Manager", {REG_SZ, Sz(std::wstring(L"ab\0cd", 5))}}}, L"",
     [](const TMarkupConfig& c) { EXPECT_EQ(c.sManager, L"ab"); }},
    {"TextWithoutTerminatorIsWhole", {{L"Call to", {REG_SZ, Utf16(L"anna,bernd")}}}, L"",
     [](const TMarkupConfig& c) { EXPECT_EQ(c.sCallTo, L"anna,bernd"); }},
    {"DamagedProtectedPasswordReadsEmpty", {{L"Password", {REG_BINARY, Bytes{1, 0, 0, 0, 0xD0, 0x8C, 0x9D, 0xDF}}}},
     L"", [](const TMarkupConfig& c) { EXPECT_EQ(c.sPassword, L""); }},
    {"EmptyKeyIsNoFirstStartAndGivesDefaults", {{L"Camera", {REG_SZ, Sz(L"Cam 1")}}}, L"",
     [](const TMarkupConfig& c) {
         // The key exists and holds just a device name, so this is no first start. Missing numbers
         // and switches take their defaults, iLayout going from 77 to 1, while a missing text
         // leaves the field as it was.
         EXPECT_FALSE(c.bFirstStart);
         EXPECT_TRUE(c.bShowChat);
         EXPECT_EQ(c.iChatDuration, 5);
         EXPECT_EQ(c.iInviteDuration, 30);
         EXPECT_EQ(c.iLayout, 1);
         EXPECT_EQ(c.sUser, L"before");
     }},
    {"ChatDurationAsTextStopsTheLoad",
     {{L"Show chat message", {REG_DWORD, Dword(0)}},
      {L"Manager", {REG_SZ, Sz(L"boss")}},
      {L"Chat message duration", {REG_SZ, Sz(L"7")}},
      {L"Background image", {REG_SZ, Sz(L"bg.png")}},
      {L"Layout", {REG_DWORD, Dword(6)}}},
     L"Invalid data type for 'Chat message duration'",
     [](const TMarkupConfig& c) {
         // The load stops at the value of the wrong type. What it read before that is kept, the
         // duration has its default 5 instead of 7, and the later fields keep their marks: iLayout
         // is 77 although the registry holds 6.
         EXPECT_FALSE(c.bShowChat);
         EXPECT_EQ(c.sManager, L"boss");
         EXPECT_EQ(c.iChatDuration, 5);
         EXPECT_EQ(c.sImageBackgound, L"before");
         EXPECT_EQ(c.iLayout, 77);
         EXPECT_FALSE(c.bFirstStart);
     }},
    {"DwordLongerThanFourBytesFailsToGetData",
     {{L"Attempts count", {REG_DWORD, Dword(4)}}, {L"Layout", {REG_DWORD, Bytes{6, 0, 0, 0, 0, 0, 0, 0}}}},
     L"Failed to get data for 'Layout'", [](const TMarkupConfig& c) { EXPECT_EQ(c.iAttemptsCnt, 4); }},
    {"QwordNumberIsInvalidType",
     {{L"Attempts count", {REG_DWORD, Dword(4)}}, {L"Layout", {REG_QWORD, Bytes{6, 0, 0, 0, 0, 0, 0, 0}}}},
     L"Invalid data type for 'Layout'", [](const TMarkupConfig& c) { EXPECT_EQ(c.iAttemptsCnt, 4); }},
};

class RegistryLoad : public RegistryStore, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(RegistryLoad, ReadsWhatTheRegistryHolds) {
    const LoadCase& tc = GetParam();
    for (const auto& [name, raw] : tc.values) Put(name, raw.type, raw.data);
    TMarkupConfig config = Before();
    try {
        // Called directly and not through Load, because the record must survive the exception for
        // the check below.
        kiosk::LoadSettings(registry_, protector_, config);
        // Reached only when nothing was thrown, which is right just for the cases with an empty
        // error text.
        EXPECT_EQ(tc.error, L"") << "the load did not fail";
    } catch (const kiosk::KioskError& e) {
        EXPECT_EQ(e.message(), tc.error);
    }
    tc.check(config);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(RegistryStore, NoKeyIsFirstStartAndChangesNothingElse) {
    const TMarkupConfig loaded = Load(Before());
    TMarkupConfig expected = Before();
    // Without a key the load sets these two fields and no defaults, so iAttemptsCnt stays 99 and
    // iLayout 77. With an existing but empty key iLayout would become 1.
    expected.bFirstStart = true;
    expected.bShowChat = true;
    EXPECT_EQ(loaded, expected);
}

TEST_F(RegistryStore, SaveOverAnOlderKeyProtectsPlainPasswordAndKeepsDevices) {
    // Device names share the key but are not among the values that a save writes, so they must
    // come through it byte for byte.
    const std::pair<const wchar_t*, Bytes> devices[] = {
        {L"Camera", Sz(L"USB Kamera \u00e4")}, {L"Speaker", Sz(L"Lautsprecher")}, {L"Microphone", Sz(L"Mikrofon")}};
    for (const auto& [name, data] : devices) Put(name, REG_SZ, data);
    // A password stored as plain text is accepted on loading; the next save replaces it under the
    // same name with protected binary data.
    Put(L"Password", REG_SZ, Sz(L"geheim"));

    TMarkupConfig config = Load();
    EXPECT_EQ(config.sPassword, L"geheim");
    Save(config);

    const Raw password = Get(L"Password");
    EXPECT_EQ(password.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_NE(password.data, Sz(L"geheim"));
    EXPECT_EQ(Load().sPassword, L"geheim");
    for (const auto& [name, data] : devices) {
        const Raw device = Get(name);
        EXPECT_EQ(device.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(device.data, data);
    }
}

// The adapter itself, below the store: missing keys and values.
TEST_F(RegistryStore, AdapterAnswersNothingForMissingKeyOrValue) {
    EXPECT_EQ(registry_.Open(kiosk::kSettingsKey), nullptr);
    auto created = registry_.Create(kiosk::kSettingsKey);
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(created->Query(L"Layout").has_value());
    ASSERT_TRUE(created->Set(L"Layout", {REG_DWORD, Dword(6)}));
    // Opened while the first key object is still alive, so the value must be visible through a
    // second handle at once.
    auto opened = registry_.Open(kiosk::kSettingsKey);
    ASSERT_NE(opened, nullptr);
    const auto value = opened->Query(L"Layout");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, static_cast<std::uint32_t>(REG_DWORD));
    EXPECT_EQ(value->data, Dword(6));
}

// ---------------------------------------------------------------------------------------------
// Writes that the registry refuses. As root, Wine ignores file permissions, and the registry has no
// access checks on its keys there; what it does refuse is a value written through a key handle
// opened for reading only, a value written below a key deleted since it was opened, and a key
// kept on disk created below a volatile one. Each is a failure, never a silent success.

// Makes the settings key's parent volatile (kept in memory only), so that the settings key, which
// is kept on disk, cannot be created below it.
void MakeParentVolatile() {
    HKEY key = nullptr;
    // The volatile option takes effect only when the call creates the key; on an existing key it
    // is ignored. The parent must therefore be gone before this is called.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kParentKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
}

TEST_F(RegistryStore, AdapterReportsAWriteThatTheRegistryRefuses) {
    const struct {
        const char* title;
        // Returns a key object that looks usable but whose writes the registry will refuse.
        std::function<std::unique_ptr<kiosk::IRegistryKey>(kiosk::win::Registry&)> open;
        bool keyStays;
    } rows[] = {
        {"key opened for reading only",
         [](kiosk::win::Registry&) -> std::unique_ptr<kiosk::IRegistryKey> {
             HKEY key = nullptr;
             if (::RegOpenKeyExW(HKEY_CURRENT_USER, kiosk::kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
             // Wraps the read-only handle in the adapter's own class, so that its Set is what
             // meets the refusal.
             return std::make_unique<kiosk::win::RegistryKey>(UniqueRegKey(key));
         },
         true},
        {"key deleted since it was opened",
         [](kiosk::win::Registry& registry) {
             auto key = registry.Create(kiosk::kSettingsKey);
             ::RegDeleteTreeW(HKEY_CURRENT_USER, kParentKey);
             return key;
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        // Written anew for each row because the tree is removed at the end of the loop. The 1
        // differs from the 6 written below, so a write that got through would show.
        Put(L"Layout", REG_DWORD, Dword(1));
        auto key = row.open(registry_);
        ASSERT_NE(key, nullptr);
        EXPECT_FALSE(key->Set(L"Layout", {REG_DWORD, Dword(6)}));
        EXPECT_FALSE(key->Set(L"Server", {REG_SZ, Sz(L"conf.example.org")}));
        UniqueRegKey stored = OpenSettingsKey();
        ASSERT_EQ(static_cast<bool>(stored), row.keyStays) << "a refused write must neither remove nor make the key";
        if (stored) { // as it was
            DWORD type = 0, layout = 0, size = sizeof(layout);
            EXPECT_EQ(::RegQueryValueExW(stored.get(), L"Layout", nullptr, &type, reinterpret_cast<BYTE*>(&layout),
                                         &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(layout, 1u);
            // This value was never put there, so it must still be missing; with null buffers the
            // query only asks whether it exists.
            EXPECT_EQ(::RegQueryValueExW(stored.get(), L"Server", nullptr, nullptr, nullptr, nullptr),
                      ERROR_FILE_NOT_FOUND);
        }
        RemoveKeys();
    }
}

TEST_F(RegistryStore, AdapterCannotCreateTheKeyBelowAVolatileParent) {
    MakeParentVolatile();
    EXPECT_EQ(registry_.Create(kiosk::kSettingsKey), nullptr);
    EXPECT_EQ(registry_.Open(kiosk::kSettingsKey), nullptr);
    EXPECT_FALSE(OpenSettingsKey());
}

// The store over the real adapter: a refused write raises the value's error, a key that cannot be
// created is reported to the caller (SaveSettings answers false, the password's own store throws).
TEST_F(RegistryStore, SaveReportsAKeyDeletedBeforeItsFirstWrite) {
    // Another program removes the key between its opening and the first value.
    class DeletedMeanwhile final : public kiosk::IRegistry {
    public:
        explicit DeletedMeanwhile(kiosk::IRegistry& real) : real_(real) {}
        std::unique_ptr<kiosk::IRegistryKey> Open(const std::wstring& path) override { return real_.Open(path); }
        std::unique_ptr<kiosk::IRegistryKey> Create(const std::wstring& path) override {
            // The key is really created and then deleted under its open handle, so the store gets
            // a key object that is not null and fails only at the first write.
            auto key = real_.Create(path);
            ::RegDeleteTreeW(HKEY_CURRENT_USER, kParentKey);
            return key;
        }

    private:
        kiosk::IRegistry& real_;
    } registry(registry_);
    try {
        kiosk::SaveSettings(registry, protector_, FullRecord());
        ADD_FAILURE() << "the save claimed success";
    } catch (const kiosk::KioskError& e) {
        // The text names the first value that a save writes, which shows that the save stopped
        // there and did not go on to the others.
        EXPECT_EQ(e.message(), L"Failed to set data for 'Show content'");
    }
    EXPECT_FALSE(OpenSettingsKey());
}

TEST_F(RegistryStore, SaveReportsAKeyThatCannotBeCreated) {
    MakeParentVolatile();
    // The same obstacle is reported in two ways, by a false answer here and by an exception from
    // the password's own store below, so callers have to handle each accordingly.
    EXPECT_FALSE(kiosk::SaveSettings(registry_, protector_, FullRecord()));
    try {
        kiosk::StoreProtectedPassword(registry_, protector_, L"geheim");
        ADD_FAILURE() << "the password's store claimed success";
    } catch (const kiosk::KioskError& e) {
        EXPECT_EQ(e.message(), L"Cannot open the settings key HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Kiosk for writing");
    }
    EXPECT_FALSE(OpenSettingsKey());
}

// KioskSettingsTool, which set-up scripts call, fails with the reason instead of exiting 0 when
// nothing could be stored. Its path, as Wine sees it, is in KIOSK_TEST_SETTINGS_TOOL.
TEST_F(RegistryStore, SettingsToolFailsWhenTheKeyCannotBeCreated) {
    std::wstring tool = kiosk::win::EnvironmentVariable(L"KIOSK_TEST_SETTINGS_TOOL");
    if (tool.empty()) GTEST_SKIP() << "KIOSK_TEST_SETTINGS_TOOL is not set (the Wine run sets it)";
    // The path may come with forward slashes, but it is passed to CreateProcessW as a Windows
    // path.
    std::replace(tool.begin(), tool.end(), L'/', L'\\');
    const struct {
        const char* title;
        bool volatileParent;
        DWORD exitCode;
        const char* error;
    } rows[] = {
        {"key can be created", false, 0, ""},
        {"parent is volatile", true, 1,
         "error: Cannot open or create the registry key HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Kiosk: the settings "
         "were not stored"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        // The key made by the first row would otherwise still be there in the second, and its
        // parent could no longer be made volatile.
        RemoveKeys();
        if (row.volatileParent) MakeParentVolatile();
        const ToolRun run = RunTool(tool, L"set \"Server=conf.example.org\"");
        EXPECT_EQ(run.exitCode, row.exitCode) << run.errors;
        // Compares only as many characters as the row expects, so line ends or further output do
        // not matter. For the empty text this holds with whatever was printed, and the exit code
        // decides.
        EXPECT_EQ(run.errors.substr(0, std::strlen(row.error)), row.error);
        EXPECT_EQ(static_cast<bool>(OpenSettingsKey()), !row.volatileParent);
    }
}

} // namespace
