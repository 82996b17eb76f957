#pragma once
// Whose chat messages reach the public screen: only those of accounts this kiosk knows. Anyone who
// learns the kiosk's user ID can send it a chat, and a lobby screen must not show a stranger's text.
#include <functional>
#include <string>

#include "settings/settings.h"

namespace kiosk {

// What the kiosk knows about accounts when a message arrives.
struct KnownChatSenders {
    const TMarkupConfig& config; // "Call to" (by its rule) and the manager
    // Completes a bare user name with the logged-in account's server, as the kiosk does before it
    // calls or writes to a configured account.
    std::function<std::wstring(const std::wstring&)> completeUserId;
    // True when the full identifier is an entry of the address book.
    std::function<bool(const std::wstring&)> inAddressBook;
    // The peer of the current call, or else of the last one, incoming calls included ("" before
    // the first call).
    std::wstring callPeer;
};

// True when `peerId` is one of the accounts above. Identifiers are compared exactly, letter case
// included; configured names are completed first, so "op1" stands for "op1@server" once logged in.
// An empty sender is nobody.
bool IsKnownChatSender(const std::wstring& peerId, const KnownChatSenders& known);

// What ends the log line of a message that is not shown.
inline constexpr wchar_t kChatNotShownSuffix[] = L" (not shown: the sender is not known to this kiosk)";

} // namespace kiosk
