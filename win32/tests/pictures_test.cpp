// Picture decoding: a palette picture takes the fast way through its palette and must come out
// exactly as the general converter would make it: premultiplied, and cut to the part that shows.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/kiosk_error.h"
#include "base/picture_size.h"
#include "system/pictures.h"
#include "base/raii.h"

namespace {

using kiosk::win::Picture;

// 3 x 130 pixels, pixel (x, y) is palette entry (x + y) % 4 of: opaque red, half-transparent
// blue, fully transparent green, faint white. Once as an 8-bit palette PNG with its alpha in a
// tRNS chunk, once as the same picture in 32-bit RGBA.
const unsigned char kPalettePng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x03,
    0x00, 0x00, 0x00, 0x82, 0x08, 0x03, 0x00, 0x00, 0x00, 0xb4, 0x1a, 0x82, 0xf0, 0x00, 0x00, 0x00, 0x0c, 0x50, 0x4c, 0x54,
    0x45, 0xff, 0x00, 0x00, 0x00, 0x80, 0xff, 0x0a, 0xc8, 0x1e, 0xff, 0xff, 0xff, 0x0a, 0x7b, 0x0f, 0xdb, 0x00, 0x00, 0x00,
    0x04, 0x74, 0x52, 0x4e, 0x53, 0xff, 0x80, 0x00, 0x40, 0xfa, 0x7f, 0x3a, 0x7b, 0x00, 0x00, 0x00, 0x1a, 0x49, 0x44, 0x41,
    0x54, 0x78, 0xda, 0x63, 0x60, 0x60, 0x64, 0x02, 0x22, 0x66, 0x06, 0x20, 0x62, 0x60, 0x66, 0x60, 0x64, 0x18, 0xe5, 0x8f,
    0x48, 0x3e, 0x00, 0x53, 0xc0, 0x02, 0x4a, 0x94, 0x72, 0x3e, 0x44, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae,
    0x42, 0x60, 0x82,
};
const unsigned char kTrueColourPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x03,
    0x00, 0x00, 0x00, 0x82, 0x08, 0x06, 0x00, 0x00, 0x00, 0x83, 0xc4, 0x72, 0xc2, 0x00, 0x00, 0x00, 0x35, 0x49, 0x44, 0x41,
    0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x9f, 0xa1, 0xe1, 0x7f, 0x03, 0xd7, 0x09, 0x39, 0x06, 0x06, 0x18, 0xe3,
    0xff, 0xff, 0xff, 0x0e, 0x0c, 0x30, 0x06, 0x58, 0x05, 0x9c, 0x01, 0x54, 0xc1, 0x30, 0xaa, 0x67, 0x54, 0xcf, 0xa8, 0x9e,
    0x51, 0x3d, 0xa3, 0x7a, 0x46, 0xf5, 0xd0, 0x4c, 0x0f, 0x00, 0x87, 0x4f, 0x1b, 0x07, 0x6e, 0xe7, 0xac, 0x48, 0x00, 0x00,
    0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};
// Straight colour as 0xAARRGGBB, in the order in which the pixels use the entries. The tests run
// each entry through PremultipliedPixel before comparing, so entry 2, green with alpha 0, must
// come out as 0.
constexpr std::uint32_t kPalette[4] = {0xFFFF0000, 0x800080FF, 0x000AC81E, 0x40FFFFFF};

// Returns the path of a new file in the temporary folder; the caller deletes it. CREATE_ALWAYS
// replaces a file left by an earlier run. A failed write fails the test through EXPECT_TRUE, but
// the path is returned all the same.
std::wstring WriteTemp(const unsigned char* data, size_t size, const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    // The length excludes the terminator and the folder ends in a backslash, so the name can be
    // appended directly.
    const DWORD n = ::GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder, n) + name;
    // Share mode 0 keeps others from opening the file while this handle lives. The handle goes
    // when the function returns, before the picture code opens the path.
    kiosk::win::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    EXPECT_TRUE(file && ::WriteFile(file.get(), data, static_cast<DWORD>(size), &written, nullptr) && written == size);
    return path;
}

