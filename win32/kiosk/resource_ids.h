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
#define IDR_PNG_LOGO 121
#define IDR_PNG_BACKGROUND 122
