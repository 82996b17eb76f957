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

    MemoryRegistry odd;
    odd.Put(L"Log Size Limit", RegType::Sz, {'5', 0, 0, 0});
    odd.Put(L"Reconnect After", RegType::Dword, {1, 2}); // too short for a number
    odd.Put(L"Guard Hang Timeout", RegType::Qword, {1, 0, 0, 0, 0, 0, 0, 0});
    TExtendedConfig d;
    LoadExtendedSettings(odd, d);
    EXPECT_EQ(d, TExtendedConfig{});
    EXPECT_EQ(odd.openKeys, 0);
}

TEST(ExtendedSettings, RoundTripLeavesTheRecordAndItsOrderAlone) {
    MemoryRegistry reg;
    FakeProtector protector;
    TMarkupConfig record;
    record.sServer = L"srv";
    record.iInviteDuration = 17;
    SaveSettings(reg, protector, record);
    const auto recordWrites = reg.writeOrder;
    ASSERT_EQ(recordWrites.size(), 23u);

    TExtendedConfig ext;
    ext.iLogSizeLimitMB = 0;
    ext.iReconnectAfter = 45;
    ext.iGuardHangTimeout = 7;
    SaveExtendedSettings(reg, ext);
    EXPECT_EQ(std::vector<std::wstring>(reg.writeOrder.begin() + 23, reg.writeOrder.end()),
              (std::vector<std::wstring>{L"Log Size Limit", L"Reconnect After", L"Guard Hang Timeout"}));

    TExtendedConfig back;
    LoadExtendedSettings(reg, back);
    EXPECT_EQ(back, ext);
    TMarkupConfig loaded;
    LoadSettings(reg, protector, loaded);
    EXPECT_EQ(loaded.sServer, L"srv");
    EXPECT_EQ(loaded.iInviteDuration, 17);
    EXPECT_EQ(LogSizeLimitBytes(ext), 0u);
    EXPECT_EQ(LogSizeLimitBytes(TExtendedConfig{}), 10u * 1024 * 1024);
}

TEST(ExtendedSettings, AFailedWriteIsReported) {
    MemoryRegistry reg;
    reg.failSetOf = L"Reconnect After";
    EXPECT_THROW(SaveExtendedSettings(reg, TExtendedConfig{}), KioskError);
    MemoryRegistry locked;
    locked.canCreate = false;
    EXPECT_NO_THROW(SaveExtendedSettings(locked, TExtendedConfig{}));
    EXPECT_TRUE(locked.values.empty());
}
