#include "fuzz_input.h"

#include "text.h"

namespace kiosk::fuzz {

std::wstring Utf8Rest(FuzzedDataProvider& in) { return FromUtf8(in.ConsumeRemainingBytesAsString()); }

} // namespace kiosk::fuzz
