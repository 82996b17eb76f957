/*
 * Parses JSON text into a JsonValue tree and looks up members in it. The wide text becomes UTF-8,
 * nlohmann's SAX parser reports each value as an event, and Builder attaches it to the innermost
 * open container. A callback that returns false stops the parse, and ParseJson then gives null.
 * GetJsonValue builds the entire tree for one lookup, so its cost follows the whole text, wherever
 * the member stands.
 */
#include "base/json_text.h"

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace kiosk {

// Scans in document order: in {"a":1,"a":2} the name a gives 1. The result points into this
// value's members, so it must not outlive them.
const JsonValue* JsonValue::Find(const std::wstring& name) const {
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

std::wstring JsonValue::Text() const {
    return kind == Kind::Object || kind == Kind::Array ? std::wstring() : text;
}

namespace {

// Builds a JsonValue tree from nlohmann's SAX events, keeping duplicate names.
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    // Through Text() a JSON null reads the same as the string "null"; only kind tells them apart.
    bool null() override { return Add(JsonValue::Kind::Null, L"null"); }
    bool boolean(bool v) override { return Add(JsonValue::Kind::Boolean, v ? L"true" : L"false"); }
    bool number_integer(number_integer_t v) override { return Add(JsonValue::Kind::Number, std::to_wstring(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Add(JsonValue::Kind::Number, std::to_wstring(v)); }
    // Keeps the number as written, so 1.50 is not reprinted from a double.
    bool number_float(number_float_t, const string_t& s) override { return Add(JsonValue::Kind::Number, FromUtf8(s)); }
    bool string(string_t& v) override { return Add(JsonValue::Kind::String, FromUtf8(v)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return Open(JsonValue::Kind::Object); }
    bool key(string_t& v) override {
        // Held until the value arrives. Place moves it out as soon as a container opens, before
        // the keys inside overwrite it.
        pendingKey_ = FromUtf8(v);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(JsonValue::Kind::Array); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    std::unique_ptr<JsonValue> Take() { return std::move(root_); }

private:
    // Returns the value's address in its final place, which Open pushes so that children land in
    // the tree and not in a local copy.
    JsonValue* Place(JsonValue value) {
        if (stack_.empty()) {
            root_ = std::make_unique<JsonValue>(std::move(value));
            return root_.get();
        }
        JsonValue* parent = stack_.back();
        if (parent->kind == JsonValue::Kind::Object) {
            parent->members.push_back(JsonMember{std::move(pendingKey_), std::move(value)});
            return &parent->members.back().second;
        }
        parent->items.push_back(std::move(value));
        return &parent->items.back();
    }
    bool Add(JsonValue::Kind kind, std::wstring text) {
        JsonValue v;
        v.kind = kind;
        v.text = std::move(text);
        Place(std::move(v));
        return true;
    }
    bool Open(JsonValue::Kind kind) {
        // With 256 containers open, the next one ends the parse, so ParseJson gives null even for
        // valid JSON.
        if (stack_.size() >= kMaxDepth) return false; // refuse absurd nesting rather than exhaust the stack
        JsonValue v;
        v.kind = kind;
        stack_.push_back(Place(std::move(v)));
        return true;
    }
    bool Close() {
        stack_.pop_back();
        return true;
    }

    static constexpr size_t kMaxDepth = 256;
    std::unique_ptr<JsonValue> root_;
    // Pointers stay valid: a container is only appended to while it is the innermost open one.
    std::vector<JsonValue*> stack_;
    std::wstring pendingKey_;
};

} // namespace

std::unique_ptr<JsonValue> ParseJson(const std::wstring& text) {
    try {
        Builder builder;
        // The parse is strict by default: further text after the first value makes it fail.
        if (!nlohmann::json::sax_parse(ToUtf8(text), &builder)) return nullptr;
        return builder.Take();
    } catch (...) {
        return nullptr;
    }
}

std::wstring GetJsonValue(const std::wstring& text, const std::wstring& name) noexcept {
    try {
        auto root = ParseJson(text);
        // A top level that is no object gives the same empty text as a missing member or an empty
        // string.
        if (!root || !root->IsObject()) return {};
        const JsonValue* value = root->Find(name);
        return value ? value->Text() : std::wstring();
    } catch (...) {
        return {};
    }
}

} // namespace kiosk
