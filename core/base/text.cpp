/*
 * Converts wide text to UTF-8 and back, folds letter case for comparing, trims texts and splits
 * comma lists; nothing is kept between calls. ToUtf8 and FromUtf8 go through their input one code
 * point at a time, hand each to an append helper and put U+FFFD where something cannot be decoded,
 * then go on behind it. ErrorText builds on FromUtf8, EqualIgnoringCase on FoldLetterCase.
 */
#include "base/text.h"

#include <cstdint>

#include "base/kiosk_error.h"

namespace kiosk {

std::wstring ErrorText(const std::exception& e) {
    // A KioskError carries its message as wide text; the what() of any other exception is read as
    // UTF-8.
    if (auto k = dynamic_cast<const KioskError*>(&e)) return k->message();
    return FromUtf8(e.what());
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 becomes C3 A9: 0xC0 | 3 for the upper bits, 0x80 | 0x29 for the lower six.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (sizeof(wchar_t) == 4) {
            c = static_cast<char32_t>(text[i]);
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600. AppendCodePoint does the reverse.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD; // lone surrogate
        AppendUtf8(out, c);
    }
    return out;
}

namespace {
void AppendCodePoint(std::wstring& out, char32_t c) {
    if (sizeof(wchar_t) == 2 && c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<wchar_t>(c);
    }
}
} // namespace

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes that the lead byte announces, or -1 for a byte that
        // cannot lead: 0xE2 announces two.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
            out += L'\xFFFD'; // stray or truncated sequence
            ++i;
            continue;
        }
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (int k = 1; ok && k <= extra; ++k) {
            auto cb = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cb & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            out += L'\xFFFD';
            // Only the lead byte is skipped, so the byte that broke the sequence is read again as
            // a start: E2 41 42 gives U+FFFD, A, B.
            ++i;
            continue;
        }
        AppendCodePoint(out, c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::wstring TrimControl(std::wstring_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned>(text[e - 1]) <= 32) --e;
    return std::wstring(text.substr(b, e - b));
}

std::wstring AsciiLower(std::wstring_view text) {
    std::wstring out(text);
    for (auto& c : out)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return out;
}

wchar_t FoldLetterCase(wchar_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    auto plus = [&](std::uint32_t d) { return static_cast<wchar_t>(u + d); };
    // Where capital and small letters alternate, parity tells them apart. The capital is mostly
    // the even one (U+0100 to U+0101), but in some stretches the odd one (U+0141 to U+0142).
    const bool even = (u % 2) == 0;
    if (u < 0x80) return (u >= 'A' && u <= 'Z') ? plus(32) : c;
    // U+00D7 is the multiplication sign; adding 32 would make it the division sign.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return plus(32);
    if (u >= 0x100 && u <= 0x17F) {
        // These have no partner one step away, so they stay as they are and equal only themselves.
        if (u == 0x130 || u == 0x131 || u == 0x138 || u == 0x149 || u == 0x17F) return c;
        if (u == 0x178) return L'\u00FF';
        if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return even ? c : plus(1);
        return even ? plus(1) : c;
    }
    if (u == 0x386) return L'\u03AC';
    if (u >= 0x388 && u <= 0x38A) return plus(37);
    if (u == 0x38C) return L'\u03CC';
    if (u == 0x38E || u == 0x38F) return plus(63);
    if (u >= 0x391 && u <= 0x3AB && u != 0x3A2) return plus(32);
    if (u == 0x3C2) return L'\u03C3'; // final sigma
    if (u >= 0x400 && u <= 0x40F) return plus(80);
    if (u >= 0x410 && u <= 0x42F) return plus(32);
    if ((u >= 0x460 && u <= 0x481) || (u >= 0x48A && u <= 0x4BF) || (u >= 0x4D0 && u <= 0x52F)) return even ? plus(1) : c;
    if (u == 0x4C0) return L'\u04CF';
    if (u >= 0x4C1 && u <= 0x4CE) return even ? c : plus(1);
    if (u >= 0x531 && u <= 0x556) return plus(48);
    if ((u >= 0x1E00 && u <= 0x1E95) || (u >= 0x1EA0 && u <= 0x1EFF)) return even ? plus(1) : c;
    if (u >= 0xFF21 && u <= 0xFF3A) return plus(32);
    return c;
}

bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b) {
    // Folding turns one character into exactly one, so texts of different lengths can never match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldLetterCase(a[i]) != FoldLetterCase(b[i])) return false;
    return true;
}

std::wstring Dec(long long value) { return std::to_wstring(value); }

std::vector<std::wstring> SplitCommaText(const std::wstring& source) {
    const std::wstring s = source.substr(0, source.find(L'\0'));
    const size_t n = s.size();
    // False at the end of the text too, so the loops that skip blanks stop there.
    auto blank = [&](size_t i) { return i < n && static_cast<unsigned>(s[i]) <= 32; };
    std::vector<std::wstring> items;
    size_t i = 0;
    while (blank(i)) ++i;
    while (i < n) {
        std::wstring item;
        if (s[i] == L'"') {
            ++i;
            // Without a closing quote the item runs to the end of the text.
            while (i < n) {
                if (s[i] == L'"') {
                    if (i + 1 < n && s[i + 1] == L'"') {
                        item += L'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += s[i++];
            }
        } else {
            // A comma right here leaves the item empty, which gives "a,,b" its middle item.
            const size_t start = i;
            while (i < n && static_cast<unsigned>(s[i]) > 32 && s[i] != L',') ++i;
            item = s.substr(start, i - start);
        }
        items.push_back(std::move(item));
        while (blank(i)) ++i;
        if (i < n && s[i] == L',') {
            // The outer loop ends after a final comma, so its empty item is added here: "a," gives
            // two items.
            if (i + 1 == n) items.emplace_back();
            do ++i;
            while (blank(i));
        }
    }
    return items;
}

} // namespace kiosk
