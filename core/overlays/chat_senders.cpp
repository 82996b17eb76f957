#include "overlays/chat_senders.h"

#include <vector>

#include "base/text.h"

namespace kiosk {

namespace {

// The accounts the settings name, as the kiosk would call or write to them (blank entries name nobody).
std::vector<std::wstring> ConfiguredAccounts(const KnownChatSenders& known) {
    const TMarkupConfig& c = known.config;
    std::vector<std::wstring> names;
    switch (c.iCallToType) {
    case ctUser: names.push_back(c.sCallTo); break;
    case ctUsersList: names = SplitCommaText(c.sCallTo); break;
    default: break; // the address-book rule names no account of its own
    }
    names.push_back(c.sManager); // known whether or not notices go to it
    std::vector<std::wstring> accounts;
    for (const std::wstring& name : names) {
        const std::wstring trimmed = TrimControl(name);
        if (trimmed.empty()) continue;
        accounts.push_back(TrimControl(known.completeUserId ? known.completeUserId(trimmed) : trimmed));
    }
    return accounts;
}

} // namespace

bool IsKnownChatSender(const std::wstring& peerId, const KnownChatSenders& known) {
    if (peerId.empty()) return false;
    if (!known.callPeer.empty() && peerId == known.callPeer) return true;
    for (const std::wstring& account : ConfiguredAccounts(known))
        if (peerId == account) return true;
    return known.inAddressBook && known.inAddressBook(peerId);
}

} // namespace kiosk
