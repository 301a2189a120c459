/*
 * Holds the text rules of a report and builds the body that is uploaded. Trimming, counting and
 * the contact checks all go through `nextCodePoint`, so they work on code points and not on bytes.
 * `multipartBody` writes fields first and pictures after them, with file names made fit for a
 * header by `uploadFilename`. The only state kept between calls is the random generator of
 * `newUuid`.
 */
#include "report/ReportText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace ojovela::report {
namespace {

// Decodes one code point at `pos` and moves past it; a malformed byte yields U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    int extra = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
    } else {
        ++pos;
        return U'\uFFFD';
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three extra
    // bytes. For "ñ" (C3 B1) that is 3, and 3 << 6 | 0x31 gives 0xF1.
    char32_t c = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        // A sequence that is cut short or broken consumes its lead byte alone, so C3 41 yields
        // U+FFFD and then "A". Moving at least one byte is what makes the callers' loops end.
        if (pos + i >= s.size() || (byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return U'\uFFFD';
        }
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    pos += extra + 1;
    return c;
}

// Covers Unicode white space beyond ASCII, such as the no-break space U+00A0; the zero-width space
// U+200B lies just outside the range and does not count.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> result;
    for (std::size_t pos = 0; pos < text.size();) result.push_back(nextCodePoint(text, pos));
    return result;
}

bool isEmail(const std::vector<char32_t>& c) {
    const auto at = std::find(c.begin(), c.end(), U'@');
    // Refuses a missing at sign, one with nothing before it and a second one; the test for `end`
    // has to come before `at + 1` is used.
    if (at == c.begin() || at == c.end() || std::find(at + 1, c.end(), U'@') != c.end())
        return false;
    if (std::any_of(c.begin(), c.end(), isWhiteSpace)) return false;
    // A dot with at least one character before it (after the at sign) and two after it.
    const auto domainStart = at + 1;
    for (auto dot = domainStart + 1; dot < c.end(); ++dot) {
        if (*dot == U'.' && c.end() - dot > 2) return true;
    }
    return false;
}

bool isPhone(const std::vector<char32_t>& c) {
    static constexpr std::u32string_view allowed = U"+0123456789 ()-.";
    if (c.empty() || !std::all_of(c.begin(), c.end(),
                                  [](char32_t ch) { return allowed.find(ch) != allowed.npos; }))
        return false;
    // Only digits count towards the minimum, so spaces, dashes and brackets cannot make up for
    // missing ones.
    return std::count_if(c.begin(), c.end(),
                         [](char32_t ch) { return ch >= U'0' && ch <= U'9'; }) >= minPhoneDigits;
}

// Writes the delimiter without a line end; callers begin their next text with "\r\n".
void appendPartHeader(std::string& body, const std::string& boundary) {
    body += "--";
    body += boundary;
}

}  // namespace

std::string trimmed(std::string_view text) {
    // These start values are crossed on purpose: blank text never changes them, so `begin < end`
    // fails and the result is empty. For "  hola " they become 2 and 6, giving four bytes; spaces
    // inside the text stay.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        if (isWhiteSpace(nextCodePoint(text, pos))) continue;
        begin = std::min(begin, at);
        end = pos;
    }
    return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    // "año" counts as 3 although it takes 4 bytes; an accent stored as a separate combining mark
    // counts as one more.
    for (std::size_t pos = 0; pos < text.size(); ++count) nextCodePoint(text, pos);
    return count;
}

bool contactIsValid(std::string_view contact) {
    // Trimmed first, since `isEmail` refuses white space anywhere.
    const auto c = codePoints(trimmed(contact));
    return isEmail(c) || isPhone(c);
}

std::string newUuid() {
    // One generator per thread, seeded once, so concurrent calls need no lock.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        const std::uint64_t value = generator();
        for (std::size_t j = 0; j < 8; ++j)
            bytes[i + j] = static_cast<std::uint8_t>(value >> (8 * j));
    }
    // These two lines fix only the top bits: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF below.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string text;
    char hex[3];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes give the usual 8-4-4-4-12 grouping.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

std::string uploadFilename(std::size_t position, std::string_view name) {
    // The position keeps equal names apart: two files called "playa.jpg" become "1-playa.jpg" and
    // "2-playa.jpg".
    std::string result = std::to_string(position) + "-";
    // Control characters would break the part's header line as quotes would end the name.
    std::copy_if(name.begin(), name.end(), std::back_inserter(result), [](char c) {
        // Without the cast, bytes of accented letters could be negative and would be dropped as
        // control characters.
        return c != '"' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    });
    return result;
}

// The boundary must not occur inside any value or picture, or the receiver would end that part
// early.
std::string multipartBody(const std::string& boundary, const std::vector<ReportField>& fields,
                          const std::vector<ReportImage>& images) {
    std::string body;
    for (const auto& field : fields) {
        appendPartHeader(body, boundary);
        body += "\r\nContent-Disposition: form-data; name=\"" + field.name + "\"\r\n\r\n";
        body += field.value;
        body += "\r\n";
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        appendPartHeader(body, boundary);
        body += "\r\nContent-Disposition: form-data; name=\"imagen\"; filename=\"" +
                uploadFilename(i + 1, images[i].name) + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
        // A picture without data still gets its part, with an empty body.
        if (images[i].data) body.append(images[i].data->begin(), images[i].data->end());
        body += "\r\n";
    }
    // The two extra dashes mark the end of the whole body; this line is written even when there
    // are no parts.
    body += "--" + boundary + "--\r\n";
    return body;
}

}  // namespace ojovela::report
