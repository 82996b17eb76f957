#pragma once
// An address-book payload read the plain way, through the document model (ParseJson): the
// reference that TUserCache::Update, which reads the parser's events without a tree, must agree
// with. Shared by the unit tests and the address-book fuzz target.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "base/text.h"

namespace kiosk::test {

struct ModelContact {
    std::wstring id, dn;
    std::int32_t status = 0;
    bool operator==(const ModelContact&) const = default;
};

// The whole text as a 32-bit signed decimal integer with an optional sign, or -1.
inline std::int32_t ModelStatus(const std::wstring& text) {
    std::wstring digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == L'+' || digits[0] == L'-')) {
        negative = digits[0] == L'-';
        digits.erase(0, 1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return -1;
    digits.erase(0, std::min(digits.find_first_not_of(L'0'), digits.size() - 1));
    if (digits.size() > 10) return -1;
    const long long value = (negative ? -1 : 1) * std::stoll(digits);
    return value < INT32_MIN || value > INT32_MAX ? -1 : static_cast<std::int32_t>(value);
}

// The complete contacts of an address-book update in document order, or nothing when the text is
// no address-book update (not JSON, not an object, another event, no array).
inline std::optional<std::vector<ModelContact>> ModelContacts(const std::wstring& payload) {
    const auto root = ParseJson(payload);
    if (!root || !root->IsObject()) return std::nullopt;
    const JsonValue* event = root->Find(L"event");
    const JsonValue* abook = root->Find(L"abook");
    if (!event || AsciiLower(event->Text()) != L"onabookupdate" || !abook || !abook->IsArray()) return std::nullopt;
    std::vector<ModelContact> contacts;
    for (const JsonValue& element : abook->items) {
        if (!element.IsObject()) continue;
        const JsonValue* id = element.Find(L"peerId");
        const JsonValue* dn = element.Find(L"peerDn");
        const JsonValue* status = element.Find(L"status");
        if (id && dn && status) contacts.push_back({id->Text(), dn->Text(), ModelStatus(status->Text())});
    }
    return contacts;
}

// Merges contacts into a list kept in order of first arrival; a known identifier takes the new
// name and status in place.
inline void ModelMerge(std::vector<ModelContact>& list, const std::vector<ModelContact>& contacts) {
    for (const ModelContact& c : contacts) {
        auto known = std::find_if(list.begin(), list.end(), [&](const ModelContact& e) { return e.id == c.id; });
        if (known != list.end()) *known = c;
        else list.push_back(c);
    }
}

} // namespace kiosk::test
