// The comma-separated list of operators.
#include "fuzz_input.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::wstring text = kiosk::fuzz::WideText(in, 2048);
    const auto items = kiosk::SplitCommaText(text);
    size_t total = 0;
    for (const auto& item : items) total += item.size();
    if (total > text.size()) __builtin_trap(); // items only ever take characters of the text
    return 0;
}
