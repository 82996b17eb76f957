#include <gtest/gtest.h>

#include <vector>

#include "base/picture_size.h"
#include "base/text.h"

using namespace kiosk;

namespace {

using Bytes = std::vector<std::uint8_t>;

void Be32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void Le16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Le32(Bytes& b, std::uint32_t v) {
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}

Bytes Png(std::uint32_t w, std::uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    Be32(b, w);
    Be32(b, h);
    b.insert(b.end(), {8, 6, 0, 0, 0, 1, 2, 3, 4}); // depth, colour type, methods, CRC
    return b;
}

// SOI, an APP0 segment, a DQT, fill bytes, then the frame of the given kind.
Bytes Jpeg(std::uint8_t frameMarker, std::uint32_t w, std::uint32_t h) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    b.insert(b.end(), {0xFF, 0xDB, 0, 4, 0, 0});
    b.insert(b.end(), {0xFF, 0xFF, 0xFF, frameMarker, 0, 17, 8});
    b.insert(b.end(), {static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(w >> 8),
                       static_cast<std::uint8_t>(w), 3});
    b.insert(b.end(), 9, 0);
    return b;
}

Bytes Gif(std::uint32_t w, std::uint32_t h) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Le16(b, w);
    Le16(b, h);
    b.insert(b.end(), {0, 0, 0});
    return b;
}

Bytes Bmp(std::int32_t w, std::int32_t h) {
    Bytes b = {'B', 'M'};
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, 54);
    Le32(b, 40);
    Le32(b, static_cast<std::uint32_t>(w));
    Le32(b, static_cast<std::uint32_t>(h));
    b.insert(b.end(), 28, 0);
    return b;
}

Bytes BmpCore(std::uint32_t w, std::uint32_t h) {
    Bytes b = {'B', 'M'};
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, 26);
    Le32(b, 12);
    Le16(b, w);
    Le16(b, h);
    Le16(b, 1);
    Le16(b, 24);
    return b;
}

std::optional<PictureHeader> Read(const Bytes& b) { return ReadPictureHeader(b.data(), b.size()); }

} // namespace

TEST(PictureHeader, ReadsTheSizeOfEachFormat) {
    struct Row {
        const char* name;
        Bytes bytes;
        PictureFormat format;
        std::uint32_t width, height;
    };
    const std::vector<Row> rows = {
        {"png", Png(20000, 20000), PictureFormat::Png, 20000, 20000},
        {"png small", Png(28, 24), PictureFormat::Png, 28, 24},
        {"jpeg baseline", Jpeg(0xC0, 1920, 1080), PictureFormat::Jpeg, 1920, 1080},
        {"jpeg progressive", Jpeg(0xC2, 65535, 3), PictureFormat::Jpeg, 65535, 3},
        {"gif", Gif(640, 480), PictureFormat::Gif, 640, 480},
        {"bmp bottom-up", Bmp(300, 200), PictureFormat::Bmp, 300, 200},
        {"bmp top-down", Bmp(300, -200), PictureFormat::Bmp, 300, 200},
        {"bmp core header", BmpCore(16, 8), PictureFormat::Bmp, 16, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto header = Read(r.bytes);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->format, r.format);
        EXPECT_EQ(header->width, r.width);
        EXPECT_EQ(header->height, r.height);
    }
}