// The picture's pixels as drawn on a transparent black surface of its size: its premultiplied
// pixels, 0xAARRGGBB, row by row.
std::vector<std::uint32_t> Pixels(const Picture& picture) {
    void* bits = nullptr;
    // The bitmap owns the memory behind bits, so it has to live until the pixels have been copied
    // into the result.
    const kiosk::win::UniqueGdiObject surface = kiosk::win::TopDownDib(picture.Width(), picture.Height(), 32, &bits);
    kiosk::win::UniqueDc dc(::CreateCompatibleDC(nullptr));
    // An empty result fails the size checks that the tests make before they index the pixels.
    if (!surface || !dc) return {};
    {
        // The bitmap is selected in this block only, and the flush at its end makes GDI finish
        // batched drawing before bits is read directly.
        kiosk::win::SelectGuard selected(dc.get(), surface.get());
        picture.DrawAt(dc.get(), 0, 0);
        ::GdiFlush();
    }
    const auto* p = static_cast<const std::uint32_t*>(bits);
    // Rows of 32-bit pixels need no padding, so width times height values lie in one run, top row
    // first.
    return std::vector<std::uint32_t>(p, p + static_cast<size_t>(picture.Width()) * static_cast<size_t>(picture.Height()));
}

TEST(Pictures, APalettePictureComesOutPremultipliedAndCutToItsBox) {
    const std::wstring palette = WriteTemp(kPalettePng, sizeof(kPalettePng), L"kiosk-palette.png");
    const std::wstring trueColour = WriteTemp(kTrueColourPng, sizeof(kTrueColourPng), L"kiosk-truecolour.png");
    // The whole picture, and its middle 100 rows: a part that starts and ends inside the bands
    // of rows in which palette indexes are copied.
    const struct {
        // A box of 0 x 0 sets no limit. Otherwise the cut is centred: (130 - 100) / 2 = 15 rows
        // are skipped for a height of 100, and (130 - 1) / 2 = 64, rounded down, for a height of
        // 1. The box 8 wide exceeds the picture, whose 3 columns must stay as they are.
        int boxWidth, boxHeight, firstRow, rows;
    } cases[] = {{0, 0, 0, 130}, {3, 100, 15, 100}, {8, 1, 64, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "box " << c.boxWidth << " x " << c.boxHeight);
        const std::vector<std::uint32_t> fromPalette = Pixels(Picture::FromFile(palette, c.boxWidth, c.boxHeight));
        const std::vector<std::uint32_t> fromTrueColour = Pixels(Picture::FromFile(trueColour, c.boxWidth, c.boxHeight));
        ASSERT_EQ(fromPalette.size(), static_cast<size_t>(3 * c.rows));
        ASSERT_EQ(fromTrueColour.size(), fromPalette.size());
        for (int y = 0; y < c.rows; ++y) {
            for (int x = 0; x < 3; ++x) {
                const size_t i = static_cast<size_t>(y * 3 + x);
                // The cut moves the pattern by firstRow: with 15, pixel (0, 0) is entry 15 % 4 =
                // 3, white with alpha 0x40, which premultiplied is 0x40404040.
                const std::uint32_t expected = kiosk::PremultipliedPixel(kPalette[(x + y + c.firstRow) % 4]);
                ASSERT_EQ(fromPalette[i], expected) << "pixel " << x << "," << y;
                // The general converter agrees, give or take its rounding of a channel.
                for (int shift = 0; shift < 32; shift += 8)
                    ASSERT_LE(std::abs(static_cast<int>((fromTrueColour[i] >> shift) & 0xFF) -
                                       static_cast<int>((expected >> shift) & 0xFF)),
                              1)
                        << "pixel " << x << "," << y;
            }
        }
    }
    ::DeleteFileW(palette.c_str());
    ::DeleteFileW(trueColour.c_str());
}

