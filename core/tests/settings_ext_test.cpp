/*
 * Checks the optional numbers that LoadExtendedSettings reads from beside the main record. A value
 * that is missing or not a proper number gives its default without an error. SaveSettings then
 * writes the main record into the same in-memory registry to show that these numbers survive it,
 * and LogSizeLimitBytes is checked for turning megabytes into bytes.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "settings/settings_ext.h"

using namespace kiosk;
using namespace kiosk::test;

TEST(ExtendedSettings, MissingKeyOrValuesOrWrongTypesGiveTheDefaults) {
    MemoryRegistry none;
    TExtendedConfig c;
    LoadExtendedSettings(none, c);
    EXPECT_EQ(c, TExtendedConfig{});
    EXPECT_EQ(c.iLogSizeLimitMB, 10u);
    EXPECT_EQ(c.iReconnectAfter, 0u);
    EXPECT_EQ(c.iGuardHangTimeout, 60u);
    EXPECT_EQ(c.iEventLog, 1u);
    EXPECT_EQ(c.iChatFromAnyone, 0u); // only known senders' messages are shown

    // Each value exists but is not a four-byte DWORD, and none is converted: the text "5" gives
    // the limit 10, not 5, and the eight-byte 1 gives the timeout 60, not 1.
    MemoryRegistry odd;
    odd.Put(L"Log Size Limit", RegType::Sz, {'5', 0, 0, 0});
    odd.Put(L"Reconnect After", RegType::Dword, {1, 2}); // too short for a number
    odd.Put(L"Guard Hang Timeout", RegType::Qword, {1, 0, 0, 0, 0, 0, 0, 0});
    odd.Put(L"Event Log", RegType::Sz, {'0', 0, 0, 0});
    odd.Put(L"Chat From Anyone", RegType::Sz, {'1', 0, 0, 0});
    TExtendedConfig d;
    LoadExtendedSettings(odd, d);
    EXPECT_EQ(d, TExtendedConfig{});
    EXPECT_EQ(odd.openKeys, 0);
}

// The values are set beside the record (by hand or by policy); storing the record, as the
// configurator's OK does, keeps them.
TEST(ExtendedSettings, StoringTheRecordKeepsThem) {
    // Each number differs from its default, so one lost in the save would come back as the default
    // and fail below. Put leaves no trace in writeOrder, so the 23 entries counted there are the
    // record's own values.
    MemoryRegistry reg;
    reg.Put(L"Log Size Limit", RegType::Dword, DwordValue(0).data);
    reg.Put(L"Reconnect After", RegType::Dword, DwordValue(45).data);
    reg.Put(L"Guard Hang Timeout", RegType::Dword, DwordValue(7).data);
    reg.Put(L"Event Log", RegType::Dword, DwordValue(0).data);
    reg.Put(L"Chat From Anyone", RegType::Dword, DwordValue(1).data);
    FakeProtector protector;
    TMarkupConfig record;
    record.sServer = L"srv";
    ASSERT_TRUE(SaveSettings(reg, protector, record));
    EXPECT_EQ(reg.writeOrder.size(), 23u);

    TExtendedConfig back;
    LoadExtendedSettings(reg, back);
    EXPECT_EQ(back.iLogSizeLimitMB, 0u);
    EXPECT_EQ(back.iReconnectAfter, 45u);
    EXPECT_EQ(back.iGuardHangTimeout, 7u);
    EXPECT_EQ(back.iEventLog, 0u);
    EXPECT_EQ(back.iChatFromAnyone, 1u);
    EXPECT_EQ(reg.openKeys, 0);
}

TEST(ExtendedSettings, LogSizeLimitInBytes) {
    // The product has to be formed in 64 bits: 4096 * 1048576 is 4294967296, one more than 32 bits
    // can hold, and would wrap to 0 there. The last row is the largest limit a DWORD can carry.
    const std::pair<std::uint32_t, std::uint64_t> rows[] = {
        {0, 0}, {1, 1048576}, {10, 10485760}, {4096, 4294967296}, {4294967295u, 4503599626321920}};
    for (const auto& [megabytes, bytes] : rows) {
        TExtendedConfig c;
        c.iLogSizeLimitMB = megabytes;
        EXPECT_EQ(LogSizeLimitBytes(c), bytes) << megabytes;
    }
    EXPECT_EQ(LogSizeLimitBytes(TExtendedConfig{}), 10485760u);
}
