// The kiosk splits its command line itself (the shell is not loaded for it at every start): the
// split must be the system's own, checked here against CommandLineToArgvW on lines made of the
// characters that matter.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <random>
#include <string>
#include <vector>

#include "kiosk/startup.h"
#include "base/text.h"

namespace {

std::vector<std::wstring> SystemSplit(const std::wstring& line) {
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> args;
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
    ::LocalFree(argv);
    return args;
}

TEST(CommandLine, SplitAsTheSystemSplitsIt) {
    std::vector<std::wstring> lines = {
        L"kiosk.exe -call",
        L"\"C:\\Program Files\\Kiosk\\kiosk.exe\" -hangup",
        L"\"C:\\a b\\kiosk.exe\"-config",
        L"k \"a b\"c d",
        L"k a\\\\b \\\\\"x y\"",
        L"k \\\\\\\"x",
        L"k \"\" \"\"\"\" end",
        L"k \"a\"\"b\" c",
        L"k \"unfinished arg",
        L"  k\t -Call   x ",
    };
    // Random lines over the characters with a meaning (the program's name is always there: an
    // empty line makes the system name the running program instead).
    std::mt19937 random(20261217);
    const wchar_t alphabet[] = {L'a', L' ', L'\t', L'"', L'\\'};
    for (int n = 0; n < 3000; ++n) {
        std::wstring line = n % 2 ? L"\"k\" " : L"k ";
        const int length = static_cast<int>(random() % 14);
        for (int i = 0; i < length; ++i) line += alphabet[random() % 5];
        lines.push_back(line);
    }
    for (const std::wstring& line : lines)
        ASSERT_EQ(kiosk::SplitCommandLine(line), SystemSplit(line)) << kiosk::ToUtf8(line);
}

} // namespace
