/*
 * Checks how a screen size and a TMarkupConfig become window rectangles. CalcMarkupData first
 * turns them into margins, heights and video size in a TMarkupData, and ApplyMarkup then places
 * the windows from that data, so it needs a preceding calculation for the same screen. RoundEven
 * settles the halves that such divisions produce.
 */
#include <gtest/gtest.h>

#include "settings/markup.h"

using namespace kiosk;

// A half goes to the even neighbour, also below zero: 298.5 falls to 298 while 299.5 rises to 300.
// Rounding halves up would give 299 and, for -541.5, -541.
TEST(Markup, RoundsHalvesToEven) {
    EXPECT_EQ(RoundEven(298.5), 298);
    EXPECT_EQ(RoundEven(299.5), 300);
    EXPECT_EQ(RoundEven(562.5), 562);
    EXPECT_EQ(RoundEven(-541.5), -542);
    EXPECT_EQ(RoundEven(2.4), 2);
}

TEST(Markup, ScreenRules) {
    struct Row {
        int w, h;
        bool content, forced;
        TMarkupMargins margins;
        int contentWidth, logo, call, videoW, videoH;
    };
    // Margins are listed left, right, top, bottom. The video height is what remains below and
    // above the other parts: for 1920x1080, 1080 less 80 for header and footer, 47 for margins,
    // 140 and 98 leaves 715. With content, side margins of 54 and a width of 540 take the same 648
    // as two margins of 324, so the video keeps its 1272.
    const Row rows[] = {
        {1920, 1080, false, false, {324, 324, 24, 23, true}, 0, 140, 98, 1272, 715},
        {1920, 1080, true, false, {54, 54, 24, 23, true}, 540, 140, 98, 1272, 715},
        {3840, 2160, false, false, {324, 324, 24, 23, true}, 0, 140, 98, 3192, 1795},
        {1080, 1920, false, false, {0, 0, 0, 0, false}, 0, 312, 312, 1080, 1216},
        {1080, 1920, true, false, {0, 0, 0, 0, false}, 0, 312, 312, 1080, 1216},
        {2160, 3840, false, false, {0, 0, 0, 0, false}, 0, 312, 312, 2160, 3136},
        {1366, 768, false, false, {318, 318, 20, 20, true}, 0, 140, 98, 730, 410},
        {1280, 1024, false, false, {48, 48, 20, 20, true}, 0, 140, 98, 1184, 666},
        {768, 1366, false, false, {0, 0, 308, 309, true}, 0, 140, 98, 768, 431},
        {768, 1366, false, true, {0, 0, 0, 0, false}, 0, 140, 98, 768, 1048},
        {1000, 1000, false, false, {0, 0, 60, 61, true}, 0, 140, 98, 1000, 561},
        // "Show Content" on a screen that is neither Full HD nor 4K is laid out as without it: the
        // call button keeps its height.
        {1366, 768, true, false, {318, 318, 20, 20, true}, 0, 140, 98, 730, 410},
        {1280, 1024, true, false, {48, 48, 20, 20, true}, 0, 140, 98, 1184, 666},
        {768, 1366, true, false, {0, 0, 308, 309, true}, 0, 140, 98, 768, 431},
        {768, 1366, true, true, {0, 0, 0, 0, false}, 0, 140, 98, 768, 1048},
        {1000, 1000, true, false, {0, 0, 60, 61, true}, 0, 140, 98, 1000, 561},
    };
    for (const auto& r : rows) {
        TMarkupConfig c;
        c.bShowContent = r.content;
        c.bForcedPortrait = r.forced;
        TMarkupData d;
        CalcMarkupData(c, r.w, r.h, d);
        const std::string at = std::to_string(r.w) + "x" + std::to_string(r.h);
        EXPECT_EQ(d.Margins, r.margins) << at;
        EXPECT_EQ(d.ContentWidth, r.contentWidth) << at;
        EXPECT_EQ(d.LogoHeight, r.logo) << at;
        EXPECT_EQ(d.CallHeight, r.call) << at;
        EXPECT_EQ(d.VideoWidth, r.videoW) << at;
        EXPECT_EQ(d.VideoHeight, r.videoH) << at;
        EXPECT_EQ(d.ScreenWidth, r.w);
    }
    // The forced portrait setting has no effect on a screen wider than it is high.
    TMarkupConfig forcedLandscape;
    forcedLandscape.bForcedPortrait = true;
    TMarkupData d;
    CalcMarkupData(forcedLandscape, 1920, 1080, d);
    EXPECT_FALSE(d.ForcedPortrait);
}

TEST(Markup, WindowGeometry) {
    TMarkupConfig c;
    TMarkupData d;
    CalcMarkupData(c, 1920, 1080, d);
    // The parts stack without gaps between the margins: the logo ends at 64 + 140 = 204, the call
    // button starts at 1017 - 98 = 919, and the control fills the space between.
    WindowGeometry g = ApplyMarkup(d, 1920, 1080);
    EXPECT_EQ(g.header, (Rect{0, 0, 1920, 40}));
    EXPECT_EQ(g.footer, (Rect{0, 1040, 1920, 1080}));
    EXPECT_EQ(g.logo, (Rect{324, 64, 1596, 204}));
    EXPECT_EQ(g.call, (Rect{324, 919, 1596, 1017}));
    EXPECT_EQ(g.control, (Rect{324, 204, 1596, 919}));
    EXPECT_FALSE(g.contentVisible);

    c.bShowContent = true;
    CalcMarkupData(c, 1920, 1080, d);
    g = ApplyMarkup(d, 1920, 1080);
    EXPECT_TRUE(g.contentVisible);
    EXPECT_EQ(g.content, (Rect{54, 64, 594, 1017}));
    EXPECT_EQ(g.control.Width(), 1272);

    // Forced portrait: the control fills the height, centred and cut off at both sides.
    TMarkupConfig p;
    p.bForcedPortrait = true;
    CalcMarkupData(p, 1080, 1920, d);
    g = ApplyMarkup(d, 1080, 1920);
    // A 16:9 picture 1216 high is 2161.8 wide, rounded to 2162, and (1080 - 2162) / 2 puts its
    // left edge at -541.
    EXPECT_EQ(g.control.Width(), 2162);
    EXPECT_EQ(g.control.left, -541);
    CalcMarkupData(p, 768, 1366, d);
    g = ApplyMarkup(d, 768, 1366);
    EXPECT_EQ(g.control.Width(), 1863);
    // Here (768 - 1863) / 2 is -547.5, which goes to the even -548.
    EXPECT_EQ(g.control.left, -548);
}
