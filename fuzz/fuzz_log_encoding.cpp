// The log line encoding: whatever the text, a message is one numbered line plus marked
// continuation lines, without a control character.
#include "fuzz_input.h"
#include "base/session_log.h"

#include <cwchar>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::wstring text = kiosk::fuzz::WideText(in, 4096);
    const std::wstring encoded = kiosk::EncodeLogText(text);
    const size_t marker = std::wcslen(kiosk::kLogContinuation);
    for (size_t i = 0; i < encoded.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(encoded[i]));
        if (c == L'\r') {
            if (encoded.compare(i, 2 + marker, std::wstring(L"\r\n") + kiosk::kLogContinuation) != 0) __builtin_trap();
            i += 1 + marker;
            continue;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) __builtin_trap();
    }
    return 0;
}
