// Files, paths and the environment (base/files.h). The file check: a link counts by its target,
// so a link whose target has gone is no file (GetFileAttributesW describes the link itself and
// would call it present), and a folder is no file.
#include "base/files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using kiosk::win::FileExists;

std::wstring TempFolder() {
    wchar_t base[MAX_PATH];
    const DWORD n = ::GetTempPathW(MAX_PATH, base);
    std::wstring folder = std::wstring(base, n) + L"kiosk-file-check-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void WriteFile(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, "PNG", 3, &written, nullptr);
    ::CloseHandle(file);
}

// Whether a Windows symbolic link (a reparse point) stands at `path`, whatever its target.
bool IsSymbolicLink(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Makes a symbolic link, unprivileged where the system allows it. True when the link exists.
bool MakeSymbolicLink(const std::wstring& link, const std::wstring& target, bool folder) {
    const DWORD kind = folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    constexpr DWORD kUnprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), kind | kUnprivileged))
        ::CreateSymbolicLinkW(link.c_str(), target.c_str(), kind);
    // Checked by looking: Wine 8 answers success and makes nothing.
    return IsSymbolicLink(link);
}

class FileCheck : public ::testing::Test {
protected:
    void SetUp() override { folder_ = TempFolder(); }
    void TearDown() override {
        for (const wchar_t* name : {L"link.png", L"target.png", L"file.png"}) ::DeleteFileW(Path(name).c_str());
        for (const wchar_t* name : {L"folder-link", L"folder.png", L"folder"}) ::RemoveDirectoryW(Path(name).c_str());
        ::RemoveDirectoryW(folder_.c_str());
    }
    std::wstring Path(const wchar_t* name) const { return folder_ + L"\\" + name; }
    std::wstring folder_;
};

TEST_F(FileCheck, FilesArePresentFoldersAndMissingPathsAreNot) {
    WriteFile(Path(L"file.png"));
    ::CreateDirectoryW(Path(L"folder.png").c_str(), nullptr);
    const struct {
        std::wstring path;
        bool present;
    } rows[] = {
        {Path(L"file.png"), true},
        {Path(L"folder.png"), false},          // a folder named like a picture is no picture
        {Path(L"missing.png"), false},
        {Path(L"missing\\file.png"), false},   // inside a folder that does not exist
        {Path(L"file.png\\inner.png"), false}, // below a file
        {L"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FileExists(row.path), row.present) << std::string(row.path.begin(), row.path.end());
}

TEST_F(FileCheck, AFileOpenElsewhereWithoutSharingStillCounts) {
    WriteFile(Path(L"file.png"));
    HANDLE locked = ::CreateFileW(Path(L"file.png").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    // Asking for attributes only needs no share with the holder; a check that opened it for
    // reading would call a picture that another program holds missing.
    EXPECT_TRUE(FileExists(Path(L"file.png")));
    ::CloseHandle(locked);
}

TEST_F(FileCheck, ASymbolicLinkCountsByItsTargetAndADanglingOneIsNoFile) {
    WriteFile(Path(L"target.png"));
    if (!MakeSymbolicLink(Path(L"link.png"), Path(L"target.png"), false))
        GTEST_SKIP() << "no symbolic link can be made here (Wine 8: CreateSymbolicLinkW answers success and makes "
                        "nothing; FSCTL_SET_REPARSE_POINT is not supported). Wine's own links are covered by "
                        "UnixLinks.";
    EXPECT_TRUE(FileExists(Path(L"link.png")));
    ASSERT_TRUE(::DeleteFileW(Path(L"target.png").c_str()));
    EXPECT_TRUE(IsSymbolicLink(Path(L"link.png"))); // the link itself is still there
    EXPECT_FALSE(FileExists(Path(L"link.png")));

    ::CreateDirectoryW(Path(L"folder").c_str(), nullptr);
    ASSERT_TRUE(MakeSymbolicLink(Path(L"folder-link"), Path(L"folder"), true));
    EXPECT_FALSE(FileExists(Path(L"folder-link")));
}

// Under Wine a link on the disk is a Unix symbolic link, which Windows programs cannot make;
// the test's fixture makes them (win32/tests/make_unix_links.cmake) and names their folder in
// KIOSK_TEST_UNIX_LINKS.
TEST(UnixLinks, ALinkCountsByItsTargetAndADanglingOneIsNoFile) {
    const std::wstring base = kiosk::win::EnvironmentVariable(L"KIOSK_TEST_UNIX_LINKS");
    if (base.empty()) GTEST_SKIP() << "KIOSK_TEST_UNIX_LINKS is not set (the Wine run's fixture sets it)";
    const struct {
        const wchar_t* name;
        bool present;
    } rows[] = {
        {L"file.png", true},        // a plain file, to show the folder is the one made
        {L"folder", false},         // a plain folder
        {L"missing.png", false},    // nothing at all
        {L"to-file.png", true},     // -> file.png
        {L"dangling.png", false},   // -> missing.png
        {L"to-folder.png", false},  // -> folder
        {L"chain.png", true},       // -> to-file.png -> file.png
        {L"chain-gone.png", false}, // -> dangling.png -> missing.png
    };
    for (const auto& row : rows)
        EXPECT_EQ(FileExists(base + L"\\" + row.name), row.present)
            << std::string(row.name, row.name + wcslen(row.name));
}

// The values are read into a buffer that grows: lengths around its first size and far beyond it.
TEST(EnvironmentVariable, ReadsValuesOfEveryLengthAndNothingForUnsetOrEmpty) {
    constexpr wchar_t kName[] = L"KIOSK_FILES_TEST_VALUE";
    for (const size_t length : {size_t{1}, size_t{62}, size_t{63}, size_t{64}, size_t{65}, size_t{127}, size_t{128},
                                size_t{4000}, size_t{32000}}) {
        std::wstring value(length, L'x');
        for (size_t i = 0; i < length; ++i) value[i] = static_cast<wchar_t>(L'a' + i % 26);
        value.back() = L'\u00e9'; // the last character is not cut off
        ASSERT_TRUE(::SetEnvironmentVariableW(kName, value.c_str()));
        EXPECT_EQ(kiosk::win::EnvironmentVariable(kName), value) << "length " << length;
    }
    ASSERT_TRUE(::SetEnvironmentVariableW(kName, L""));
    EXPECT_EQ(kiosk::win::EnvironmentVariable(kName), L"");
    ASSERT_TRUE(::SetEnvironmentVariableW(kName, nullptr));
    EXPECT_EQ(kiosk::win::EnvironmentVariable(kName), L"");
}

TEST(ModulePath, NamesThisProgramsFileInFull) {
    const std::wstring path = kiosk::win::ModulePath();
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path[1], L':') << "a full path with its drive";
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(kiosk::win::ModuleFileName(), L"files_test.exe");
    EXPECT_EQ(path.substr(path.size() - std::wstring(L"\\files_test.exe").size()), L"\\files_test.exe");
}

} // namespace
