/*
 * Holds the table that ties each registry value name to the member of TMarkupConfig it fills, and
 * compares two records by walking it. The policy code goes through the same rows by way of
 * SettingFields, and the kind of member in each row decides how its value is read or copied.
 */
#include "settings/setting_fields.h"

#include <type_traits>

namespace kiosk {

namespace {

// bFirstStart has no row because it is worked out during the load and not stored. The load and the
// save spell these names out themselves, so a renamed or added value must be changed there too.
const SettingField kFields[] = {
    {L"Show content", &TMarkupConfig::bShowContent},
    {L"Logo image", &TMarkupConfig::sImageLogo},
    {L"Call image", &TMarkupConfig::sImageCall},
    {L"Calling image", &TMarkupConfig::sImageCalling},
    {L"Reject image", &TMarkupConfig::sImageReject},
    {L"Connecting image", &TMarkupConfig::sImageConnecting},
    {L"Promo video", &TMarkupConfig::sVideo},
    {L"Server", &TMarkupConfig::sServer},
    {L"User", &TMarkupConfig::sUser},
    {L"Password", PasswordMember{&TMarkupConfig::sPassword}},
    {L"Call to type", CallToTypeMember{&TMarkupConfig::iCallToType}},
    {L"Call to", &TMarkupConfig::sCallTo},
    {L"Forced Portrait", &TMarkupConfig::bForcedPortrait},
    {L"Notify manager", &TMarkupConfig::bNotifyManager},
    {L"Manager", &TMarkupConfig::sManager},
    {L"Show chat message", &TMarkupConfig::bShowChat},
    {L"Chat message duration", &TMarkupConfig::iChatDuration},
    {L"Background image", &TMarkupConfig::sImageBackgound},
    {L"Write log", &TMarkupConfig::bWriteLog},
    {L"Continue Calling", &TMarkupConfig::bContinueCalling},
    {L"Invite Duration", &TMarkupConfig::iInviteDuration},
    {L"Attempts count", &TMarkupConfig::iAttemptsCnt},
    {L"Layout", &TMarkupConfig::iLayout},
};

} // namespace

// The span points at a static array, so it stays valid for the whole run.
std::span<const SettingField> SettingFields() { return kFields; }

std::wstring ChangedSettingNames(const TMarkupConfig& before, const TMarkupConfig& after) {
    std::wstring names;
    for (const SettingField& field : kFields) {
        const bool changed = std::visit(
            [&](const auto& m) {
                using M = std::decay_t<decltype(m)>;
                // These two kinds wrap the member pointer in a struct, hence the extra step to
                // reach it.
                if constexpr (std::is_same_v<M, PasswordMember> || std::is_same_v<M, CallToTypeMember>)
                    return before.*(m.member) != after.*(m.member);
                else
                    return before.*m != after.*m;
            },
            field.member);
        // The separator goes before each name except the first, so no trailing comma has to be
        // removed.
        if (changed) names += (names.empty() ? L"" : L", ") + std::wstring(field.name);
    }
    return names;
}

} // namespace kiosk
