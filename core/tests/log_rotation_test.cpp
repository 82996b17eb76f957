#include <gtest/gtest.h>

#include "fakes.h"
#include "base/session_log.h"

using namespace kiosk;
using namespace kiosk::test;

namespace {

// A log file with a size (bytes as the sink writes them: one per character plus CR LF) and a
// second name that a rotation moves it to.
struct SizedLogFile : ILogFile {
    std::vector<std::wstring> current, old;
    int rotations = 0;
    bool failRotate = false;
    void Append(const std::wstring& line) override { current.push_back(line); }
    std::uint64_t Size() override {
        std::uint64_t n = 0;
        for (const auto& line : current) n += line.size() + 2;
        return n;
    }
    void Rotate() override {
        if (failRotate) throw KioskError(L"in use");
        old = std::move(current);
        current.clear();
        ++rotations;
    }
};

const std::wstring kSep = L"\r\n ============================= New session ============================= ";

} // namespace

TEST(LogRotation, PassingTheLimitRenamesAndBeginsANewFileWithTheSeparatorNumberingGoesOn) {
    SizedLogFile file;
    FixedClock clock;
    SessionLog log(file, clock);
    log.SetEnabled(true);
    // CR LF and separator (75 + 2) + each line "0000n - [16.12.2026 12:34:56] x" (31 + 2) bytes
    log.SetSizeLimit(77 + 2 * 33);
    log.Write(L"a");
    log.Write(L"b");
    EXPECT_EQ(file.rotations, 0);
    log.Write(L"c"); // the file has reached the limit: this line begins the new one
    log.Write(L"d");
    EXPECT_EQ(file.rotations, 1);
    EXPECT_EQ(file.old, (std::vector<std::wstring>{kSep, L"00001 - [16.12.2026 12:34:56] a",
                                                  L"00002 - [16.12.2026 12:34:56] b"}));
    EXPECT_EQ(file.current, (std::vector<std::wstring>{kSep, L"00003 - [16.12.2026 12:34:56] c",
                                                      L"00004 - [16.12.2026 12:34:56] d"}));
    EXPECT_EQ(log.LinesCount(), 4);
}

TEST(LogRotation, NoLimitOrAFailingRenameKeepsWriting) {
    for (bool failing : {false, true}) {
        SizedLogFile file;
        file.failRotate = failing;
        FixedClock clock;
        SessionLog log(file, clock);
        log.SetEnabled(true);
        log.SetSizeLimit(failing ? 10 : 0);
        for (int i = 0; i < 50; ++i) log.Write(L"line");
        EXPECT_EQ(file.rotations, 0);
        EXPECT_EQ(file.current.size(), 51u) << failing; // separator and every line
    }
}

TEST(LogRotation, SecondName) {
    EXPECT_EQ(RotatedLogFileName(L"C:\\x\\VeltraneKiosk.exe.log"), L"C:\\x\\VeltraneKiosk.exe.old.log");
    EXPECT_EQ(RotatedLogFileName(L"C:\\x\\odd"), L"C:\\x\\odd.old");
}