TEST(Pictures, FlattenedOntoAColourItLooksAsItDidThere) {
    const std::wstring path = WriteTemp(kPalettePng, sizeof(kPalettePng), L"kiosk-flatten.png");
    Picture picture = Picture::FromFile(path);
    // This has to come before the pixels are read: Pixels draws on transparent black, so the
    // colour underneath can only come from the picture itself.
    picture.FlattenOnto(RGB(10, 20, 30));
    ::DeleteFileW(path.c_str());
    const std::vector<std::uint32_t> pixels = Pixels(picture);
    ASSERT_EQ(pixels.size(), 3u * 130u);
    for (int y = 0; y < 130; ++y) {
        for (int x = 0; x < 3; ++x) {
            const std::uint32_t source = kiosk::PremultipliedPixel(kPalette[(x + y) % 4]);
            const std::uint32_t a = source >> 24;
            // In a pixel blue is the lowest byte, while RGB takes red first, hence the reversed
            // order.
            const std::uint32_t under[3] = {30, 20, 10}; // blue, green, red
            for (int channel = 0; channel < 3; ++channel) {
                // Source over background, where the source is already multiplied by its alpha. For
                // the half-transparent blue, a is 128: blue is 128 + 30 * 127 / 255 = 128 + 14 =
                // 142. The division rounds down, so a difference of 1 is allowed below.
                const int expected = static_cast<int>(((source >> (8 * channel)) & 0xFF) + under[channel] * (255 - a) / 255);
                const int got = static_cast<int>((pixels[static_cast<size_t>(y * 3 + x)] >> (8 * channel)) & 0xFF);
                ASSERT_LE(std::abs(got - expected), 1) << "pixel " << x << "," << y << " channel " << channel;
            }
        }
    }
}

TEST(Pictures, WhatIsNoPictureIsRefusedWithItsName) {
    // Starts with a PNG signature and header but has no image data, so looking at the first bytes
    // alone would not reject it.
    const unsigned char damaged[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                     0, 0, 0, 3, 0, 0, 0, 3, 8, 3, 0, 0, 0, 0, 0, 0, 0};
    const std::wstring path = WriteTemp(damaged, sizeof(damaged), L"kiosk-damaged.png");
    try {
        Picture::FromFile(path);
        ADD_FAILURE() << "a damaged picture was decoded";
    } catch (const kiosk::KioskError& e) {
        EXPECT_EQ(e.message(), L"Unsupported or damaged picture file " + path);
    }
    ::DeleteFileW(path.c_str());
}

} // namespace

TEST(Pictures, OnlyAnOpaquePictureAtLeastAsLargeAsItsPlaceCoversIt) {
    const std::wstring path = WriteTemp(kPalettePng, sizeof(kPalettePng), L"kiosk-covers.png");
    Picture picture = Picture::FromFile(path);
    ::DeleteFileW(path.c_str());
    // The first place has exactly the picture's size, 3 x 130, away from the origin, so that
    // position cannot pass for size. The last two exceed it by one column and by one row.
    const RECT same{10, 10, 13, 140}, smaller{0, 0, 2, 100}, wider{0, 0, 4, 130}, taller{0, 0, 3, 131};
    EXPECT_FALSE(picture.CoversCentred(same)); // partly transparent
    // Flattening leaves the size alone, so the changed answer for the same place comes from
    // opacity.
    picture.FlattenOnto(RGB(0, 0, 0));
    EXPECT_TRUE(picture.CoversCentred(same));
    EXPECT_TRUE(picture.CoversCentred(smaller));
    EXPECT_FALSE(picture.CoversCentred(wider));
    EXPECT_FALSE(picture.CoversCentred(taller));
    // A picture that was never loaded covers nothing, not even the smallest place.
    EXPECT_FALSE(Picture().CoversCentred(smaller));
}
