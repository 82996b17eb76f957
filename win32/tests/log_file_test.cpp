// The session log file: folders, bytes on disk and failures, below a private APPDATA.
#include "system/clock.h"
#include "base/kiosk_error.h"
#include "system/log_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

namespace {

// Checks the log at the level of bytes on disk: the fixture points APPDATA at an empty folder of
// its own, the tests append through LogFile, and ReadBytes fetches what arrived. APPDATA is
// process-wide state, so each test changes it before the first line of the log concerned, and
// TearDown puts the old value back. The last two tests that write sessions put a SessionLog on
// top, which adds the separator, the numbering and the rotation.
constexpr wchar_t kSubFolder[] = L"Veltrane\\Veltrane SDK for Windows";

// Deletes depth first, because RemoveDirectoryW takes only an empty folder. A path that does not
// exist is left without an error, so SetUp can call this before anything has been made.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Both entries are listed in a folder; following "." would recurse into the same
            // folder without end.
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                ::DeleteFileW(child.c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(path.c_str());
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadBytes(const std::wstring& path) {
    // Binary mode keeps CR LF as two bytes, which the tests compare. A missing file reads as an
    // empty string.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
        root_ = std::wstring(temp) + L"kiosk-log-test-" + std::to_wstring(::GetCurrentProcessId());
        RemoveTree(root_);
        ASSERT_TRUE(::CreateDirectoryW(root_.c_str(), nullptr));
        wchar_t saved[32767];
        const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", saved, 32767);
        // An unset and an empty APPDATA both give 0 here, so TearDown restores either of them as
        // unset.
        hadAppData_ = n > 0;
        savedAppData_.assign(saved, n);
        ASSERT_TRUE(::SetEnvironmentVariableW(L"APPDATA", root_.c_str()));
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"APPDATA", hadAppData_ ? savedAppData_.c_str() : nullptr);
        RemoveTree(root_);
    }
    // The suffix is added to the whole program name: "Probe.exe" becomes "Probe.exe.log".
    std::wstring LogPath(const std::wstring& exeName) const { return root_ + L"\\" + kSubFolder + L"\\" + exeName + L".log"; }

    std::wstring root_;
    std::wstring savedAppData_;
    bool hadAppData_ = false;
};

TEST_F(LogFileTest, AppendsLinesWithCrLfAndCreatesTheFolders) {
    kiosk::win::LogFile log(L"Probe.exe");
    log.Append(L"first line");
    log.Append(L"");
    log.Append(L"third");
    EXPECT_EQ(ReadBytes(LogPath(L"Probe.exe")), "first line\r\n\r\nthird\r\n");
}

TEST_F(LogFileTest, NamesTheFileAfterThisProgramByDefault) {
    kiosk::win::LogFile log;
    log.Append(L"x");
    // The expected name is that of this test's own executable, so renaming the program means
    // changing it here too.
    EXPECT_EQ(ReadBytes(LogPath(L"log_file_test.exe")), "x\r\n");
}

TEST_F(LogFileTest, RecreatesTheFolderWhenItHasGone) {
    kiosk::win::LogFile log(L"Probe.exe");
    log.Append(L"one");
    RemoveTree(root_ + L"\\Veltrane");
    ASSERT_FALSE(Exists(root_ + L"\\Veltrane"));
    log.Append(L"two");
    // The first line went with the folder, so only the second is in the new file.
    EXPECT_EQ(ReadBytes(LogPath(L"Probe.exe")), "two\r\n");
}

TEST_F(LogFileTest, WritesTheAnsiCodePage) {
    kiosk::win::LogFile log(L"Probe.exe");
    log.Append(L"\u0915 caf\u00e9"); // Devanagari KA is in no single-byte ANSI code page
    const std::string bytes = ReadBytes(LogPath(L"Probe.exe"));
    // These five bytes are plain ASCII, with "?" standing in for the character that cannot be
    // converted. The accented letter after them depends on the code page, so its byte is checked
    // only under 1252, where it is E9.
    EXPECT_EQ(bytes.substr(0, 5), "? caf");
    if (::GetACP() == 1252) {
        EXPECT_EQ(bytes, "? caf\xE9\r\n");
    } else {
        std::cout << "ANSI code page " << ::GetACP() << ": the 1252 byte check is left out\n";
    }
}

TEST_F(LogFileTest, WithoutAppDataNothingIsWritten) {
    // A null value deletes the variable, while an empty string leaves it set but empty. Each round
    // builds a new LogFile, so no path is carried over from the round before.
    const wchar_t* values[] = {nullptr, L""};
    for (const wchar_t* value : values) {
        SCOPED_TRACE(value ? "empty" : "unset");
        ASSERT_TRUE(::SetEnvironmentVariableW(L"APPDATA", value));
        kiosk::win::LogFile log(L"Probe.exe");
        EXPECT_NO_THROW(log.Append(L"lost"));
        EXPECT_FALSE(Exists(root_ + L"\\Veltrane"));
    }
}

