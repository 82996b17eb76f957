#pragma once
// Resource identifiers of the built-in pictures (RCDATA, PNG) and of the manifest/version.
#define IDR_PNG_STAT_GREY 101
#define IDR_PNG_STAT_RED 102
#define IDR_PNG_STAT_GREEN 103
#define IDR_PNG_STAT_YELLOW 104
#define IDR_PNG_BTN_CONNECTING 111
#define IDR_PNG_BTN_CALL 112
#define IDR_PNG_BTN_CALLING 113
#define IDR_PNG_BTN_REJECT 114
#define IDR_PNG_BTN_NOBODY 115
#define IDR_PNG_BTN_CLOSED 116
// The buttons of language n (language/language.h) are IDR_PNG_BTN_CONNECTING + n x this + the
// button's place in ButtonPicture; app/res/buttons.rc (scripts/gen-images) lists them.
#define IDR_PNG_BTN_LANGUAGE_STEP 100
#define IDR_PNG_LOGO 121
#define IDR_PNG_BACKGROUND 122
