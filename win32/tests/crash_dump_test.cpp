// The crash handler in a real process: this test program starts itself as a child that installs
// the handler and crashes; the parent checks the exit code, the dump, the pruning and the log line.
#include "system/crash_dump.h"
#include "guard/crash_dumps.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The initializer of g_child runs at start-up in both processes, and the folder variable tells
// them apart: unset, it does nothing and the tests run; set, it installs the handler and crashes
// before main. RunChild sets both variables, starts the same executable and clears them again, so
// that they reach the child alone. The fixture's folder is the meeting point: the child leaves its
// dump and log line there and the parent reads them back.
constexpr wchar_t kChildFolderVariable[] = L"KIOSK_CRASH_CHILD_FOLDER";
constexpr wchar_t kChildKindVariable[] = L"KIOSK_CRASH_CHILD_KIND";

std::wstring Variable(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD n = ::GetEnvironmentVariableW(name, value, 1024);
    // An unset or empty variable gives 0, and one too long for the buffer gives the size it needs,
    // above 1024; both come back as an empty string.
    return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// In the child, before the tests' main: install the handler and crash.
const bool g_child = [] {
    const std::wstring folder = Variable(kChildFolderVariable);
    if (folder.empty()) return false;
    kiosk::win::InstallCrashHandler(folder, L"CrashChild");
    kiosk::win::SetCrashLogger([folder](const std::wstring& line) {
        // The temporary stream closes at the end of the statement, so the line is written out
        // before the logger returns. No newline is added, so the parent can compare the whole
        // file.
        std::wofstream(std::filesystem::path(folder + L"\\crash.log")) << line;
    });
    if (Variable(kChildKindVariable) == L"throw") throw 42; // reaches std::terminate
    *static_cast<volatile int*>(nullptr) = 1;
    return true;
}();

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

DWORD RunChild(const std::wstring& folder, const std::wstring& kind) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ::SetEnvironmentVariableW(kChildFolderVariable, folder.c_str());
    ::SetEnvironmentVariableW(kChildKindVariable, kind.c_str());
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // With a null environment the child inherits a copy of the parent's, so the variables must be
    // set before this call and can be cleared right after it.
    const BOOL ok = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    ::SetEnvironmentVariableW(kChildFolderVariable, nullptr);
    ::SetEnvironmentVariableW(kChildKindVariable, nullptr);
    if (!ok) return 0;
    ::WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return code;
}

class CrashDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        folder_ = std::filesystem::path(temp) / (L"kiosk-crash-test-" + std::to_wstring(::GetCurrentProcessId()));
        std::filesystem::remove_all(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::vector<std::wstring> Dumps() const {
        std::vector<std::wstring> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().extension() == L".dmp") names.push_back(entry.path().filename().wstring());
        // A directory is listed in no promised order; the tests index into the names by position.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path folder_;
};

} // namespace

TEST_F(CrashDumpTest, AccessViolationWritesADumpKeepsFiveLogsAndExitsWithTheCode) {
    std::filesystem::create_directories(folder_);
    std::vector<std::wstring> old;
    for (int day = 1; day <= 6; ++day) {
        old.push_back(kiosk::DumpFileName(L"CrashChild", {2000, 1, day, 0, 0, 0, 0}, 7));
        std::ofstream(folder_ / old.back()) << "old";
    }
    std::ofstream(folder_ / L"notes.dmp") << "not ours";

    EXPECT_EQ(RunChild(folder_.wstring(), L"null"), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));

    const auto dumps = Dumps();
    ASSERT_EQ(dumps.size(), 6u); // four old ones, the new one, and the file that is not ours
    // Six old dumps and the new one make seven, of which five stay: old[0] and old[1] go, old[2]
    // to old[5] become dumps[0] to dumps[3], and the new one is dumps[4].
    EXPECT_EQ(dumps[0], old[2]);  // the two oldest went
    EXPECT_EQ(dumps[3], old[5]);
    const std::wstring fresh = dumps[4];
    EXPECT_TRUE(kiosk::IsDumpFileName(L"CrashChild", fresh)) << fresh;
    EXPECT_EQ(dumps[5], L"notes.dmp");
    const std::string bytes = ReadBytes(folder_ / fresh);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(0, 4), "MDMP");
    const std::string log = ReadBytes(folder_ / L"crash.log");
    const std::wstring expected = L"Unhandled exception 0xC0000005; crash dump written to " + (folder_ / fresh).wstring();
    EXPECT_EQ(log, std::string(expected.begin(), expected.end()));
}

TEST_F(CrashDumpTest, AnUncaughtCppExceptionIsDumpedToo) {
    // SetUp only removes the folder and this test does not create it, so listing the dumps below
    // also needs the child to have made it.
    EXPECT_EQ(RunChild(folder_.wstring(), L"throw"), kiosk::win::kUncaughtCppExceptionCode);
    ASSERT_EQ(Dumps().size(), 1u);
    EXPECT_NE(ReadBytes(folder_ / L"crash.log").find("Unhandled exception 0xE0C0DE01; crash dump written to "),
              std::string::npos);
}