// Nothing that is no picture, or whose header is cut short, is taken for one: every prefix of
// each valid header too short to hold the size is refused, and no read goes past the end (ASan).
TEST(PictureHeader, RefusesWhatIsNoPictureOrCutShort) {
    const Bytes notPictures[] = {
        {},
        Bytes{'t', 'h', 'i', 's', ' ', 'i', 's', ' ', 'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'},
        Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 2}, // a scan before any frame
        Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 1}, // a segment length below its own size
        Bytes{0xFF, 0xD8, 0x00, 0x00},       // no marker where one must be
        Bmp(-5, 5),
    };
    for (const Bytes& b : notPictures) EXPECT_FALSE(Read(b).has_value()) << b.size();
    const struct {
        Bytes bytes;
        size_t needed;
    } cut[] = {{Png(1, 1), 24}, {Jpeg(0xC0, 1, 1), 37}, {Gif(1, 1), 10}, {Bmp(1, 1), 26}, {BmpCore(1, 1), 22}};
    for (const auto& c : cut) {
        for (size_t n = 0; n < c.needed; ++n) {
            const Bytes prefix(c.bytes.begin(), c.bytes.begin() + static_cast<long>(n));
            EXPECT_FALSE(Read(prefix).has_value()) << "format at " << c.needed << ", cut at " << n;
        }
        EXPECT_TRUE(ReadPictureHeader(c.bytes.data(), c.needed).has_value()) << c.needed;
    }
    EXPECT_FALSE(ReadPictureHeader(nullptr, 10).has_value());
}

TEST(PictureHeader, SizeLimit) {
    const struct {
        std::uint32_t w, h;
        bool allowed;
    } rows[] = {
        {1920, 1920, true}, {28, 24, true},       {1, 1, true},          {16384, 4096, true},
        {8192, 8192, true}, {16385, 1, false},    {1, 16385, false},     {16384, 16384, false},
        {0, 10, false},     {20000, 20000, false}, {4294967295u, 4294967295u, false},
    };
    for (const auto& r : rows) {
        const std::wstring problem = PictureSizeProblem(r.w, r.h);
        EXPECT_EQ(problem.empty(), r.allowed) << r.w << " x " << r.h << ": " << ToUtf8(problem);
    }
    EXPECT_EQ(PictureSizeProblem(20000, 20000),
              L"20000 x 20000 pixels is far beyond any screen (at most 16384 pixels a side and 64 megapixels)");
}

TEST(PictureFit, ScalesDownOnlyAndKeepsTheProportions) {
    const struct {
        int w, h, boxW, boxH;
        FittedSize expected;
    } rows[] = {
        {100, 50, 200, 200, {100, 50}},         // smaller: as it is
        {200, 200, 200, 200, {200, 200}},       // exactly the box
        {400, 200, 200, 200, {200, 100}},       // too wide
        {200, 400, 200, 200, {100, 200}},       // too tall
        {1272, 140, 160, 120, {160, 18}},       // a logo strip: rounded to the nearest pixel
        {16384, 1, 160, 120, {160, 1}},         // never thinner than a pixel
        {1, 16384, 160, 120, {1, 120}},
        {16384, 16384, 160, 120, {120, 120}},
        {0, 10, 160, 120, {}},                  // nothing to show
        {10, 10, 0, 120, {}},                   // nowhere to show it
    };
    for (const auto& r : rows)
        EXPECT_EQ(FitWithin(r.w, r.h, r.boxW, r.boxH), r.expected) << r.w << "x" << r.h << " in " << r.boxW << "x" << r.boxH;
}

TEST(PicturePixel, PaletteColoursArePremultipliedAndRounded) {
    const struct {
        std::uint32_t argb, expected;
    } rows[] = {
        {0xFF123456, 0xFF123456}, // opaque: as it is
        {0x00FFFFFF, 0x00000000}, // fully transparent: nothing of its colour is left
        {0x80FF8000, 0x80804000}, // half: 255 * 128 / 255 = 128, 128 * 128 / 255 = 64.25 -> 64
        {0x01FFFFFF, 0x01010101}, // the faintest alpha keeps one step of a full colour
        {0x7F030303, 0x7F010101}, // 3 * 127 / 255 = 1.49 -> 1
        {0xC0646464, 0xC04B4B4B}, // 100 * 192 / 255 = 75.29 -> 75
    };
    for (const auto& r : rows)
        EXPECT_EQ(PremultipliedPixel(r.argb), r.expected) << std::hex << r.argb;
}
