#include "kiosk/user_cache.h"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace kiosk {

namespace {

// Whole text as a 32-bit signed decimal integer (optional sign), or -1.
std::int32_t StatusOfText(const std::wstring& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    if (i == text.size()) return -1;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return -1;
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1) return -1;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) return -1;
    return static_cast<std::int32_t>(value);
}

} // namespace

namespace {

// Reads an address-book payload straight from the parser's events into rows, without building a
// document tree (the tree of 100,000 contacts cost more than everything else in a merge). It
// answers exactly what the tree did: the FIRST top-level `event` and the FIRST top-level `abook`
// decide, in whichever order they come; in each object element of that array the first `peerId`,
// `peerDn` and `status` member count, whatever their kind, and an object or array given as one of
// them reads as the empty text; anything nested deeper is passed over. Nothing is decided until
// the whole text has parsed.
class AbookReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // Each value is turned into the same text as the document model gives it, and only when it
    // fills a slot.
    bool null() override { return Wanted() ? Scalar(L"null") : true; }
    bool boolean(bool v) override { return Wanted() ? Scalar(v ? L"true" : L"false") : true; }
    bool number_integer(number_integer_t v) override { return Wanted() ? Scalar(std::to_wstring(v)) : true; }
    bool number_unsigned(number_unsigned_t v) override { return Wanted() ? Scalar(std::to_wstring(v)) : true; }
    bool number_float(number_float_t, const string_t& s) override { return Wanted() ? Scalar(FromUtf8(s)) : true; }
    bool string(string_t& v) override { return Wanted() ? Scalar(FromUtf8(v)) : true; }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return Open(true); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override {
        if (depth_ == 1) {
            pending_ = Slot::None;
            if (!eventSeen_ && name == "event") pending_ = Slot::Event;
            else if (!abookSeen_ && name == "abook") pending_ = Slot::Abook;
        } else if (depth_ == kElementDepth && inAbook_) {
            pending_ = Slot::None;
            if (!row_.hasId && name == "peerId") pending_ = Slot::Id;
            else if (!row_.hasDn && name == "peerDn") pending_ = Slot::Dn;
            else if (!row_.hasStatus && name == "status") pending_ = Slot::Status;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    // Whether the text was an address-book update; its complete contacts are in Rows().
    bool IsAbookUpdate() const { return eventSeen_ && AsciiLower(event_) == L"onabookupdate" && abookIsArray_; }
    std::vector<TUserData>& Rows() { return rows_; }

private:
    enum class Slot { None, Event, Abook, Id, Dn, Status };
    struct Row {
        TUserData data;
        bool hasId = false, hasDn = false, hasStatus = false;
    };
    // Open containers: the root object is depth 1, the `abook` array 2, a contact object 3.
    static constexpr size_t kElementDepth = 3;
    // The same refusal of absurd nesting as the document parser, so that both agree on what parses.
    static constexpr size_t kMaxDepth = 256;

    // A value that fills a slot (the only ones worth converting to text).
    bool Wanted() const { return pending_ != Slot::None && (depth_ == 1 || depth_ == kElementDepth); }

    // A scalar value, or (empty text) an object or array where a slot's value was expected.
    bool Scalar(std::wstring text) {
        if (!Wanted()) return true;
        const Slot slot = std::exchange(pending_, Slot::None);
        switch (slot) {
        case Slot::Event:
            eventSeen_ = true;
            event_ = std::move(text);
            // The first `event` decides: anything else is no address-book update, parsed or not.
            return AsciiLower(event_) == L"onabookupdate";
        case Slot::Abook:
            abookSeen_ = true;
            return false; // the first `abook` is not an array: nothing to merge
        case Slot::Id:
            row_.hasId = true;
            row_.data.ID = std::move(text);
            return true;
        case Slot::Dn:
            row_.hasDn = true;
            row_.data.DN = std::move(text);
            return true;
        case Slot::Status:
            row_.hasStatus = true;
            row_.data.Status = StatusOfText(text);
            return true;
        case Slot::None:
            break;
        }
        return true;
    }
    bool Open(bool object) {
        if (depth_ >= kMaxDepth) return false;
        if (depth_ == 0 && !object) return false; // the text is no object: no address-book update
        if (depth_ == 1 && pending_ == Slot::Abook && !object) {
            pending_ = Slot::None;
            abookSeen_ = abookIsArray_ = inAbook_ = true;
        } else if (depth_ == 2 && inAbook_ && object) {
            row_ = Row{};
        } else if (!Scalar(std::wstring())) {
            return false;
        }
        ++depth_;
        return true;
    }
    bool Close() {
        --depth_;
        if (depth_ == 2 && inAbook_) {
            // An incomplete contact is skipped: one damaged entry must not hide every later one.
            if (row_.hasId && row_.hasDn && row_.hasStatus) rows_.push_back(std::move(row_.data));
            row_ = Row{};
        } else if (depth_ == 1) {
            inAbook_ = false;
        }
        return true;
    }

    size_t depth_ = 0;
    Slot pending_ = Slot::None;
    bool eventSeen_ = false, abookSeen_ = false, abookIsArray_ = false, inAbook_ = false;
    std::wstring event_;
    Row row_;
    std::vector<TUserData> rows_;
};

} // namespace

bool TUserCache::Update(const std::wstring& jsonStr) noexcept {
    try {
        AbookReader reader;
        if (!nlohmann::json::sax_parse(ToUtf8(jsonStr), &reader) || !reader.IsAbookUpdate()) return false;
        std::vector<TUserData>& rows = reader.Rows();
        index_.reserve(index_.size() + rows.size());
        for (TUserData& row : rows) AddOrUpdate(std::move(row));
        return true; // an address book, however many contacts it held
    } catch (...) {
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
    auto item = std::make_unique<TUserData>(std::move(data));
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
    result = TrimControl(result);
    if (result.empty()) warningMsg += L"\r\nNo available operators";
    return result;
}

} // namespace kiosk
