#pragma once
// The address book with each contact's status, merged from every address-book update.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/random.h"

namespace kiosk {

enum class TUserStatus { usUnknown = 0, usOnline = 1 };

class TUserData {
public:
    std::wstring ID;
    std::wstring DN;
    std::int32_t Status = 0;

    void CopyFrom(const TUserData& other) {
        ID = other.ID;
        DN = other.DN;
        Status = other.Status;
    }
};

class TUserCache {
public:
    // Merges one address-book payload. Never throws. Returns whether the payload was an address
    // book (the event and its "abook" array), however many contacts it held.
    bool Update(const std::wstring& jsonStr) noexcept;
    void Clear() {
        index_.clear();
        items_.clear();
    }

    const TUserData* GetUserDataById(const std::wstring& userId) const;
    std::int32_t GetUserStatusById(const std::wstring& userId) const;
    bool IsOnline(const std::wstring& userId) const;
    std::int32_t GetUserCountByStatus(TUserStatus status) const;
    std::wstring GetUserByStatusComaText(TUserStatus status) const;
    std::wstring GetRandomOnlineUser(std::wstring& warningMsg, IRandom& random) const;

    const TUserData& UserData(int index) const { return *items_.at(static_cast<size_t>(index)); }
    int Count() const { return static_cast<int>(items_.size()); }

private:
    void AddOrUpdate(TUserData&& data);
    std::vector<std::unique_ptr<TUserData>> items_;
    // Every entry by its exact identifier, so that merging and lookups do not scan the list (an
    // address book of 100,000 contacts is merged in a fraction of a second, not in minutes). The
    // keys view the entries' own `ID`s: an entry lives on the heap until Clear, and its `ID`
    // never changes after it is listed.
    std::unordered_map<std::wstring_view, TUserData*> index_;
};


} // namespace kiosk
