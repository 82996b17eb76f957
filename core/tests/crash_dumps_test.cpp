/*
 * Checks the text side of crash dumps: how a dump file name is built and recognised, which old
 * dumps are picked for deletion, and what the log line says. Everything runs on strings in memory,
 * so no dump or folder is needed.
 */
#include <gtest/gtest.h>

#include "guard/crash_dumps.h"

using namespace kiosk;

TEST(CrashDumps, NamesSortByTimeAndAreRecognised) {
    const std::wstring a = DumpFileName(L"VeltraneKiosk", {2026, 12, 16, 9, 5, 7, 42}, 1234);
    // Fixed-width, zero-padded time fields make text order equal time order: "090507" sorts before
    // "100000", while an unpadded "9" would sort after "10". The last number is not padded and
    // only matters when the times are equal.
    const std::wstring b = DumpFileName(L"VeltraneKiosk", {2026, 12, 16, 10, 0, 0, 0}, 99);
    EXPECT_EQ(a, L"VeltraneKiosk-20261216-090507-042-1234.dmp");
    EXPECT_LT(a, b);
    const struct {
        const wchar_t* name;
        bool dump;
    } rows[] = {
        {L"VeltraneKiosk-20261216-090507-042-1234.dmp", true},
        {L"VeltraneKiosk-20261216-090507-042-1.dmp", true},
        {L"VeltraneKiosk-20261216-090507-042-.dmp", false},
        {L"VeltraneKiosk-2026121-0905070-042-1234.dmp", false},
        {L"VeltraneKiosk-20261216-090507-042-1234.txt", false},
        {L"Other-20261216-090507-042-1234.dmp", false},
        {L"notes.dmp", false},
    };
    for (const auto& row : rows) EXPECT_EQ(IsDumpFileName(L"VeltraneKiosk", row.name), row.dump) << row.name;
}

TEST(CrashDumps, TheNewestFourStaySoThatFiveRemainWithTheNewOne) {
    std::vector<std::wstring> names;
    // Given out of order on purpose. Minutes 9, 8, 7 and 5 are the newest four, so 1 and 3 go,
    // oldest first, and readme.txt is neither counted nor deleted.
    for (int minute : {7, 3, 9, 1, 5, 8}) names.push_back(DumpFileName(L"K", {2026, 1, 2, 3, minute, 0, 0}, 10));
    names.push_back(L"readme.txt");
    const auto gone = DumpsToDelete(L"K", names);
    EXPECT_EQ(gone, (std::vector<std::wstring>{DumpFileName(L"K", {2026, 1, 2, 3, 1, 0, 0}, 10),
                                               DumpFileName(L"K", {2026, 1, 2, 3, 3, 0, 0}, 10)}));
    EXPECT_TRUE(DumpsToDelete(L"K", {names[0], names[1], names[2], names[3]}).empty());
    EXPECT_EQ(DumpsToDelete(L"K", {names[0], names[1], names[2], names[3], names[4]}).size(), 1u);
}

TEST(CrashDumps, LogLine) {
    EXPECT_EQ(CrashLogLine(0xC0000005u, L"C:\\d\\K-1.dmp", L""),
              L"Unhandled exception 0xC0000005; crash dump written to C:\\d\\K-1.dmp");
    EXPECT_EQ(CrashLogLine(0xE06D7363u, L"", L"Access is denied."),
              L"Unhandled exception 0xE06D7363; no crash dump written: Access is denied.");
}
