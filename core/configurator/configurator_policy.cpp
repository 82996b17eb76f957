// Which of the configurator's controls the organisation's policies hold (configurator.h).
#include <algorithm>

#include "configurator/configurator.h"

namespace kiosk {

// Plain linear searches: the lists hold a handful of entries, and a repeated one would not change
// the answer.
bool PolicyHeldControls::Holds(CfgText field) const { return std::ranges::find(texts, field) != texts.end(); }
bool PolicyHeldControls::Holds(FileRow row) const { return std::ranges::find(fileRows, row) != fileRows.end(); }

// Each name must be the stored value's own name, since IsLocked is asked with exactly that text. A
// value that is not locked adds nothing, so without locks all four lists stay empty and Any() is
// false.
PolicyHeldControls ControlsHeldByPolicy(const PolicyLocks& locks) {
    PolicyHeldControls held;
    auto text = [&](const wchar_t* name, std::initializer_list<CfgText> fields) {
        if (locks.IsLocked(name)) held.texts.insert(held.texts.end(), fields);
    };
    auto check = [&](const wchar_t* name, CfgCheck box) {
        if (locks.IsLocked(name)) held.checks.push_back(box);
    };
    text(L"Server", {CfgText::Server});
    text(L"User", {CfgText::User});
    // The file rows, by the stored value each one edits.
    const std::pair<const wchar_t*, FileRow> rows[] = {
        {L"Logo image", FileRow::Logo},           {L"Call image", FileRow::Call},
        {L"Calling image", FileRow::Calling},     {L"Reject image", FileRow::Reject},
        {L"Connecting image", FileRow::Connecting}, {L"Background image", FileRow::Background},
        {L"Promo video", FileRow::Video},
    };
    // A locked row goes into both lists so that both Holds overloads answer for it: a lock on
    // "Promo video" adds FileRow::Video for the buttons and, through FileRowOf, that row's edit.
    for (const auto& [name, row] : rows) {
        if (!locks.IsLocked(name)) continue;
        held.fileRows.push_back(row);
        held.texts.push_back(FileRowOf(row).edit);
    }
    if (locks.IsLocked(L"Call to type")) held.radios.push_back(CfgRadio::CallTo);
    // One stored value holds both fields whatever "Call to type" says, as the type has a lock of
    // its own.
    text(L"Call to", {CfgText::CallUserID, CfgText::CallUserIDList});
    check(L"Forced Portrait", CfgCheck::ForcedPortrait);
    check(L"Notify manager", CfgCheck::NotifyManager);
    text(L"Manager", {CfgText::Manager});
    check(L"Show chat message", CfgCheck::ShowChatMessages);
    text(L"Chat message duration", {CfgText::ChatDuration});
    check(L"Write log", CfgCheck::WriteLog);
    if (locks.IsLocked(L"Layout")) held.radios.push_back(CfgRadio::Layout);
    return held;
}

} // namespace kiosk
