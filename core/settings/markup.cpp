/*
 * Computes the kiosk window's layout for a screen size in two steps. CalcMarkupData picks margins,
 * column width and button heights from the size and the configuration, fitting a 16:9 picture
 * where the screen has no fixed layout. ApplyMarkup then turns those numbers into rectangles, so
 * it needs the same W and H and a filled TMarkupData.
 */
#include "settings/markup.h"

#include <cmath>

namespace kiosk {

namespace {
constexpr double kRatio = 16.0 / 9.0;
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. Because floor rounds downwards, this
// also holds below zero: -2.5 gives -2.
std::int32_t RoundEven(double value) {
    const double whole = std::floor(value);
    const double diff = value - whole;
    double result = whole;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(whole, 2.0) != 0.0)) result = whole + 1;
    return static_cast<std::int32_t>(result);
}

// Finds the largest 16:9 size inside a x b. In 1326 x 410 the full width would need a height of
// about 746, so the height limits: 729 x 410.
void FitVideoSize(std::int32_t a, std::int32_t b, std::int32_t& width, std::int32_t& height) {
    if (b >= a / kRatio) {
        width = a;
        height = RoundEven(a / kRatio);
    } else {
        width = RoundEven(b * kRatio);
        height = b;
    }
}

void ClearMarkupData(TMarkupData& d) {
    d.Margins = TMarkupMargins{};
    d.ContentWidth = d.LogoHeight = d.CallHeight = d.VideoWidth = d.VideoHeight = 0;
}

// A square screen counts as portrait, since landscape needs W > H.
void CalcMarkupData(const TMarkupConfig& config, std::int32_t W, std::int32_t H, TMarkupData& d) {
    ClearMarkupData(d);
    const bool large = (W == 1920 && H == 1080) || (W == 1080 && H == 1920) || (W == 3840 && H == 2160) ||
                       (W == 2160 && H == 3840);
    const bool landscape = W > H;
    // The content column exists only in the layouts of Full HD and 4K screens. On any other screen
    // "Show Content" is not applied: the screen is laid out as without it, so that the call button
    // keeps its height and a visitor can always call.
    const bool content = config.bShowContent && large;
    d.ForcedPortrait = config.bForcedPortrait && !landscape;
    d.ScreenWidth = W;
    d.ScreenHeight = H;
    // Must run before the fitting below, which reads LogoHeight and CallHeight from d.
    auto set = [&](int l, int r, int t, int b, bool align, int cw, int logo, int call) {
        d.Margins = {l, r, t, b, align};
        d.ContentWidth = cw;
        d.LogoHeight = logo;
        d.CallHeight = call;
    };
    if (content && landscape && large) {
        set(54, 54, 24, 23, true, 540, 140, 98);
    } else if (!content && landscape && large) {
        set(324, 324, 24, 23, true, 0, 140, 98);
    } else if (!landscape && large) {
        set(0, 0, 0, 0, false, 0, 312, 312);
    } else if (!content && landscape) {
        set(0, 0, 0, 0, true, 0, 140, 98);
        const int aw = W - 40, ah = H - 40 - 40 - d.LogoHeight - d.CallHeight - 40;
        int w = 0, h = 0;
        FitVideoSize(aw, ah, w, h);
        // The 20 on each side gives back the 40 taken from aw and ah. For 1366 x 768 the spare
        // width 1326 - 729 = 597 halves to 298.5, rounds to 298, and the side margins become 318.
        d.Margins.Top = d.Margins.Bottom = RoundEven((ah - h) / 2.0) + 20;
        d.Margins.Left = d.Margins.Right = RoundEven((aw - w) / 2.0) + 20;
    } else if (!content) {
        set(0, 0, 0, 0, false, 0, 140, 98);
        if (!d.ForcedPortrait) {
            const int aw = W, ah = H - 40 - 40 - d.LogoHeight - d.CallHeight;
            int w = 0, h = 0;
            FitVideoSize(aw, ah, w, h);
            const int t = RoundEven((ah - h) / 2.0);
            d.Margins = {0, 0, t, t + 1, true};
        }
    }
    // On 1920 x 1080 the width is 1272 with or without the content column: 1920 - 540 - 108 or
    // 1920 - 648.
    d.VideoWidth = W - d.ContentWidth - d.Margins.Left - d.Margins.Right;
    d.VideoHeight = H - kBarHeight - d.Margins.Top - d.LogoHeight - d.CallHeight - d.Margins.Bottom - kBarHeight;
}

Rect BackgroundArea(int W, int H) { return {0, kBarHeight, W, H - kBarHeight}; }

WindowGeometry ApplyMarkup(const TMarkupData& d, int W, int H) {
    WindowGeometry g;
    g.header = {0, 0, W, kBarHeight};
    g.footer = {0, H - kBarHeight, W, H};
    g.background = BackgroundArea(W, H);
    g.client = g.background;
    if (!d.ForcedPortrait && d.Margins.AlignWithMargins) {
        g.client.left += d.Margins.Left;
        g.client.right -= d.Margins.Right;
        g.client.top += d.Margins.Top;
        g.client.bottom -= d.Margins.Bottom;
    }
    g.contentVisible = d.ContentWidth > 0;
    const int contentWidth = g.contentVisible ? d.ContentWidth : 0;
    // Without content this rectangle has no width, so the button column starts at the client's
    // left edge.
    g.content = {g.client.left, g.client.top, g.client.left + contentWidth, g.client.bottom};
    const Rect button = {g.content.right, g.client.top, g.client.right, g.client.bottom};
    g.logo = {button.left, button.top, button.right, button.top + d.LogoHeight};
    g.call = {button.left, button.bottom - d.CallHeight, button.right, button.bottom};
    g.video = {button.left, g.logo.bottom, button.right, g.call.top};
    g.control = g.video;
    // The control keeps the video's full height at 16:9 and is centred, so it may overhang both
    // sides. With a 1080 x 900 video it is 1600 wide and starts 260 left of the video area.
    if (d.ForcedPortrait) {
        const int width = RoundEven(static_cast<double>(d.VideoHeight * 16) / 9.0);
        const int left = RoundEven(d.VideoWidth / 2.0 - width / 2.0);
        g.control = {g.video.left + left, g.video.top, g.video.left + left + width, g.video.top + d.VideoHeight};
    }
    return g;
}

} // namespace kiosk
