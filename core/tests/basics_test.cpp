/*
 * Table-driven tests of the small functions that need no window: call states and their pictures,
 * start switches, command-line splitting, JSON lookup, text conversion and the restart command
 * line. The rows hold an input with its expected result, and a loop streams the input into the
 * failure message so that the failing row can be told from the others. The tests share no state.
 */
#include <gtest/gtest.h>

#include "kiosk/call_state.h"
#include "base/json_text.h"
#include "base/process.h"
#include "kiosk/startup.h"
#include "base/text.h"

using namespace kiosk;

TEST(CallState, MapsControlStates) {
    struct Row {
        int state;
        const wchar_t* name;
        TCallState cs;
        StatusPicture status;
        ButtonPicture button;
    };
    using S = StatusPicture;
    using B = ButtonPicture;
    // Besides 0 to 6 there is a number on either side of the range: 7 and -1 must both give
    // "Unknown" and the grey picture of csNone instead of reading past a table.
    const Row rows[] = {
        {0, L"None", TCallState::csNone, S::Grey, B::Connecting},
        {1, L"Connect", TCallState::csConnect, S::Red, B::Connecting},
        {2, L"Login", TCallState::csLogin, S::Red, B::Connecting},
        {3, L"Normal", TCallState::csNormal, S::Green, B::Call},
        {4, L"Wait", TCallState::csWait, S::Yellow, B::Calling},
        {5, L"Conference", TCallState::csConference, S::Yellow, B::Reject},
        {6, L"Close", TCallState::csClose, S::Grey, B::Connecting},
        {7, L"Unknown", TCallState::csNone, S::Grey, B::Connecting},
        {-1, L"Unknown", TCallState::csNone, S::Grey, B::Connecting},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(StateToStr(r.state), r.name) << r.state;
        EXPECT_EQ(StateToCallState(r.state), r.cs) << r.state;
        auto p = PicturesForState(r.cs);
        EXPECT_TRUE(p.change);
        EXPECT_EQ(p.status, r.status) << r.state;
        EXPECT_EQ(p.button, r.button) << r.state;
    }
    // Before initialisation there is no picture to switch to, so the caller must look at change
    // before it uses status or button.
    EXPECT_FALSE(PicturesForState(TCallState::csBeforeInit).change);
}

TEST(Startup, SwitchIsTheFirstArgumentOnly) {
    struct Row {
        std::vector<std::wstring> args;
        KioskSwitch sw;
    };
    const Row rows[] = {
        {{}, KioskSwitch::None},
        {{L"-call"}, KioskSwitch::Call},
        {{L"  -TERMINATE "}, KioskSwitch::Terminate},
        {{L"-HangUp"}, KioskSwitch::HangUp},
        {{L"\t-config"}, KioskSwitch::Config},
        {{L"-call", L"-terminate"}, KioskSwitch::Call},
        {{L"x", L"-call"}, KioskSwitch::None},
        {{L"-calls"}, KioskSwitch::None},
        {{L"/call"}, KioskSwitch::None},
        {{L""}, KioskSwitch::None},
    };
    // The empty argument list is a row too, so the failure message must not touch args[0] without
    // asking first.
    for (const auto& r : rows) EXPECT_EQ(ParseSwitch(r.args), r.sw) << (r.args.empty() ? "" : ToUtf8(r.args[0]));
    // Written as plain numbers, not as the constants, so that renumbering a constant fails here.
    EXPECT_EQ(SwitchMessage(KioskSwitch::Call), 0x0401u);
    EXPECT_EQ(SwitchMessage(KioskSwitch::HangUp), 0x0402u);
    EXPECT_EQ(SwitchMessage(KioskSwitch::Config), 0x0403u);
    EXPECT_EQ(SwitchMessage(KioskSwitch::Terminate), 0x0404u);
    EXPECT_EQ(SwitchMessage(KioskSwitch::None), 0u);
}

// Only "-call" and "-config" ask something of the kiosk that starts with them.
TEST(Startup, StartOptionsOfEachSwitch) {
    const struct {
        KioskSwitch sw;
        bool call, config;
    } rows[] = {{KioskSwitch::None, false, false},   {KioskSwitch::Call, true, false},
                {KioskSwitch::HangUp, false, false}, {KioskSwitch::Config, false, true},
                {KioskSwitch::Terminate, false, false}};
    for (const auto& r : rows) {
        const StartOptions o = StartOptionsFor(r.sw);
        EXPECT_EQ(o.callOnFirstAbook, r.call) << static_cast<int>(r.sw);
        EXPECT_EQ(o.showConfigurator, r.config) << static_cast<int>(r.sw);
    }
}

TEST(Startup, CommandLineSplitLikeTheSystem) {
    struct Row {
        const wchar_t* line;
        std::vector<std::wstring> args;
    };
    // In the row that ends in "b\" c" the pair of quotes after a gives one literal quote and
    // leaves quoting off; the quote after b turns it on again, so the blank and the c still belong
    // to the same argument. Backslashes that no quote follows, as in a\\b, stay as they are.
    const Row rows[] = {
        {L"kiosk.exe", {}},
        {L"kiosk.exe -call", {L"-call"}},
        {L"  kiosk.exe\t -Call   x ", {L"kiosk.exe", L"-Call", L"x"}}, // a line starting blank: an empty name
        {L"\"C:\\Program Files\\Kiosk\\kiosk.exe\" -hangup", {L"-hangup"}},
        {L"\"C:\\a b\\kiosk.exe\"-config", {L"-config"}},                 // no blank needed after the quoted name
        {L"C:\\dir\\kiosk.exe \"-terminate\" next", {L"-terminate", L"next"}}, // quotes removed
        {L"k \"a b\"c d", {L"a bc", L"d"}},
        {L"k a\\\\b \\\\\"x y\"", {L"a\\\\b", L"\\x y"}},             // 2n backslashes and a quote: n and a quote
        {L"k \\\\\\\"x", {L"\\\"x"}},                                    // 2n+1: n and a literal quote
        {L"k \"\" \"\"\"\" end", {L"", L"\" end"}}, // an empty argument; a fourth quote opens again
        {L"k \"a\"\"b\" c", {L"a\"b c"}},                               // a closing quote then one is literal
        {L"k \"unfinished arg", {L"unfinished arg"}},
        {L"\"unfinished name -call", {}},
    };
    for (const auto& r : rows) EXPECT_EQ(SplitCommandLine(r.line), r.args) << ToUtf8(r.line);
}

