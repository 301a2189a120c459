/*
 * Decodes UTF-8 strictly and classifies the code points that matter when splitting text into
 * characters. Validation and stepping share one decoder: `isValid` stops at the first malformed
 * sequence, while `next` replaces it and goes on. The position passed in must lie inside the text,
 * because the lead byte is read unchecked.
 */
#include "base/Utf8.h"

namespace ojovela::utf8 {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Length of a well-formed sequence at `pos` and its value, or 0 when it is malformed.
std::size_t decode(std::string_view bytes, std::size_t pos, char32_t& out) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t value;
    // The smallest value that needs this length, to refuse overlong forms: C0 80 decodes to 0,
    // below 0x80.
    char32_t minimum;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // Comes before the continuation bytes are read, so a sequence cut off by the end of the text
    // is refused without reading past it.
    if (pos + length > bytes.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        // Each byte adds six bits: C3 B1 starts as 3 and becomes (3 << 6) | 0x31 = 0xF1, ñ.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return length;
}

}  // namespace

bool isValid(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        char32_t ignored;
        const std::size_t length = decode(bytes, pos, ignored);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

char32_t next(std::string_view bytes, std::size_t& pos) {
    char32_t value = replacement;
    const std::size_t length = decode(bytes, pos, value);
    // A single byte on failure, so a valid sequence right after a broken lead is still found, and
    // a walk always advances.
    pos += length == 0 ? 1 : length;
    return length == 0 ? replacement : value;
}

char16_t firstUnit(char32_t codePoint) {
    if (codePoint < 0x10000) return static_cast<char16_t>(codePoint);
    // U+1F600 leaves 0xF600, whose top bits are 0x3D, giving 0xD83D.
    return static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
}

bool isExtending(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) ||    // combining diacritical marks
           (c >= 0x1AB0 && c <= 0x1AFF) ||    // extended
           (c >= 0x1DC0 && c <= 0x1DFF) ||    // supplement
           (c >= 0x20D0 && c <= 0x20FF) ||    // for symbols
           (c >= 0xFE20 && c <= 0xFE2F) ||    // half marks
           (c >= 0xFE00 && c <= 0xFE0F) ||    // variation selectors
           (c >= 0x1F3FB && c <= 0x1F3FF) ||  // skin-tone modifiers
           (c >= 0xE0020 && c <= 0xE007F) ||  // tag characters
           c == 0x200D;                       // zero-width joiner
}

bool isRegionalIndicator(char32_t c) {
    // `forEachCharacter` joins these two by two, so four in a row count as two characters.
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

}  // namespace ojovela::utf8
