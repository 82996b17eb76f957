/*
 * Maps a configured code or a Windows language identifier to an index, and an index to its text,
 * by scanning two constant tables expanded from one include list. An index is a position in
 * kLanguages, but kTexts rows carry the code, so a text lookup first turns the index back into its
 * code. Returned views point at string literals and stay valid throughout the run.
 */
#include "language/language.h"

#include <array>
#include <cwctype>

#include "base/text.h"

namespace kiosk {

namespace {

#define KIOSK_WIDE(text) L##text

struct LanguageRow {
    std::wstring_view code;
    std::uint16_t primary;
};

// The list is included twice, each time with the other macro empty. Row order here is the language
// numbering, so English must stay first to match kEnglish.
constexpr LanguageRow kLanguages[] = {
#define LANGUAGE(code, primary) {KIOSK_WIDE(#code), primary},
#define TEXT(code, id, text)
#include "language/visitor_texts.inc"
#undef LANGUAGE
#undef TEXT
};

struct TextRow {
    std::wstring_view code;
    VisitorText id;
    std::wstring_view text;
};

constexpr TextRow kTexts[] = {
#define LANGUAGE(code, primary)
#define TEXT(code, id, text) {KIOSK_WIDE(#code), VisitorText::id, KIOSK_WIDE(text)},
#include "language/visitor_texts.inc"
#undef LANGUAGE
#undef TEXT
};

bool SameCode(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

} // namespace

int LanguageCount() { return static_cast<int>(std::size(kLanguages)); }

std::wstring_view LanguageCode(int language) {
    if (language < 0 || language >= LanguageCount()) language = kEnglish;
    return kLanguages[language].code;
}

int FindLanguage(std::wstring_view code) {
    for (int i = 0; i < LanguageCount(); ++i)
        if (SameCode(kLanguages[i].code, code)) return i;
    return -1;
}

int LanguageOfWindows(std::uint16_t langId) {
    // The low ten bits hold the primary language: 0x0C07 (de-AT) gives 0x07.
    const std::uint16_t primary = langId & 0x3FF;
    for (int i = 0; i < LanguageCount(); ++i)
        if (kLanguages[i].primary == primary) return i;
    return kEnglish;
}

std::wstring_view VisitorString(int language, VisitorText text) {
    const std::wstring_view code = LanguageCode(language);
    // Remembered during the same pass, so the fallback works wherever the English row stands; the
    // result is empty when neither row exists.
    std::wstring_view english;
    for (const TextRow& row : kTexts) {
        if (row.id != text) continue;
        if (row.code == code) return row.text;
        if (row.code == kLanguages[kEnglish].code) english = row.text;
    }
    return english;
}

bool HasVisitorString(int language, VisitorText text) {
    // No English fallback here, unlike VisitorString: an index out of range has no row.
    if (language < 0 || language >= LanguageCount()) return false;
    for (const TextRow& row : kTexts)
        if (row.id == text && row.code == kLanguages[language].code) return true;
    return false;
}

LanguageChoice ChooseLanguage(std::wstring_view setting, std::uint16_t displayLangId) {
    const std::wstring trimmed = TrimControl(std::wstring(setting));
    if (trimmed.empty()) return {LanguageOfWindows(displayLangId), {}};
    // Index 0 is a valid match, hence the test against zero rather than for truth.
    if (const int language = FindLanguage(trimmed); language >= 0) return {language, {}};
    std::wstring known;
    for (int i = 0; i < LanguageCount(); ++i) known += (i ? L", " : L"") + std::wstring(LanguageCode(i));
    const int system = LanguageOfWindows(displayLangId);
    return {system, L"Language: unknown language \"" + trimmed + L"\" (known: " + known + L"); using the system's (" +
                        std::wstring(LanguageCode(system)) + L")"};
}

} // namespace kiosk
