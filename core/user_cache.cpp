/*
 * Holds the contacts of an address book in memory and answers questions about their status. Update
 * reads a JSON event and passes each complete contact to AddOrUpdate, which adds it or refreshes
 * the entry with the same identifier. items_ owns the entries in order of arrival, and index_
 * finds them through views of their own ID text, so both must change together. Lookups by
 * identifier use index_, while counts, lists and the random choice walk items_.
 */
#include "user_cache.h"

#include <limits>

#include "json_text.h"
#include "text.h"

namespace kiosk {

namespace {

// Whole text as a 32-bit signed decimal integer (optional sign), or -1.
std::int32_t StatusOfText(const std::wstring& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    // Empty text and a lone sign both end here.
    if (i == text.size()) return -1;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return -1;
        value = value * 10 + (text[i] - L'0');
        // The bound is one above the maximum so that "-2147483648" gets through; "2147483648"
        // passes here too but fails the range check below. Stopping this early also keeps a long
        // run of digits from overflowing value.
        if (value > static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1) return -1;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) return -1;
    return static_cast<std::int32_t>(value);
}

} // namespace

bool TUserCache::Update(const std::wstring& jsonStr) noexcept {
    try {
        auto root = ParseJson(jsonStr);
        if (!root || !root->IsObject()) return false;
        const JsonValue* event = root->Find(L"event");
        if (!event || AsciiLower(event->Text()) != L"onabookupdate") return false;
        const JsonValue* abook = root->Find(L"abook");
        if (!abook || !abook->IsArray()) return false;
        bool merged = false;
        for (const JsonValue& element : abook->items) {
            if (!element.IsObject()) continue;
            const JsonValue* id = element.Find(L"peerId");
            const JsonValue* dn = element.Find(L"peerDn");
            const JsonValue* status = element.Find(L"status");
            // An incomplete contact is skipped: one damaged entry must not hide every later one.
            if (!id || !dn || !status) continue;
            TUserData data;
            data.ID = id->Text();
            data.DN = dn->Text();
            // An unreadable status does not drop the contact: it is stored with -1.
            data.Status = StatusOfText(status->Text());
            AddOrUpdate(std::move(data));
            merged = true;
        }
        // False when the array is empty or held no complete contact.
        return merged;
    } catch (...) {
        // Contacts merged before the exception stay in the cache.
        return false;
    }
}

void TUserCache::AddOrUpdate(TUserData&& data) {
    if (auto found = index_.find(data.ID); found != index_.end()) {
        // Same identifier: only the name and the status can differ, and the key keeps viewing
        // the entry's own, unchanged `ID`.
        found->second->DN = std::move(data.DN);
        found->second->Status = data.Status;
        return;
    }
    // The entry gets its own heap object because the key views its ID: the text must not move when
    // items_ grows.
    auto item = std::make_unique<TUserData>(std::move(data));
    // Indexed first, since push_back takes item away. If emplace throws, neither container has
    // changed.
    const auto key = index_.emplace(std::wstring_view(item->ID), item.get()).first;
    try {
        items_.push_back(std::move(item));
    } catch (...) {
        index_.erase(key); // the list and its index never disagree
        throw;
    }
}

const TUserData* TUserCache::GetUserDataById(const std::wstring& userId) const {
    const auto found = index_.find(std::wstring_view(userId));
    return found == index_.end() ? nullptr : found->second;
}

std::int32_t TUserCache::GetUserStatusById(const std::wstring& userId) const {
    const TUserData* data = GetUserDataById(userId);
    // An unknown identifier gives the same -1 as an unreadable status.
    return data ? data->Status : -1;
}

bool TUserCache::IsOnline(const std::wstring& userId) const {
    return GetUserStatusById(userId) == static_cast<std::int32_t>(TUserStatus::usOnline);
}

std::int32_t TUserCache::GetUserCountByStatus(TUserStatus status) const {
    std::int32_t count = 0;
    for (const auto& item : items_)
        if (item->Status == static_cast<std::int32_t>(status)) ++count;
    return count;
}

std::wstring TUserCache::GetUserByStatusComaText(TUserStatus status) const {
    std::wstring text;
    bool first = true;
    for (const auto& item : items_) {
        if (item->Status != static_cast<std::int32_t>(status)) continue;
        if (!first) text += L", ";
        first = false;
        text += item->ID;
    }
    return text;
}

std::wstring TUserCache::GetRandomOnlineUser(std::wstring& warningMsg, IRandom& random) const {
    std::wstring result;
    random.Reseed();
    const std::int32_t online = GetUserCountByStatus(TUserStatus::usOnline);
    warningMsg += L"Call random by AB: all users=" + Dec(Count()) + L", online=" + Dec(online) + L"\r\n" +
                  L"Online users: " + GetUserByStatusComaText(TUserStatus::usOnline);
    if (online > 0) {
        // n counts the online entries still to pass. With three online and n = 1, the first sets
        // result and leaves 0, the second sets it and leaves -1, and the loop stops with the
        // second.
        int n = random.Below(online);
        for (const auto& item : items_) {
            if (n < 0) break;
            // Identifiers are unique, so an entry's own status is what IsOnline(ID) answers.
            if (item->Status == static_cast<std::int32_t>(TUserStatus::usOnline)) {
                result = item->ID;
                --n;
            }
        }
    }
    // An identifier made only of blanks counts as no operator.
    result = TrimControl(result);
    if (result.empty()) warningMsg += L"\r\nNo available operators";
    return result;
}

} // namespace kiosk
