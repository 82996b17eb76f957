#include <gtest/gtest.h>

#include "fakes.h"
#include "session_log.h"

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
    EXPECT_EQ(sep.size(), 2u + 1 + 29 + 1 + 11 + 1 + 29 + 1);
}

TEST(SessionLog, NumbersGrowPastFiveDigits) {
    MemoryLogFile file;
    FixedClock clock;
    SessionLog log(file, clock);
    log.SetEnabled(true);
    for (int i = 0; i < 100000; ++i) log.Write(L"m");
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
    log.Write(L"kept");
    ASSERT_EQ(file.appended.size(), 2u); // the separator comes with the first line that can be written
    EXPECT_NE(file.appended[0].find(L"New session"), std::wstring::npos);
    EXPECT_EQ(file.appended[1], L"00002 - [16.12.2026 12:34:56] kept");
}

TEST(SessionLog, FileName) {
    EXPECT_EQ(LogFileName(L"C:\\Users\\k\\AppData\\Roaming", L"VeltraneKiosk.exe"),
              L"C:\\Users\\k\\AppData\\Roaming\\Veltrane\\Veltrane SDK for Windows\\VeltraneKiosk.exe.log");
    EXPECT_EQ(LogFileName(L"D:\\", L"k.exe"), L"D:\\Veltrane\\Veltrane SDK for Windows\\k.exe.log");
    EXPECT_EQ(LogFileName(L"", L"k.exe"), L"");
    EXPECT_EQ(LogFolder(L"D:\\data"), L"D:\\data\\Veltrane\\Veltrane SDK for Windows");
}
