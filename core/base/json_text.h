#pragma once
// A small JSON document model that, unlike most libraries, keeps duplicate member names in
// order, so that a lookup finds the FIRST member of a name.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kiosk {

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::wstring text; // string content, number's decimal text, "true"/"false"/"null"
    std::vector<JsonValue> items;                            // Array
    std::vector<JsonMember> members; // Object, in document order

    bool IsObject() const { return kind == Kind::Object; }
    bool IsArray() const { return kind == Kind::Array; }
    // First member of that exact name, or null.
    const JsonValue* Find(const std::wstring& name) const;
    // The value's text form: objects and arrays give the empty text.
    std::wstring Text() const;
};

// One name and value of an object. A struct of its own rather than std::pair, whose members must
// be complete where the vector above is declared (clang rejects the pair there).
struct JsonMember {
    std::wstring first;
    JsonValue second;
};

// Parses a whole JSON text; nothing when it is not valid JSON.
std::unique_ptr<JsonValue> ParseJson(const std::wstring& text);

// Text of the first top-level member `name` of a JSON object text; empty on any failure.
std::wstring GetJsonValue(const std::wstring& text, const std::wstring& name) noexcept;

} // namespace kiosk
