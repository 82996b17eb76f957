#pragma once
// Turns a fuzzer's bytes into the kiosk's inputs.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

namespace kiosk::fuzz {

// A wide text of up to `maxUnits` UTF-16 code units, two bytes each, so that NULs, control
// characters and lone surrogates all occur (as they can in a BSTR).
inline std::wstring WideText(FuzzedDataProvider& in, size_t maxUnits = 512) {
    const std::string bytes = in.ConsumeRandomLengthString(maxUnits * 2);
    std::wstring text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<std::uint8_t>(bytes[i]) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    return text;
}

// The rest of the input as UTF-8 text, the way JSON payloads arrive (converted to wide).
std::wstring Utf8Rest(FuzzedDataProvider& in);

} // namespace kiosk::fuzz
