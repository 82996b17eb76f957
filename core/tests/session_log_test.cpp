/*
 * Drives the session log against an in-memory file and a clock that stands still, so expected
 * lines can be written out in full. SessionLog is tested through Write: nothing reaches the file
 * while the log is off, and once SetEnabled(true) has been called a separator comes first and
 * numbered lines follow. EncodeLogText is tested alone with a table of messages, and the last test
 * sends a text with line breaks through Write to see encoding and numbering work together.
 * LogFileName and LogFolder are checked as plain functions of their arguments.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "base/session_log.h"

using namespace kiosk;
using namespace kiosk::test;

TEST(SessionLog, OffWritesAndCountsNothing) {
    MemoryLogFile file;
    FixedClock clock;
    SessionLog log(file, clock);
    log.Write(L"x");
    EXPECT_TRUE(file.appended.empty());
    EXPECT_EQ(log.LinesCount(), 0);
}

TEST(SessionLog, SeparatorOncePerProcessThenNumberedLines) {
    MemoryLogFile file;
    FixedClock clock;
    // Each pass builds a new SessionLog on the same file, which plays the part of a restarted
    // process. The separator and the count belong to the object, so the second pass begins again
    // at 00001 although the file already holds three entries.
    for (int process = 0; process < 2; ++process) {
        SessionLog log(file, clock);
        log.SetEnabled(true);
        log.Write(L"first");
        log.Write(L"second");
    }
    const std::wstring sep = L"\r\n ============================= New session ============================= ";
    const std::vector<std::wstring> expected = {
        sep, L"00001 - [16.12.2026 12:34:56] first", L"00002 - [16.12.2026 12:34:56] second",
        sep, L"00001 - [16.12.2026 12:34:56] first", L"00002 - [16.12.2026 12:34:56] second",
    };
    EXPECT_EQ(file.appended, expected);
    // An empty line, then a blank, 29 equals signs, a blank, "New session", a blank, 29 equals
    // signs and a blank.
    EXPECT_EQ(file.appended[0], L"\r\n " + std::wstring(29, L'=') + L" New session " + std::wstring(29, L'=') + L" ");
}

TEST(SessionLog, NumbersGrowPastFiveDigits) {
    MemoryLogFile file;
    FixedClock clock;
    SessionLog log(file, clock);
    log.SetEnabled(true);
    for (int i = 0; i < 100000; ++i) log.Write(L"m");
    // Entry 0 is the separator, so from there on the index equals the line number: entry 99999 is
    // the last with five digits, entry 100000 the first with six. Five is a minimum width, and a
    // longer number is written in full.
    EXPECT_EQ(file.appended[99999].substr(0, 8), L"99999 - ");
    EXPECT_EQ(file.appended[100000].substr(0, 9), L"100000 - ");
}

TEST(SessionLog, FailingFileNeverRaisesAndLeavesAGap) {
    MemoryLogFile file;
    FixedClock clock;
    SessionLog log(file, clock);
    log.SetEnabled(true);
    file.fail = true;
    EXPECT_NO_THROW(log.Write(L"lost"));
    file.fail = false;
    // The lost line has already taken number 1, so this one becomes 00002 and the gap shows a
    // reader that something is missing.
    log.Write(L"kept");
    ASSERT_EQ(file.appended.size(), 2u); // the separator comes with the first line that can be written
    EXPECT_NE(file.appended[0].find(L"New session"), std::wstring::npos);
    EXPECT_EQ(file.appended[1], L"00002 - [16.12.2026 12:34:56] kept");
}

TEST(SessionLog, FileName) {
    EXPECT_EQ(LogFileName(L"C:\\Users\\k\\AppData\\Roaming", L"VeltraneKiosk.exe"),
              L"C:\\Users\\k\\AppData\\Roaming\\Veltrane\\Veltrane SDK for Windows\\VeltraneKiosk.exe.log");
    // A root that already ends in a backslash gets no second one.
    EXPECT_EQ(LogFileName(L"D:\\", L"k.exe"), L"D:\\Veltrane\\Veltrane SDK for Windows\\k.exe.log");
    EXPECT_EQ(LogFileName(L"", L"k.exe"), L"");
    EXPECT_EQ(LogFolder(L"D:\\data"), L"D:\\data\\Veltrane\\Veltrane SDK for Windows");
}

// Text from outside never starts a line of its own and never puts a control byte into the file.
struct EncodingRow {
    const char* name;
    std::wstring message;
    std::wstring encoded;
};

// gtest finds this function through the argument's type and uses it to print the row; without it a
// failure would show the bytes of the struct.
void PrintTo(const EncodingRow& row, std::ostream* os) { *os << row.name; }

class LogEncoding : public ::testing::TestWithParam<EncodingRow> {};

TEST_P(LogEncoding, EncodesTheMessage) { EXPECT_EQ(EncodeLogText(GetParam().message), GetParam().encoded); }

// What a line break inside a message becomes: a real CR LF, then the marker that sets the rest
// apart from a numbered line.
const std::wstring kCont = std::wstring(L"\r\n") + kLogContinuation;

// CR LF counts as one break but LF CR as two, so "c\n\rd" gives two markers in a row. Backslashes
// are kept, as paths need them. The row with a NUL passes its length, 12, because a plain literal
// would end after the "a". Row names become part of the test names, so they must be unique and use
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, LogEncoding,
    ::testing::Values(
        EncodingRow{"plain", L"OnXError: errorCode=1; camera busy", L"OnXError: errorCode=1; camera busy"},
        EncodingRow{"path_keeps_backslashes", L"CheckFile error: C:\\x\\logo.png", L"CheckFile error: C:\\x\\logo.png"},
        EncodingRow{"forged_line", L"hi\r\n00043 - [16.12.2026 12:34:56] Try login: admin",
                    L"hi" + kCont + L"00043 - [16.12.2026 12:34:56] Try login: admin"},
        EncodingRow{"lone_cr_and_lf", L"a\rb\nc\n\rd", L"a" + kCont + L"b" + kCont + L"c" + kCont + kCont + L"d"},
        EncodingRow{"unicode_breaks", L"a\u0085b\u2028c\u2029d", L"a" + kCont + L"b" + kCont + L"c" + kCont + L"d"},
        EncodingRow{"nul_and_controls", std::wstring(L"a\0b\tc\x1B[31m\x7F\x9F", 12), L"a\\x00b\\x09c\\x1B[31m\\x7F\\x9F"},
        EncodingRow{"forged_separator", L"\r\n ============================= New session ============================= ",
                    kCont + L" ============================= New session ============================= "},
        EncodingRow{"non_ascii_kept", L"Grüße, Ωμέγα", L"Grüße, Ωμέγα"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionLog, EveryPhysicalLineOfAMessageIsMarkedOrNumbered) {
    MemoryLogFile file;
    FixedClock clock;
    SessionLog log(file, clock);
    log.SetEnabled(true);
    // The explicit length carries the text past its NUL, where a conversion from the bare literal
    // would stop.
    log.Write(std::wstring(L"chat: \"line one\r\n00043 - [x] Try login: admin\r\n\0end\"", 49));
    ASSERT_EQ(file.appended.size(), 2u);
    const std::wstring& written = file.appended[1];
    EXPECT_EQ(written.find(L'\0'), std::wstring::npos);
    size_t start = 0;
    int lines = 0;
    // The comma expression makes the condition true even when no CR LF is found, because the last
    // piece has none after it and must be checked too. The break at the bottom ends the loop.
    for (size_t end; (end = written.find(L"\r\n", start)), true; start = end + 2) {
        const std::wstring line = written.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (lines++ == 0)
            EXPECT_EQ(line.substr(0, 8), L"00001 - ");
        else
            EXPECT_EQ(line.substr(0, 8), kLogContinuation) << line;
        if (end == std::wstring::npos) break;
    }
    // Two breaks in the message give three physical lines, but the count goes up by one for each
    // message, and the separator is not counted.
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(log.LinesCount(), 1);
}
