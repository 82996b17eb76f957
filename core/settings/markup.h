#pragma once
// Fitting the kiosk window to the screen: margins, column widths and the video area.
#include <cstdint>

#include "base/geometry.h"
#include "settings/settings.h"

namespace kiosk {

struct TMarkupMargins {
    std::int32_t Left = 0;
    std::int32_t Right = 0;
    std::int32_t Top = 0;
    std::int32_t Bottom = 0;
    bool AlignWithMargins = false;
    bool operator==(const TMarkupMargins&) const = default;
};

struct TMarkupData {
    TMarkupMargins Margins;
    std::int32_t ContentWidth = 0;
    std::int32_t LogoHeight = 0;
    std::int32_t CallHeight = 0;
    std::int32_t VideoWidth = 0;
    std::int32_t VideoHeight = 0;
    bool ForcedPortrait = false;
    std::int32_t ScreenWidth = 0;
    std::int32_t ScreenHeight = 0;
    bool operator==(const TMarkupData&) const = default;
};

inline constexpr int kBarHeight = 40; // header and footer

// Rounds to the nearest integer, halves to the even neighbour.
std::int32_t RoundEven(double value);
void FitVideoSize(std::int32_t a, std::int32_t b, std::int32_t& width, std::int32_t& height);
void ClearMarkupData(TMarkupData& data);
void CalcMarkupData(const TMarkupConfig& config, std::int32_t screenWidth, std::int32_t screenHeight, TMarkupData& data);

// Where each part of the main window lies, in window coordinates.
struct WindowGeometry {
    Rect header, footer, background, client, content, logo, video, call, control;
    bool contentVisible = false;
};

WindowGeometry ApplyMarkup(const TMarkupData& data, int windowWidth, int windowHeight);
// The background's place: between the bars, whatever the layout.
Rect BackgroundArea(int windowWidth, int windowHeight);

} // namespace kiosk
