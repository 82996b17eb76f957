/*
 * Takes the provider's remaining bytes, so callers draw other values first.
 */
#include "fuzz_input.h"

#include "base/text.h"

namespace kiosk::fuzz {

std::wstring Utf8Rest(FuzzedDataProvider& in) { return FromUtf8(in.ConsumeRemainingBytesAsString()); }

} // namespace kiosk::fuzz
