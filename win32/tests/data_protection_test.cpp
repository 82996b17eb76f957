// Password protection for the current user, over the real data protection of the prefix.
#include "system/data_protection.h"

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Utf16(const std::wstring& text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    return Bytes(p, p + text.size() * sizeof(wchar_t));
}

class DataProtectionTest : public ::testing::TestWithParam<std::wstring> {
protected:
    kiosk::win::DataProtection protector_;
};

TEST_P(DataProtectionTest, RoundTripsAndHidesThePlainBytes) {
    const std::wstring secret = GetParam();
    const Bytes protectedData = protector_.Protect(secret);
    const Bytes plain = Utf16(secret);
    EXPECT_GT(protectedData.size(), plain.size());
    if (!plain.empty()) {
        EXPECT_EQ(std::search(protectedData.begin(), protectedData.end(), plain.begin(), plain.end()),
                  protectedData.end());
    }
    EXPECT_EQ(protector_.Unprotect(protectedData), secret);
}

INSTANTIATE_TEST_SUITE_P(Texts, DataProtectionTest,
                         ::testing::Values(std::wstring(), std::wstring(L"geheim"),
                                           std::wstring(L"P\u00e4ss w\u00f6rd \u2713 \u5bc6\u7801 \U0001F511"),
                                           std::wstring(3000, L'x')));

TEST(DataProtection, DamagedOrForeignDataGivesNothing) {
    kiosk::win::DataProtection protector;
    // Damage in the encrypted data and in its signature at the end; Wine does not check the
    // descriptive header of the blob, so a change there would go unnoticed here.
    Bytes damagedCipher = protector.Protect(L"geheim");
    damagedCipher[damagedCipher.size() - 40] ^= 0x5A;
    Bytes damagedSignature = protector.Protect(L"geheim");
    damagedSignature.back() ^= 0x01;
    Bytes truncated = protector.Protect(L"geheim");
    truncated.resize(truncated.size() - 8);
    const Bytes cases[] = {damagedCipher, damagedSignature, truncated, Utf16(L"geheim"), Bytes{}};
    for (const Bytes& data : cases) {
        SCOPED_TRACE(testing::Message() << data.size() << " bytes");
        EXPECT_FALSE(protector.Unprotect(data).has_value());
    }
}

// Data protected elsewhere with the terminating NUL, or with an odd byte count.
TEST(DataProtection, TrailingNulsAreDroppedAndOddLengthsRefused) {
    auto protectRaw = [](const Bytes& bytes) {
        DATA_BLOB in{static_cast<DWORD>(bytes.size()), const_cast<BYTE*>(bytes.data())};
        DATA_BLOB out{};
        EXPECT_TRUE(::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
        Bytes result(out.pbData, out.pbData + out.cbData);
        ::LocalFree(out.pbData);
        return result;
    };
    kiosk::win::DataProtection protector;
    EXPECT_EQ(protector.Unprotect(protectRaw(Utf16(std::wstring(L"geheim\0", 7)))), L"geheim");
    Bytes odd = Utf16(L"geheim");
    odd.push_back(0x41);
    EXPECT_FALSE(protector.Unprotect(protectRaw(odd)).has_value());
}

} // namespace