TEST(Startup, ClassCheckOutcomes) {
    EXPECT_TRUE(ClassCheck(0).proceed);
    // The literal does not fit a signed 32-bit number, hence the cast; the result is the negative
    // HRESULT that ClassCheck compares with.
    auto notReg = ClassCheck(static_cast<std::int32_t>(0x80040154));
    EXPECT_FALSE(notReg.proceed);
    EXPECT_EQ(notReg.errorMessage, L"Veltrane SDK for Windows is not installed in your system");
    EXPECT_EQ(ClassCheck(static_cast<std::int32_t>(0x80040150)).errorMessage, L"Error reading Registry");
    auto other = ClassCheck(static_cast<std::int32_t>(0x80004005));
    EXPECT_FALSE(other.proceed);
    EXPECT_TRUE(other.errorMessage.empty());
}

TEST(Json, GetJsonValue) {
    struct Row {
        const wchar_t* text;
        const wchar_t* expected;
    };
    // Only a member of the outermost object counts, its name must match in case, and the first of
    // two equal names wins. Numbers and the words null, true and false come back as their text,
    // objects and arrays as an empty one. A missing closing brace spoils the whole text, even
    // though the member before it was complete.
    const Row rows[] = {
        {L"{\"peerId\": \"x\"}", L"x"},
        {L"{\"peerId\": 5}", L"5"},
        {L"{\"peerId\": -12}", L"-12"},
        {L"{\"peerId\": 1.5}", L"1.5"},
        {L"{\"peerId\": null}", L"null"},
        {L"{\"peerId\": true}", L"true"},
        {L"{\"peerId\": false}", L"false"},
        {L"{\"peerId\": {\"a\": 1}}", L""},
        {L"{\"peerId\": [1]}", L""},
        {L"[1, 2]", L""},
        {L"not json", L""},
        {L"{\"peerId\": \"x\"", L""},
        {L"{\"other\": \"x\"}", L""},
        {L"{\"PEERID\": \"x\"}", L""},
        {L"{\"peerId\": \"first\", \"peerId\": \"second\"}", L"first"},
        {L"{\"a\": {\"peerId\": \"nested\"}}", L""},
        {L"{\"peerId\": \"a\\\"b\\u00e9\\n\"}", L"a\"b\u00e9\n"},
        {L"{\"peerId\": \"\u00fcser@srv\"}", L"\u00fcser@srv"},
        {L"", L""},
    };
    for (const auto& r : rows) EXPECT_EQ(GetJsonValue(r.text, L"peerId"), r.expected) << ToUtf8(r.text);
    // Absurd nesting is refused, not a crash.
    EXPECT_EQ(GetJsonValue(std::wstring(100000, L'['), L"x"), L"");
    // Balanced this time, 5000 levels deep. An array gives an empty text anyway, so what counts is
    // that the call returns without exhausting the stack.
    EXPECT_EQ(GetJsonValue(L"{\"x\": " + std::wstring(5000, L'[') + std::wstring(5000, L']') + L"}", L"x"), L"");
}

TEST(Text, Utf8RoundTripAndTrim) {
    // One character for each UTF-8 length from one to four bytes; where wchar_t has 16 bits the
    // last of them is a surrogate pair, which must survive as a pair.
    const std::wstring s = L"a\u00e9\u20ac\U0001F600z";
    EXPECT_EQ(FromUtf8(ToUtf8(s)), s);
    EXPECT_EQ(ToUtf8(L"\u00e9"), "\xC3\xA9");
    EXPECT_EQ(FromUtf8("\xC3"), L"\xFFFD"); // truncated
    // Control characters are cut like blanks at both ends, so \x01 goes as well, while the blank
    // inside stays.
    EXPECT_EQ(TrimControl(L" \t\r\nab c\x01 "), L"ab c");
    // Only A to Z change: the capital umlaut keeps its case.
    EXPECT_EQ(AsciiLower(L"ABC\u00C4"), L"abc\u00C4");
}

TEST(Process, RestartCommandLineQuotesAPathWithBlanksOnly) {
    EXPECT_EQ(kiosk::RestartCommandLine(L"C:\\Kiosk\\VeltraneKiosk.exe"), L"C:\\Kiosk\\VeltraneKiosk.exe");
    EXPECT_EQ(kiosk::RestartCommandLine(L"C:\\Program Files\\Veltrane\\VeltraneKiosk.exe"),
              L"\"C:\\Program Files\\Veltrane\\VeltraneKiosk.exe\"");
    // A tab needs the quotes as much as a blank does, since both end an unquoted argument.
    EXPECT_EQ(kiosk::RestartCommandLine(L"C:\\a\tb\\k.exe"), L"\"C:\\a\tb\\k.exe\"");
}
