/*
 * Runs the loading and saving of the settings record against an in-memory registry and a fake
 * protector for the password. Most tests put raw values into the registry or save a filled record,
 * load it again and compare whole records, so a field changed by mistake is noticed too.
 * LoadSettings throws KioskError at a bad value, or collects the messages when it is given a list,
 * while LoadSettingsReporting returns them in a report. The checks that openKeys is 0 show that
 * the key is closed on error paths as well.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "base/kiosk_error.h"

using namespace kiosk;
using namespace kiosk::test;

namespace {

// The data of TextValue ends with a two-byte terminator; nul = false cuts it off to make an
// unterminated text, which a registry value may well be.
std::vector<std::uint8_t> Utf16(const std::wstring& s, bool nul = true) {
    auto v = TextValue(s).data;
    if (!nul) v.resize(v.size() - 2);
    return v;
}

// Passes no list for errors, so an unreadable value throws out of here. Starting from a fresh
// record lets a test tell a default given by the load from a field it left alone. The protector is
// new on each call, so a password protected by one FakeProtector must be readable by another.
TMarkupConfig Load(MemoryRegistry& reg) {
    FakeProtector protector;
    TMarkupConfig c; // fresh: empty, false, 0
    LoadSettings(reg, protector, c);
    return c;
}

// Fills the 23 stored fields and leaves out bFirstStart, which is not one of them. The texts all
// differ, so two swapped values would show. The non-ASCII letters test the text conversion, and -7
// tests that a number keeps its sign on its way through a DWORD. A new stored field belongs here
// too, or the round trip will not cover it.
TMarkupConfig Everything() {
    TMarkupConfig c;
    c.bShowContent = true;
    c.sImageLogo = L"C:\\pics\\logo.png";
    c.sImageBackgound = L"C:\\pics\\bg.png";
    c.sImageCall = L"call.png";
    c.sImageCalling = L"calling.png";
    c.sImageReject = L"reject.png";
    c.sImageConnecting = L"connecting.png";
    c.sVideo = L"promo.mp4";
    c.sServer = L"server.example";
    c.sUser = L"k\u00f6sk";
    c.sPassword = L"p\u00e4ss \u20ac";
    c.iCallToType = ctAB;
    c.sCallTo = L"a, b";
    c.bForcedPortrait = true;
    c.bNotifyManager = true;
    c.sManager = L"boss";
    c.bShowChat = true;
    c.iChatDuration = 12;
    c.bWriteLog = true;
    c.bContinueCalling = true;
    c.iInviteDuration = -7;
    c.iAttemptsCnt = 3;
    c.iLayout = 6;
    return c;
}

} // namespace

// Without a key just two fields are set. The defaults 5, 30 and 1 that an open key gives for
// missing values, as in the next test, are not applied here.
TEST(Settings, MissingKeyIsFirstStartAndTouchesNothingElse) {
    MemoryRegistry reg;
    TMarkupConfig c = Load(reg);
    TMarkupConfig expected;
    expected.bFirstStart = true;
    expected.bShowChat = true;
    EXPECT_EQ(c, expected); // iChatDuration, iInviteDuration, iLayout stay 0
}

TEST(Settings, OpenKeyGivesDefaultsAlsoWhenItHoldsOnlyDevices) {
    // The device names lie in the same key but are not part of the record. A key that holds
    // nothing else must load exactly like an empty one: with the defaults, and not as a first
    // start.
    for (bool withDevices : {false, true}) {
        MemoryRegistry reg;
        reg.exists = true;
        if (withDevices)
            for (const wchar_t* name : {L"Camera", L"Speaker", L"Microphone"}) reg.Put(name, RegType::Sz, Utf16(L"dev"));
        TMarkupConfig c = Load(reg);
        TMarkupConfig expected;
        expected.bShowChat = true;
        expected.iChatDuration = 5;
        expected.iInviteDuration = 30;
        expected.iLayout = 1;
        EXPECT_EQ(c, expected) << withDevices;
        EXPECT_EQ(reg.openKeys, 0);
    }
}

TEST(Settings, RoundTripWritesAll23ValuesInOrderAndKeepsOtherValues) {
    MemoryRegistry reg;
    reg.Put(L"Camera", RegType::Sz, Utf16(L"Cam 1"));
    FakeProtector protector;
    TMarkupConfig saved = Everything();
    saved.bFirstStart = true; // never stored
    SaveSettings(reg, protector, saved);
    // The order matters because a failing write leaves the earlier values in place: SaveFailures
    // relies on "Call to type" coming right before "Call to".
    const std::vector<std::wstring> order = {
        L"Show content", L"Logo image", L"Call image", L"Calling image", L"Reject image", L"Connecting image",
        L"Promo video", L"Server", L"User", L"Password", L"Call to type", L"Call to", L"Forced Portrait",
        L"Notify manager", L"Manager", L"Show chat message", L"Chat message duration", L"Background image",
        L"Write log", L"Continue Calling", L"Invite Duration", L"Attempts count", L"Layout"};
    EXPECT_EQ(reg.writeOrder, order);
    EXPECT_EQ(reg.values.size(), 24u); // the 23 and the untouched camera
    EXPECT_EQ(reg.values[L"Camera"].data, Utf16(L"Cam 1"));
    EXPECT_EQ(reg.values[L"Password"].type, static_cast<std::uint32_t>(RegType::Binary));
    // Being of type Binary is not enough: the bytes must also differ from the plain UTF-16 text,
    // or the password would still be readable.
    EXPECT_NE(reg.values[L"Password"].data, Utf16(saved.sPassword, false));
    EXPECT_EQ(reg.values[L"Layout"].type, static_cast<std::uint32_t>(RegType::Dword));
    EXPECT_EQ(reg.values[L"Server"].data, Utf16(L"server.example"));
    EXPECT_EQ(reg.openKeys, 0);

    TMarkupConfig loaded = Load(reg);
    // The key exists by now, so the load leaves the flag false; the other fields must come back as
    // saved.
    saved.bFirstStart = false;
    EXPECT_EQ(loaded, saved);
}

TEST(Settings, ValueTypeRules) {
    // Each row puts a single value into a new registry, loads it, and lets check look at the field
    // that the value feeds.
    struct Case {
        const wchar_t* name;
        RegType type;
        std::vector<std::uint8_t> data;
        std::function<bool(const TMarkupConfig&)> check;
    };
    // Numbers are little-endian: {2, 1, 0, 0} is 2 + 256 = 258, yet ctAB is expected, so the call
    // type comes from the low byte. FE FF FF FF reads as -2, and the single byte {6} is accepted
    // as 6, whereas the extended settings turn down short data. Texts end at the first NUL or,
    // without one, at the end of the data, and %APPDATA% is not expanded. A password may be text,
    // taken as it is, or binary; binary data that cannot be decrypted gives an empty password and
    // no error.
    const std::vector<Case> cases = {
        {L"Show chat message", RegType::Dword, {2, 0, 0, 0}, [](auto& c) { return c.bShowChat; }},
        {L"Show chat message", RegType::Dword, {0, 0, 0, 0}, [](auto& c) { return !c.bShowChat; }},
        {L"Call to type", RegType::Dword, {2, 1, 0, 0}, [](auto& c) { return c.iCallToType == ctAB; }},   // 258
        {L"Call to type", RegType::Dword, {3, 0, 0, 0}, [](auto& c) { return c.iCallToType == 3; }},
        {L"Layout", RegType::Dword, {0xFE, 0xFF, 0xFF, 0xFF}, [](auto& c) { return c.iLayout == -2; }},
        {L"Layout", RegType::Dword, {6}, [](auto& c) { return c.iLayout == 6; }}, // short data
        {L"Server", RegType::ExpandSz, Utf16(L"%APPDATA%\\x"), [](auto& c) { return c.sServer == L"%APPDATA%\\x"; }},
        {L"Server", RegType::Sz, {}, [](auto& c) { return c.sServer.empty(); }},
        {L"Server", RegType::Sz, Utf16(std::wstring(L"ab\0cd", 5)), [](auto& c) { return c.sServer == L"ab"; }},
        {L"Server", RegType::Sz, Utf16(L"no-nul", false), [](auto& c) { return c.sServer == L"no-nul"; }},
        {L"Password", RegType::Sz, Utf16(L"plain"), [](auto& c) { return c.sPassword == L"plain"; }},
        {L"Password", RegType::ExpandSz, Utf16(L"%x%"), [](auto& c) { return c.sPassword == L"%x%"; }},
        {L"Password", RegType::Binary, {1, 2, 3}, [](auto& c) { return c.sPassword.empty(); }}, // not ours
    };
    for (const auto& tc : cases) {
        MemoryRegistry reg;
        reg.Put(tc.name, tc.type, tc.data);
        TMarkupConfig c = Load(reg);
        // The names are plain ASCII, so narrowing them character by character loses nothing.
        EXPECT_TRUE(tc.check(c)) << std::string(tc.name, tc.name + wcslen(tc.name));
    }
}

TEST(Settings, WrongTypeStopsTheLoadWhereItStands) {
    struct Case {
        const wchar_t* name;
        RegType type;
        std::vector<std::uint8_t> data;
        const wchar_t* message;
    };
    // The two messages tell a wrong type from a wrong size: eight bytes marked as DWORD have the
    // right type but do not fit into four, while the QWORD is already refused for its type.
    const std::vector<Case> cases = {
        {L"Chat message duration", RegType::Sz, Utf16(L"7"), L"Invalid data type for 'Chat message duration'"},
        {L"Chat message duration", RegType::Dword, {1, 0, 0, 0, 0, 0, 0, 0}, L"Failed to get data for 'Chat message duration'"},
        {L"Chat message duration", RegType::Qword, {1, 0, 0, 0, 0, 0, 0, 0}, L"Invalid data type for 'Chat message duration'"},
    };
    for (const auto& tc : cases) {
        MemoryRegistry reg;
        reg.Put(L"Manager", RegType::Sz, Utf16(L"boss"));           // before it in the list
        reg.Put(L"Background image", RegType::Sz, Utf16(L"bg.png")); // after it
        reg.Put(L"Layout", RegType::Dword, {6, 0, 0, 0});
        reg.Put(tc.name, tc.type, tc.data);
        FakeProtector protector;
        TMarkupConfig c;
        try {
            LoadSettings(reg, protector, c);
            ADD_FAILURE() << "no error";
        } catch (const KioskError& e) {
            EXPECT_EQ(e.message(), tc.message);
        }
        // The record is left half loaded: the value before the bad one is in, the bad one has its
        // default 5, and later fields are untouched. iLayout is therefore 0, neither the stored 6
        // nor the default 1. A caller that catches the error must not take the record for
        // complete.
        EXPECT_EQ(c.sManager, L"boss");
        EXPECT_EQ(c.iChatDuration, 5);
        EXPECT_TRUE(c.sImageBackgound.empty());
        EXPECT_EQ(c.iLayout, 0);
        EXPECT_FALSE(c.bFirstStart);
        EXPECT_EQ(reg.openKeys, 0); // closed also on the error
    }
    MemoryRegistry reg;
    // Text and binary are both accepted for a password, but a number is neither and stops the
    // load.
    reg.Put(L"Password", RegType::Dword, {1, 0, 0, 0});
    EXPECT_THROW(Load(reg), KioskError);
}

TEST(Settings, CollectingLoadSkipsEachUnreadableValueAndGoesOn) {
    MemoryRegistry reg;
    FakeProtector protector;
    SaveSettings(reg, protector, Everything());
    reg.Put(L"Server", RegType::Dword, {1, 0, 0, 0});                 // a text stored as a number
    reg.Put(L"Chat message duration", RegType::Sz, Utf16(L"7"));     // a number stored as a text
    reg.Put(L"Layout", RegType::Dword, {1, 0, 0, 0, 0, 0, 0, 0});    // too long for a number
    reg.Put(L"Password", RegType::MultiSz, Utf16(L"x"));
    TMarkupConfig c;
    c.sServer = L"earlier";
    std::vector<std::wstring> unreadable;
    // Handing over the list is what turns throwing into collecting; the same registry would stop
    // the strict load at "Server".
    LoadSettings(reg, protector, c, &unreadable);
    // The messages follow the order in which values are loaded, not the order of the Put calls
    // above: "Password" was spoiled last but is reported second.
    EXPECT_EQ(unreadable, (std::vector<std::wstring>{L"Invalid data type for 'Server'", L"Invalid data type for 'Password'",
                                                     L"Invalid data type for 'Chat message duration'",
                                                     L"Failed to get data for 'Layout'"}));
    TMarkupConfig expected = Everything();
    expected.sServer = L"earlier";  // no default: keeps what it had
    expected.sPassword.clear();
    expected.iChatDuration = 5;     // defaults where the list gives one
    expected.iLayout = 1;
    EXPECT_EQ(c, expected);
    EXPECT_EQ(reg.openKeys, 0);
}

// Loading accepts the password as text, but saving writes it in protected form whatever it was
// before, so one load and save converts an old entry.
TEST(Settings, PlainPasswordIsProtectedByTheNextSave) {
    MemoryRegistry reg;
    reg.Put(L"Password", RegType::Sz, Utf16(L"legacy"));
    FakeProtector protector;
    TMarkupConfig c;
    LoadSettings(reg, protector, c);
    SaveSettings(reg, protector, c);
    EXPECT_EQ(reg.values[L"Password"].type, static_cast<std::uint32_t>(RegType::Binary));
    EXPECT_EQ(Load(reg).sPassword, L"legacy");
}

TEST(Settings, SaveFailures) {
    FakeProtector protector;
    { // no key can be made: nothing written, and the caller learns it
        MemoryRegistry reg;
        reg.canCreate = false;
        EXPECT_FALSE(SaveSettings(reg, protector, Everything()));
        EXPECT_TRUE(reg.values.empty());
        // The same record saves well where a key can be created, so the false above comes from
        // canCreate alone.
        MemoryRegistry ok;
        EXPECT_TRUE(SaveSettings(ok, protector, Everything()));
    }
    { // a failing write stops with its message; earlier values stay written
        MemoryRegistry reg;
        reg.failSetOf = L"Call to";
        try {
            SaveSettings(reg, protector, Everything());
            ADD_FAILURE();
        } catch (const KioskError& e) {
            EXPECT_EQ(e.message(), L"Failed to set data for 'Call to'");
        }
        // "Call to" is twelfth in the order, so the last write that succeeded is the eleventh.
        // Nothing is rolled back.
        EXPECT_EQ(reg.writeOrder.back(), L"Call to type");
        EXPECT_EQ(reg.openKeys, 0);
    }
    { // protection failure never stores the password in the clear
        MemoryRegistry reg;
        FakeProtector failing;
        failing.failProtect = true;
        // The exception comes before anything is stored under "Password", so no entry exists
        // afterwards, neither a readable nor an empty one.
        EXPECT_THROW(SaveSettings(reg, failing, Everything()), KioskError);
        EXPECT_EQ(reg.values.count(L"Password"), 0u);
    }
}

TEST(Settings, OnlyAMissingKeyIsAFirstStart) {
    FakeProtector protector;
    MemoryRegistry locked; // exists, but cannot be opened (an administrator locked it)
    locked.Put(L"Server", RegType::Sz, Utf16(L"srv"));
    locked.unreadable = true;
    TMarkupConfig c;
    // The reporting load turns the failed opening into an entry in errors, while the strict load
    // below throws for the same registry. Neither may set bFirstStart, since settings do exist and
    // are merely out of reach. bShowChat is on although no value could be read.
    const SettingsLoadReport report = LoadSettingsReporting(locked, protector, c);
    EXPECT_FALSE(c.bFirstStart);
    EXPECT_TRUE(c.bShowChat);
    EXPECT_EQ(report.errors,
              std::vector<std::wstring>{L"Cannot read the settings key HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Kiosk: Access denied"});
    TMarkupConfig strict;
    EXPECT_THROW(LoadSettings(locked, protector, strict), KioskError);
    EXPECT_FALSE(strict.bFirstStart);

    MemoryRegistry missing;
    TMarkupConfig fresh;
    EXPECT_TRUE(LoadSettingsReporting(missing, protector, fresh).errors.empty());
    EXPECT_TRUE(fresh.bFirstStart);
}

TEST(Settings, PasswordThatCannotBeDecryptedIsNotedWithoutItsBytes) {
    MemoryRegistry reg;
    // These bytes were not made by the protector, so decryption fails. The note must not repeat
    // them, which the search for "ABCD" below checks.
    reg.Put(L"Password", RegType::Binary, {0x41, 0x42, 0x43, 0x44});
    reg.Put(L"User", RegType::Sz, Utf16(L"kiosk7"));
    FakeProtector protector;
    TMarkupConfig c;
    const SettingsLoadReport report = LoadSettingsReporting(reg, protector, c);
    // A failed decryption counts as a note, not an error: the password stays empty and the user
    // name is loaded all the same.
    EXPECT_TRUE(report.errors.empty());
    ASSERT_EQ(report.notes, std::vector<std::wstring>{kPasswordNotDecrypted});
    EXPECT_EQ(report.notes[0].find(L"ABCD"), std::wstring::npos);
    EXPECT_TRUE(c.sPassword.empty());
    EXPECT_EQ(c.sUser, L"kiosk7");
}

TEST(Settings, PlainPasswordIsReportedAndCanBeStoredProtected) {
    MemoryRegistry reg;
    reg.Put(L"Password", RegType::Sz, Utf16(L"legacy"));
    reg.Put(L"User", RegType::Sz, Utf16(L"kiosk7"));
    FakeProtector protector;
    TMarkupConfig c;
    // The flag tells the caller that the password lay in the registry as text. The caller then
    // hands the loaded password to StoreProtectedPassword, which rewrites that one value without
    // saving the whole record.
    EXPECT_TRUE(LoadSettingsReporting(reg, protector, c).plainTextPassword);
    StoreProtectedPassword(reg, protector, c.sPassword);
    EXPECT_EQ(reg.writeOrder, std::vector<std::wstring>{L"Password"}); // nothing else is touched
    EXPECT_EQ(reg.values[L"Password"].type, static_cast<std::uint32_t>(RegType::Binary));
    TMarkupConfig again;
    // With the protected value in place the flag is off, so a later load does not ask for the
    // conversion again.
    EXPECT_FALSE(LoadSettingsReporting(reg, protector, again).plainTextPassword);
    EXPECT_EQ(again.sPassword, L"legacy");

    MemoryRegistry readOnly; // cannot be written: the clear value stays and the caller hears why
    readOnly.Put(L"Password", RegType::Sz, Utf16(L"legacy"));
    readOnly.canCreate = false;
    EXPECT_THROW(StoreProtectedPassword(readOnly, protector, L"legacy"), KioskError);
    EXPECT_EQ(readOnly.values[L"Password"].type, static_cast<std::uint32_t>(RegType::Sz));
    FakeProtector failing;
    failing.failProtect = true;
    // When protection fails the call must throw and not fall back on storing the text as it is.
    EXPECT_THROW(StoreProtectedPassword(reg, failing, L"x"), KioskError);
}
