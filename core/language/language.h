#pragma once
// The visitor's language: which table of texts (language/visitor_texts.inc) the kiosk shows, and
// the texts themselves. Languages are numbered in the table's order; 0 is English, the fallback.
#include <cstdint>
#include <string>
#include <string_view>

namespace kiosk {

enum class VisitorText : std::uint8_t {
    // The built-in button pictures' labels, in the order of ButtonPicture.
    PictureConnecting,
    PictureCall,
    PictureCalling,
    PictureReject,
    PictureNobody,
    PictureClosed,
    // What the call button does now, for assistive technology (one per ButtonFace).
    NameCall,
    NameHangUp,
    NameConnecting,
    NameClosed,
    NameNobody,
    // The connection state, for assistive technology (one per ConnectionFace).
    StateNotConnected,
    StateConnectingToServer,
    StateLoggingIn,
    StateReady,
    StateCalling,
    StateInCall,
    Count
};

inline constexpr int kEnglish = 0;

int LanguageCount();
// "en", "de": the code the setting "Language" names a language by.
std::wstring_view LanguageCode(int language);
// The language of a code (case-insensitive); -1 for none.
int FindLanguage(std::wstring_view code);
// The language of a Windows language identifier (LANGID: its primary language decides, so
// de-AT and de-CH are German); English for one without a table.
int LanguageOfWindows(std::uint16_t langId);

// The text in a language; a text the language's table lacks is the English one.
std::wstring_view VisitorString(int language, VisitorText text);
// Whether the language's table has a row of its own for the text.
bool HasVisitorString(int language, VisitorText text);

struct LanguageChoice {
    int language = kEnglish;
    std::wstring note; // a line for the log when the setting names no language of the table
};
// The setting "Language" ("en", "de"; empty: the system's) over the Windows display language.
LanguageChoice ChooseLanguage(std::wstring_view setting, std::uint16_t displayLangId);

} // namespace kiosk
