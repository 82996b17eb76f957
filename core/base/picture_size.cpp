/*
 * Reads a picture's format and pixel size from its first bytes without decoding it, judges that
 * size, and does the arithmetic for fitting and alpha. ReadPictureHeader tries one reader per
 * format, and each checks the signature and the byte count before it reads the sizes. A header
 * that was read may still state zero or enormous sides; PictureSizeProblem is the separate check
 * for that, and an empty text means no objection.
 */
#include "base/picture_size.h"

#include <cstring>

#include "base/text.h"

namespace kiosk {

namespace {

// These helpers check no bounds; callers compare n first. PNG and JPEG store the high byte first,
// GIF and BMP the low byte: 01 00 is 256 in Be16 and 1 in Le16.
std::uint32_t Be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }
std::uint32_t Le16(const std::uint8_t* p) { return (std::uint32_t{p[1]} << 8) | p[0]; }
std::uint32_t Le32(const std::uint8_t* p) { return (Le16(p + 2) << 16) | Le16(p); }

std::optional<PictureHeader> Png(const std::uint8_t* d, std::size_t n) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes reach to the end of the height: signature, chunk length, "IHDR", then two 4-byte
    // sides.
    if (n < 24 || std::memcmp(d, signature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) return std::nullopt;
    return PictureHeader{PictureFormat::Png, Be32(d + 16), Be32(d + 20)};
}

// The first start-of-frame segment gives the size; segments before it are skipped by length.
std::optional<PictureHeader> Jpeg(const std::uint8_t* d, std::size_t n) {
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
    std::size_t i = 2;
    while (i + 1 < n) {
        if (d[i] != 0xFF) return std::nullopt;
        std::uint8_t marker = d[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        if (marker == 0xD9 || marker == 0xDA || i + 2 > n) return std::nullopt; // end or scan before a frame
        // The length counts its own two bytes but not the marker. With i at 4 and a length of 16,
        // the next marker is at 20.
        const std::uint32_t length = Be16(d + i);
        if (length < 2) return std::nullopt;
        // 0xC4, 0xC8 and 0xCC lie in the range but are not frame headers.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || i + 7 > n) return std::nullopt;
            // The height is stored before the width.
            return PictureHeader{PictureFormat::Jpeg, Be16(d + i + 5), Be16(d + i + 3)};
        }
        // This may pass the end of the data; the loop condition then ends the search without a
        // result.
        i += length;
    }
    return std::nullopt;
}

std::optional<PictureHeader> Gif(const std::uint8_t* d, std::size_t n) {
    if (n < 10 || (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0)) return std::nullopt;
    // This is the logical screen the frames are drawn on, not the size of a single frame.
    return PictureHeader{PictureFormat::Gif, Le16(d + 6), Le16(d + 8)};
}

std::optional<PictureHeader> Bmp(const std::uint8_t* d, std::size_t n) {
    if (n < 18 || d[0] != 'B' || d[1] != 'M') return std::nullopt;
    const std::uint32_t infoSize = Le32(d + 14);
    // The old 12-byte header has 16-bit sides; those of 40 bytes and more have signed 32-bit ones.
    if (infoSize == 12) {
        if (n < 22) return std::nullopt;
        return PictureHeader{PictureFormat::Bmp, Le16(d + 18), Le16(d + 20)};
    }
    if (infoSize < 40 || n < 26) return std::nullopt;
    const auto height = static_cast<std::int32_t>(Le32(d + 22)); // negative: stored top-down
    const auto width = static_cast<std::int32_t>(Le32(d + 18));
    // INT32_MIN has no positive counterpart, so negating it below would overflow.
    if (width < 0 || height == INT32_MIN) return std::nullopt;
    return PictureHeader{PictureFormat::Bmp, static_cast<std::uint32_t>(width),
                         static_cast<std::uint32_t>(height < 0 ? -height : height)};
}

} // namespace

std::optional<PictureHeader> ReadPictureHeader(const std::uint8_t* data, std::size_t size) {
    if (!data) return std::nullopt;
    for (auto reader : {Png, Jpeg, Gif, Bmp})
        if (auto header = reader(data, size)) return header;
    return std::nullopt;
}

std::wstring PictureSizeProblem(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return L"it has no pixels";
    if (width > kMaxPictureSide || height > kMaxPictureSide ||
        std::uint64_t{width} * height > kMaxPicturePixels) {
        return Dec(width) + L" x " + Dec(height) + L" pixels is far beyond any screen (at most " + Dec(kMaxPictureSide) +
               L" pixels a side and " + Dec(static_cast<long long>(kMaxPicturePixels / (1024 * 1024))) +
               L" megapixels)";
    }
    return {};
}

FittedSize FitWithin(int width, int height, int boxWidth, int boxHeight) {
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) return {};
    // A smaller picture keeps its size; nothing is enlarged.
    if (width <= boxWidth && height <= boxHeight) return {width, height};
    // The side that overflows most decides the scale; 64-bit products keep 16,384-pixel sides exact.
    const bool byWidth = static_cast<long long>(width) * boxHeight >= static_cast<long long>(height) * boxWidth;
    if (byWidth) {
        // Half the divisor is added to round to nearest: 1920 x 1080 in a box of 800 x 600 gives
        // 800 x 450. A very flat picture would round to 0, hence the minimum of 1.
        const auto h = static_cast<int>((static_cast<long long>(height) * boxWidth + width / 2) / width);
        return {boxWidth, h < 1 ? 1 : h};
    }
    const auto w = static_cast<int>((static_cast<long long>(width) * boxHeight + height / 2) / height);
    return {w < 1 ? 1 : w, boxHeight};
}

std::uint32_t PremultipliedPixel(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    if (a == 255) return argb;
    // Adding 127 rounds to nearest: 0x80FF0000 has alpha 128, its red 255 becomes 128, and the
    // result is 0x80800000.
    auto scale = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (scale((argb >> 16) & 0xFF) << 16) | (scale((argb >> 8) & 0xFF) << 8) | scale(argb & 0xFF);
}

} // namespace kiosk
