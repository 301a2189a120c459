#include "platform/linux/report/OpenCvReportCodec.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <new>
#include <string_view>

#include "platform/linux/media/MediaPictures.h"

namespace ojovela::linux_platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool isPng(const Bytes& data) {
    return data.size() >= 24 &&
           std::equal(std::begin(pngSignature), std::end(pngSignature), data.begin());
}

bool startsWith(const Bytes& data, std::string_view text, std::size_t at = 0) {
    if (data.size() < at + text.size()) return false;
    return std::equal(text.begin(), text.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// Unsigned integers of `size` bytes at `at`; the caller checks the bounds.
std::size_t bigEndian(const Bytes& data, std::size_t at, int size = 4) {
    std::size_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | data[at + static_cast<std::size_t>(i)];
    return value;
}
std::size_t littleEndian(const Bytes& data, std::size_t at, int size = 4) {
    std::size_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | data[at + static_cast<std::size_t>(i)];
    return value;
}

using Size = std::pair<std::size_t, std::size_t>;

std::optional<Size> pngSize(const Bytes& data) {
    return Size{bigEndian(data, 16), bigEndian(data, 20)};
}

// The first frame header (SOFn) after the segments before it.
std::optional<Size> jpegSize(const Bytes& data) {
    std::size_t at = 2;
    while (at + 4 <= data.size()) {
        if (data[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before a frame
        const std::size_t length = bigEndian(data, at + 2, 2);
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > data.size()) return std::nullopt;
            return Size{bigEndian(data, at + 7, 2), bigEndian(data, at + 5, 2)};
        }
        if (length < 2) return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<Size> webpSize(const Bytes& data) {
    if (data.size() < 30) return std::nullopt;
    if (startsWith(data, "VP8 ", 12)) {
        if (data[23] != 0x9D || data[24] != 0x01 || data[25] != 0x2A) return std::nullopt;
        return Size{littleEndian(data, 26, 2) & 0x3FFF, littleEndian(data, 28, 2) & 0x3FFF};
    }
    if (startsWith(data, "VP8L", 12)) {
        if (data[20] != 0x2F) return std::nullopt;
        const std::size_t bits = littleEndian(data, 21);
        return Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (startsWith(data, "VP8X", 12)) {
        return Size{littleEndian(data, 24, 3) + 1, littleEndian(data, 27, 3) + 1};
    }
    return std::nullopt;
}

// ImageWidth and ImageLength of the first directory, the page OpenCV decodes.
std::optional<Size> tiffSize(const Bytes& data) {
    if (data.size() < 8) return std::nullopt;
    const bool little = data[0] == 'I';
    const auto read = [&](std::size_t at, int size) {
        return little ? littleEndian(data, at, size) : bigEndian(data, at, size);
    };
    if (read(2, 2) != 42) return std::nullopt;
    const std::size_t directory = read(4, 4);
    if (directory + 2 > data.size()) return std::nullopt;
    const std::size_t entries = read(directory, 2);
    std::size_t width = 0, height = 0;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = directory + 2 + 12 * i;
        if (at + 12 > data.size()) return std::nullopt;
        const std::size_t tag = read(at, 2);
        const std::size_t type = read(at + 2, 2);
        if (tag != 256 && tag != 257) continue;
        const std::size_t value = type == 3 ? read(at + 8, 2) : type == 4 ? read(at + 8, 4) : 0;
        (tag == 256 ? width : height) = value;
    }
    return Size{width, height};
}

std::optional<Size> bmpSize(const Bytes& data) {
    if (data.size() < 26) return std::nullopt;
    if (littleEndian(data, 14) == 12)
        return Size{littleEndian(data, 18, 2), littleEndian(data, 20, 2)};
    const auto height =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(littleEndian(data, 22)));
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    return Size{littleEndian(data, 18), static_cast<std::size_t>(rows)};
}

// "P1" to "P6": the width and the height, in text, after blanks and comments.
std::optional<Size> pnmSize(const Bytes& data) {
    std::size_t at = 2;
    std::size_t numbers[2] = {0, 0};
    for (std::size_t& number : numbers) {
        while (at < data.size() && (std::isspace(data[at]) || data[at] == '#')) {
            if (data[at] == '#') {
                while (at < data.size() && data[at] != '\n') ++at;
            } else {
                ++at;
            }
        }
        const std::size_t start = at;
        while (at < data.size() && std::isdigit(data[at]) && at - start < 10) {
            number = number * 10 + (data[at] - '0');
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    return Size{numbers[0], numbers[1]};
}

}  // namespace

// Each signature is the one OpenCV itself tests, so that the decoder that runs is the one whose
// header was read here.
std::optional<std::pair<std::size_t, std::size_t>> OpenCvReportCodec::claimedSize(
    const std::vector<std::uint8_t>& data) {
    if (isPng(data)) return pngSize(data);
    if (data.size() >= 4 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return jpegSize(data);
    if (startsWith(data, "RIFF") && startsWith(data, "WEBP", 8)) return webpSize(data);
    if (startsWith(data, "II*") || startsWith(data, std::string_view("MM\0*", 4)))
        return tiffSize(data);
    if (startsWith(data, "BM")) return bmpSize(data);
    // The blank after the magic is what OpenCV's own check wants: without it another decoder
    // (DICOM, which looks far into the file) would take the bytes, unchecked.
    if (data.size() >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' &&
        std::isspace(data[2]))
        return pnmSize(data);
    return std::nullopt;
}

std::optional<RgbaImage> OpenCvReportCodec::decode(const std::vector<std::uint8_t>& bytes) {
    // The size the header claims decides before any decoder allocates for it; a format whose
    // header is not read here is not decoded at all.
    const auto size = claimedSize(bytes);
    if (!size || size->first == 0 || size->second == 0) return std::nullopt;
    if (size->first > maxPixels / size->second) return std::nullopt;
    auto* pictures = mediaPictures();
    if (!pictures) return std::nullopt;
    // Only PNG keeps its alpha; the others decode in colour so that a photo's orientation tag
    // is applied.
    return pictures->decode(bytes, isPng(bytes));
}

std::optional<RgbaImage> OpenCvReportCodec::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const auto size = in.tellg();
    if (size <= 0 || static_cast<std::size_t>(size) > maxFileBytes) return std::nullopt;
    in.seekg(0);
    try {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
        return decode(bytes);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> OpenCvReportCodec::reportJPEG(const RgbaImage& image) {
    auto* pictures = mediaPictures();
    if (!pictures) return std::nullopt;
    return pictures->jpegOnWhite(image, largestSide, jpegQuality);
}

RgbaImage OpenCvReportCodec::thumbnail(const RgbaImage& image, int side) {
    auto* pictures = mediaPictures();
    if (!pictures) return {};
    return pictures->thumbnail(image, side);
}

}  // namespace ojovela::linux_platform
