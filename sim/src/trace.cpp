/*
 * Builds the trace's JSON: Args turns typed event arguments into an array, and Write puts the time
 * since module load in front of the caller's fields and appends the result to the file as one
 * line.
 */
#include "trace.h"

#include <windows.h>

#include "util.h"

namespace kiosk::sim {

namespace {
const ULONGLONG g_origin = GetTickCount64();
} // namespace

unsigned long long TraceClock() { return GetTickCount64() - g_origin; }

unsigned long long TraceOrigin() { return g_origin; }

nlohmann::ordered_json Trace::Args(const std::vector<EventArg>& args) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& arg : args)
        std::visit(
            [&list](const auto& value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::wstring>)
                    list.push_back(ToUtf8(value));
                else
                    list.push_back(value);
            },
            arg);
    return list;
}

void Trace::Write(const nlohmann::ordered_json& fields) const {
    if (path_.empty()) return;
    nlohmann::ordered_json line = {{"t", TraceClock()}};
    for (const auto& item : fields.items()) line[item.key()] = item.value();
    // The replace handler writes U+FFFD for invalid UTF-8, where the strict default would throw
    // into the caller.
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    // Append access puts the line at the file's current end, and the share flags let a test read
    // or delete the trace meanwhile.
    HANDLE file = CreateFileW(path_.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace kiosk::sim
