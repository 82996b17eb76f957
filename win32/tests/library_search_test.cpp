// The programs' first step: a library planted in the working folder is loaded by name before it and
// never after (on Windows; see below), and a program looked up by name (SearchPath) is found in the
// system folder before the working folder; the system's libraries are still found by name.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/files.h"
#include "base/system_library.h"

namespace {

constexpr wchar_t kPlantedName[] = L"kiosk_planted_probe.dll"; // in no folder but the working one

bool UnderWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, n);
}

std::wstring Found(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const DWORD n = ::SearchPathW(nullptr, name, nullptr, MAX_PATH, path, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& head) {
    return text.size() >= head.size() && ::CompareStringOrdinal(text.c_str(), static_cast<int>(head.size()), head.c_str(),
                                                                 static_cast<int>(head.size()), TRUE) == CSTR_EQUAL;
}

// One process, one order: the step cannot be undone (PERMANENT), so "before" comes first.
TEST(LibrarySearch, WorkingFolderBeforeAndAfterTheFirstStep) {
    const std::wstring source = kiosk::win::EnvironmentVariable(L"KIOSK_TEST_PLANTED_DLL");
    ASSERT_FALSE(source.empty()) << "KIOSK_TEST_PLANTED_DLL names the library to plant";
    wchar_t temp[MAX_PATH];
    const DWORD tn = ::GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp, tn) + L"kiosk-library-search-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring planted = folder + L"\\" + kPlantedName;
    // A program of the system's, planted under its own name: which one does SearchPath find?
    const std::wstring plantedProgram = folder + L"\\notepad.exe";
    ASSERT_TRUE(::CopyFileW(source.c_str(), planted.c_str(), FALSE)) << ::GetLastError();
    ASSERT_TRUE(::CopyFileW(source.c_str(), plantedProgram.c_str(), FALSE)) << ::GetLastError();
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));

    // Before: the working folder is searched, and ahead of the system folder.
    HMODULE before = ::LoadLibraryW(kPlantedName);
    ASSERT_NE(before, nullptr) << "the planted library must load before the search is changed";
    ::FreeLibrary(before);
    ASSERT_TRUE(StartsWithNoCase(Found(L"notepad.exe"), folder)) << "found: " << Found(L"notepad.exe").size();

    kiosk::win::TakeWorkingFolderOutOfLibrarySearch();

    // After: SearchPath finds the system's program first (safe search mode).
    const std::wstring after = Found(L"notepad.exe");
    EXPECT_TRUE(StartsWithNoCase(after, SystemFolder()) || !StartsWithNoCase(after, folder))
        << "still found in the working folder";
    // The system's libraries that the programs load by name are still found.
    for (const wchar_t* name : {L"gdiplus.dll", L"comctl32.dll", L"bcrypt.dll", L"shell32.dll"}) {
        HMODULE system = ::LoadLibraryW(name);
        EXPECT_NE(system, nullptr) << "a system library by name";
        if (system) ::FreeLibrary(system);
    }
    // Windows takes the working folder out of LoadLibrary's search for SetDllDirectoryW(L"");
    // Wine 8 keeps searching it, so there this part cannot be shown.
    HMODULE plantedAfter = ::LoadLibraryW(kPlantedName);
    const bool loaded = plantedAfter != nullptr;
    if (plantedAfter) ::FreeLibrary(plantedAfter);

    ::SetCurrentDirectoryW(temp);
    ::DeleteFileW(planted.c_str());
    ::DeleteFileW(plantedProgram.c_str());
    ::RemoveDirectoryW(folder.c_str());
    if (UnderWine()) {
        // The checks above ran; this one is Windows' own behaviour.
        std::printf("note: under Wine the working folder stays in LoadLibrary's search (loaded after: %s); "
                    "not checked here\n", loaded ? "yes" : "no");
        return;
    }
    EXPECT_FALSE(loaded) << "loaded from the working folder after the search was changed";
}

} // namespace
