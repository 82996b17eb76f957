// GetJsonValue and the JSON reader under it: any text, any field name.
#include "fuzz_input.h"
#include "base/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::wstring name = kiosk::fuzz::WideText(in, 16);
    const std::wstring text = kiosk::fuzz::Utf8Rest(in);
    const std::wstring value = kiosk::GetJsonValue(text, name);
    // A value is a scalar's text: it never comes from an object or an array.
    if (auto root = kiosk::ParseJson(text); root && root->IsObject()) {
        const kiosk::JsonValue* field = root->Find(name);
        if (!field && !value.empty()) __builtin_trap();
        if (field && (field->IsObject() || field->IsArray()) && !value.empty()) __builtin_trap();
    } else if (!value.empty()) {
        __builtin_trap();
    }
    return 0;
}
