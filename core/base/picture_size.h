#pragma once
// A picture file's format and pixel size, read from its first bytes without decoding it, and the
// limit beyond which the kiosk refuses to decode a picture at all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kiosk {

enum class PictureFormat { Png, Jpeg, Gif, Bmp };

struct PictureHeader {
    PictureFormat format;
    std::uint32_t width;
    std::uint32_t height;
};

// Format and size from the file's header; nothing when the bytes begin no picture of the four
// formats that the kiosk decodes, or when the header is cut short.
std::optional<PictureHeader> ReadPictureHeader(const std::uint8_t* data, std::size_t size);

// Far beyond any screen: a decoded picture of the largest allowed size takes 256 MiB for a
// moment, one of 20,000 x 20,000 would take 1.6 GB.
inline constexpr std::uint32_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;

// The size at which a picture of width x height shows whole inside a box: scaled down (its
// proportions kept, at least one pixel a side) when it is larger than the box, as it is otherwise.
// Nothing fits into an empty box or shows of an empty picture: 0 x 0.
struct FittedSize {
    int width = 0;
    int height = 0;
    bool operator==(const FittedSize&) const = default;
};
FittedSize FitWithin(int width, int height, int boxWidth, int boxHeight);

// A palette colour (0xAARRGGBB, straight alpha) as a 32-bit premultiplied pixel (0xAARRGGBB with
// each colour multiplied by alpha / 255, rounded), the form in which pictures are drawn.
std::uint32_t PremultipliedPixel(std::uint32_t argb);

// Empty when a picture of this size may be decoded; otherwise why it may not (for the message).
std::wstring PictureSizeProblem(std::uint32_t width, std::uint32_t height);

} // namespace kiosk
