// The process's way out: after the loop, a restart starts the program anew; a new process that
// cannot be started is logged, and this process goes on to its orderly end all the same.
#include "system/app_exit.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/text.h"

namespace {

using kiosk::win::AppExit;

// Requests post WM_QUIT to this thread; taken off again so that nothing else sees it.
void DropQuit() {
    // The filter takes WM_QUIT alone and leaves other messages queued. It repeats until none is
    // left, as one row can make two requests.
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// A full path, so that the program started does not depend on the search path or the current
// folder.
std::wstring SystemProgram(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, n) + L"\\" + name;
}

std::string Utf8(const std::wstring& text) { return kiosk::ToUtf8(text); }

TEST(AppExit, FinishRestartStartsTheProgramOnlyAfterARestartRequest) {
    // A console program of the system that ends by itself when started without arguments.
    const std::wstring program = SystemProgram(L"hostname.exe");
    ASSERT_TRUE(kiosk::win::FileExists(program)) << Utf8(program);
    // A termination wins over a restart in either order, so only the row with a restart alone
    // starts the program.
    const struct {
        const char* title;
        std::vector<AppExit::Kind> requests;
        bool started;
    } rows[] = {
        {"nothing asked", {}, false},
        {"terminate", {AppExit::Kind::Terminate}, false},
        {"restart", {AppExit::Kind::Restart}, true},
        {"restart, then terminate", {AppExit::Kind::Restart, AppExit::Kind::Terminate}, false},
        {"terminate, then restart", {AppExit::Kind::Terminate, AppExit::Kind::Restart}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        // A new object for each row, since an earlier row's requests would otherwise still count.
        AppExit exit;
        for (AppExit::Kind kind : row.requests) kind == AppExit::Kind::Restart ? exit.Restart() : exit.Terminate();
        DropQuit();
        std::vector<std::wstring> lines;
        EXPECT_EQ(exit.FinishRestart(program, [&](const std::wstring& line) { lines.push_back(line); }), row.started);
        // Nothing is logged in the rows that start nothing either: a restart that was not asked
        // for is no failure.
        EXPECT_TRUE(lines.empty()) << Utf8(lines.empty() ? L"" : lines.front());
    }
}

TEST(AppExit, ARestartWhoseProgramCannotStartIsLoggedAndEndsInOrder) {
    // The folder of the running test exists, so the first row fails for want of the file alone and
    // the second for want of its folder.
    const std::wstring self = kiosk::win::ModulePath();
    const std::wstring folder = self.substr(0, self.find_last_of(L'\\'));
    const struct {
        const char* title;
        std::wstring path;
    } rows[] = {
        {"program removed since this one started", folder + L"\\removed-kiosk.exe"},
        {"its folder removed too", folder + L"\\removed folder\\VeltraneKiosk.exe"},
        {"own path unknown", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        AppExit exit;
        exit.Restart();
        DropQuit();
        std::vector<std::wstring> lines;
        // Begins as true, so that the false expected below can only come from the call.
        bool started = true;
        EXPECT_NO_THROW(started = exit.FinishRestart(row.path, [&](const std::wstring& line) { lines.push_back(line); }));
        EXPECT_FALSE(started);
        ASSERT_EQ(lines.size(), 1u);
        // With no path there is nothing to try, so the line is complete in itself and carries no
        // reason from the system.
        if (row.path.empty()) {
            EXPECT_EQ(lines[0], L"Restart failed: Cannot find the program's own file");
            continue;
        }
        const std::wstring expected = L"Restart failed: Cannot start " + row.path + L": ";
        // Only the start is compared, because the system's own text can differ with the Windows
        // language; the next check asks merely that something follows it.
        EXPECT_EQ(lines[0].substr(0, expected.size()), expected) << Utf8(lines[0]);
        EXPECT_GT(lines[0].size(), expected.size()) << "the system's reason follows";
    }
}

TEST(AppExit, ALogThatFailsDoesNotStopTheEnd) {
    AppExit exit;
    exit.Restart();
    DropQuit();
    bool started = true;
    // The start fails and so calls the log, which throws. The exception must stay inside
    // FinishRestart, and the result must still say that nothing was started.
    EXPECT_NO_THROW(started = exit.FinishRestart(L"C:\\no such folder\\VeltraneKiosk.exe",
                                                 [](const std::wstring&) { throw std::runtime_error("disk full"); }));
    EXPECT_FALSE(started);
}

} // namespace