TEST_F(LogFileTest, UnwritablePathRaisesWithPathAndReason) {
    const std::wstring blocker = root_ + L"\\blocker";
    // The stream creates the file and closes it at once. With a file at the place of the APPDATA
    // folder, no folder can be made below it.
    std::ofstream(std::filesystem::path(blocker)) << "a file where a folder should be";
    ASSERT_TRUE(::SetEnvironmentVariableW(L"APPDATA", blocker.c_str()));
    kiosk::win::LogFile log(L"Probe.exe");
    try {
        log.Append(L"line");
        FAIL() << "no error";
    } catch (const kiosk::KioskError& e) {
        const std::wstring prefix = L"Cannot write the log file " + blocker + L"\\" + kSubFolder + L"\\Probe.exe.log: ";
        // Only the prefix is compared exactly; the reason after it must be present, on the same
        // line, but its wording is left open.
        EXPECT_EQ(e.message().substr(0, prefix.size()), prefix);
        EXPECT_GT(e.message().size(), prefix.size());
        EXPECT_EQ(e.message().find_first_of(L"\r\n"), std::wstring::npos);
    }
}

// The path is worked out at the first line and kept; only a failure has the next line work it
// out again (here: from an APPDATA that changed in between).
TEST_F(LogFileTest, KeepsThePathUntilAFailure) {
    const std::wstring blocker = root_ + L"\\blocker";
    std::ofstream(std::filesystem::path(blocker)) << "a file where a folder should be";
    const std::wstring other = root_ + L"\\other";
    ASSERT_TRUE(::CreateDirectoryW(other.c_str(), nullptr));

    kiosk::win::LogFile log(L"Probe.exe");
    log.Append(L"one");
    ASSERT_TRUE(::SetEnvironmentVariableW(L"APPDATA", other.c_str()));
    log.Append(L"two"); // no failure: still the first path
    EXPECT_EQ(ReadBytes(LogPath(L"Probe.exe")), "one\r\ntwo\r\n");
    EXPECT_FALSE(Exists(other + L"\\Veltrane"));

    // A second object is needed because the first has already settled on its path. This one fails
    // at its first line, under the blocker, and works out the path anew at the next.
    kiosk::win::LogFile failing(L"Probe.exe");
    ASSERT_TRUE(::SetEnvironmentVariableW(L"APPDATA", blocker.c_str()));
    EXPECT_THROW(failing.Append(L"lost"), kiosk::KioskError);
    ASSERT_TRUE(::SetEnvironmentVariableW(L"APPDATA", other.c_str()));
    failing.Append(L"three");
    // The line that failed is not kept for later: the file holds "three" alone.
    EXPECT_EQ(ReadBytes(other + L"\\" + kSubFolder + L"\\Probe.exe.log"), "three\r\n");
}

// Splits at CR LF without the ends of line; an empty line gives an empty string. For
// "a\r\n\r\nb\r\n" start moves 0, 3, 5, 8 and the result is "a", "" and "b"; 8 is the size, so
// nothing is left over at the end.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "the file does not end with CR LF";
    return lines;
}

TEST_F(LogFileTest, SessionLogsOfTwoProcessesShareTheFile) {
    kiosk::win::LogFile file(L"VeltraneKiosk.exe");
    kiosk::win::Clock clock;
    {
        // The inner block ends the first session before the second begins, so two objects in one
        // process stand for two runs of the program, one after the other.
        kiosk::SessionLog first(file, clock);
        first.SetEnabled(true);
        first.Write(L"Start");
        first.Write(L"Calling");
    }
    kiosk::SessionLog second(file, clock);
    second.SetEnabled(true);
    second.Write(L"Again");

    const std::vector<std::string> lines = Lines(ReadBytes(LogPath(L"VeltraneKiosk.exe")));
    const std::string separator = " ============================= New session ============================= ";
    // Matches the bracketed time whatever its format, as long as it contains four digits in a row.
    const std::string stamp = R"( - \[[^\]]*\d{4}[^\]]*\] )";
    // The separator is written after an empty line, hence the "" before each one, and the second
    // session counts from 00001 again.
    const std::string expected[] = {"", separator, "00001" + stamp + "Start", "00002" + stamp + "Calling",
                                    "", separator, "00001" + stamp + "Again"};
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << i << ": " << lines[i];
}

} // namespace

TEST_F(LogFileTest, RotationRenamesToTheSecondNameReplacingTheOlderOne) {
    kiosk::win::LogFile log(L"Probe.exe");
    EXPECT_EQ(log.Size(), 0u); // no file yet
    kiosk::win::Clock clock;
    kiosk::SessionLog session(log, clock);
    session.SetEnabled(true);
    session.SetSizeLimit(200);
    for (int i = 0; i < 12; ++i) session.Write(L"a line of some length, number " + std::to_wstring(i));
    const std::string current = ReadBytes(LogPath(L"Probe.exe"));
    const std::string old = ReadBytes(root_ + L"\\" + kSubFolder + L"\\Probe.exe.old.log");
    // Each file begins with the separator line; the numbering runs on across them.
    const std::string separator = "\r\n ============================= New session ============================= \r\n";
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the file begins with the separator.
    ASSERT_EQ(current.rfind(separator, 0), 0u) << current;
    ASSERT_EQ(old.rfind(separator, 0), 0u) << old;
    // The older file may pass the limit of 200, but by less than 60 bytes.
    EXPECT_LT(old.size(), 200u + 60u);
    EXPECT_NE(current.find("00012 - ["), std::string::npos);
    EXPECT_EQ(old.find("00012 - ["), std::string::npos);
    // The size is that of the current file alone, without the older one.
    EXPECT_EQ(log.Size(), current.size());
    // Earlier lines went to the older file, which the later rotations replaced.
    EXPECT_EQ(old.find("00001 - ["), std::string::npos);
}
